#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "web/asio.h"
#include "web/html.h"
#include "web/sessionweb.h"

// The links between pages as wikiweb shows them: an article's Markdown rendered with its
// links to missing pages marked (those lead to their creation form), and the articles that
// link to one, as the wiki server lists them to the reader.
namespace pagesliees {

// The categories whose listing a page asks for at most to know which of its links lead
// nowhere: the links into further categories are left unmarked.
inline constexpr std::size_t kCategoriesMax = 16;

// The node paths ("root/cours/notes") of the pages among `pages` (names, root first) that
// are not in the wiki: their category's listing (`ls`) lacks them, or the category itself
// does not exist. A page of a category the user may not list is never said missing (its
// absence is not his to know). The kinds the listings show are noted in the session.
Tache<std::unordered_set<std::string>> absentes(SessionWeb& s,
                                                std::vector<std::vector<std::string>> pages);

// `texte`, an article of `categorie` (names, root first), rendered with its links to
// missing pages marked.
Tache<Html> rendre(SessionWeb& s, const std::string& texte,
                   const std::vector<std::string>& categorie);

// The articles whose text links to the article `noms` and that the user may read (53),
// their node paths in the server's order; `lues` false when the server gave no list (its
// sentence, or the connection's failure, in `texte`).
struct Sources {
  bool lues = false;
  std::vector<std::string> chemins;
  std::string texte;
};
Tache<Sources> sources(SessionWeb& s, const std::vector<std::string>& noms);

// The reply of 53 as its paths: one a line, each ended by a line feed (a last line without
// one counts too); empty lines are left out.
std::vector<std::string> lireSources(std::string_view texte);

}  // namespace pagesliees

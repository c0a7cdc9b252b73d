#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/html.h"
#include "web/sessionweb.h"
#include "web/vues/vues.h"

// Pieces several views share (not part of the views' interface).
namespace vues::communs {

// "<a id=... href=prefix+path>texte</a>".
Html lienNoeud(const std::vector<std::string>& noms, std::string_view prefixe, std::string_view id,
               std::string_view texte);

// The node path with one more name.
std::vector<std::string> avec(std::vector<std::string> noms, const std::string& nom);

// The address of a page of the article with its query ("?n=3").
std::string adresseAvec(std::string_view prefixe, const std::vector<std::string>& noms,
                        std::string_view requete);

// The button that opens an article's edit (a POST: opening takes the article's lock and a
// connection of the server).
Html boutonModifier(const SessionWeb& s, const std::vector<std::string>& noms, Fragment id,
                    std::string_view libelle);

// The links between the pages of a list: "Page K sur N" between the links to the page
// before and the page after (`adresse` gives a page's address); nothing when the list fits
// in one page. The classes and words are the list's own.
struct Pagination {
  std::string_view classe;  // of the nav
  std::string_view classePrecedente;
  std::string_view precedente;
  std::string_view classeNumero;
  std::string_view classeSuivante;
  std::string_view suivante;
};
Html navigationPages(const Pagination& forme, std::size_t numero, std::size_t pages,
                     const std::function<std::string(std::size_t)>& adresse);
// The form of the lists that page through the server (search, recent changes).
inline constexpr Pagination kPaginationListe = {"pages-liste", "page-precedente", "Précédente",
                                                "page-numero", "page-suivante",   "Suivante"};

// The preview of a text being written (`rendu`, its rendering): section#apercu, said to
// be saved nowhere yet.
Html apercu(const Html& rendu);

// What a search page shows below its form: `trouves` (the results' list) when it found
// some, the server's sentence otherwise.
Html issue(const Issue& issue, Html trouves);

}  // namespace vues::communs

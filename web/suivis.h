#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "web/html.h"
#include "web/sessionweb.h"

// The follows' pieces of the pages: the "Suivre" / "Ne plus suivre" button of an article
// or a category, the "Mes suivis" page, and the links of a follow notice in the live
// area (to the node, and to the difference of an edit).
namespace suivis {

inline constexpr std::string_view kAdresse = "/suivis";

// The paths of the reply to 47 (one a line); none for its refusal "Vous ne suivez rien.".
std::set<std::string> lireSuivis(std::string_view texte, bool lu);

// The form that follows or stops following the node `noms` (its path's names), back to
// `ici`: button#bouton-suivre in form#form-suivre, or form#form-ne-plus-suivre.
Html bouton(const SessionWeb& session, const std::vector<std::string>& noms, bool suivi,
            std::string_view ici);

// The "Mes suivis" page's content: ul#suivis, one li.suivi per path with its link and its
// form.form-ne-plus-suivre; p#aucun-suivi when none.
Html page(const SessionWeb& session, const std::set<std::string>& chemins);

// A link a follow notice leads to.
struct Lien {
  std::string adresse;
  std::string texte;
  std::string classe;  // lien-suivi (the node), lien-difference (an edit's difference)
};
// The links of a notice (its text without "99#"): none for another notice, none to a
// removed node; for a rename, the node at its new path.
std::vector<Lien> liens(std::string_view notice, const std::string& racine);
// Those links, for the server-rendered live area.
Html liensHtml(std::string_view notice, const std::string& racine);
// The same as a JSON array, for the live stream: [{"adresse":...,"texte":...,"classe":...}].
std::string liensJson(std::string_view notice, const std::string& racine);

}  // namespace suivis

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::adresseAvec;

namespace {

// The changes of an article's text (an edit, a restore): each made a revision, whose
// differences the diff page finds by its date.
bool estEdition(const revisions::Modification& m) {
  return m.action == "modification" || m.action.starts_with("restauration de la révision");
}

// How many changes the list holds, in words: the last `combien` when it holds that many
// (there may be more), otherwise all of them.
std::string nombreDeModifications(std::size_t total, std::size_t combien) {
  if (total == 1) return combien == 1 ? "La dernière modification" : "1 modification";
  if (total == combien) return "Les " + std::to_string(total) + " dernières modifications";
  return std::to_string(total) + " modifications";
}

}  // namespace

Html modifications(bool lu, const std::string& texte,
                   const std::vector<revisions::Modification>& liste, const pages::EnTete& enTete,
                   std::size_t combien, bool combienDonne, const std::string& racine) {
  Html h;
  h << "<h1>Modifications récentes</h1>"_html;
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"modifications-refus\">"_html << texte << "</p>"_html;
  } else if (liste.empty()) {
    h << "<p id=\"aucune-modification\">Aucune modification récente.</p>"_html;
  } else {
    const std::string debut =
        combienDonne ? "/modifications?k=" + std::to_string(combien) + "&" : "/modifications?";
    const Html navigation = communs::navigationPages(
        communs::kPaginationListe, enTete.page, enTete.pages,
        [&](std::size_t n) { return debut + "page=" + std::to_string(n); });
    h << "<p id=\"modifications-nombre\">"_html << nombreDeModifications(enTete.total, combien)
      << "</p>"_html << navigation
      << "<div class=\"defilant\"><table id=\"modifications\"><thead><tr><th>Date</th>"
         "<th>Auteur</th><th>Action</th><th>Élément</th></tr></thead><tbody>"_html;
    for (const auto& m : liste) {
      const Noms noms = nomsDuChemin(m.chemin, racine);
      h << "<tr class=\"modification\"><td class=\"date\">"_html << m.date << "</td><td>"_html
        << m.auteur << "</td><td>"_html << m.action;
      if (estEdition(m)) {
        h << " <a class=\"lien-difference\" href=\""_html
          << adresseAvec(kPrefixeDiff, noms, "date=" + encoderPourcent(m.date))
          << "\">différences</a>"_html;
      }
      h << "</td><td><a href=\""_html << adresseNoeud(kPrefixeWiki, noms) << "\">"_html << m.chemin
        << "</a></td></tr>"_html;
    }
    h << "</tbody></table></div>"_html << navigation;
  }
  return h;
}

}  // namespace vues

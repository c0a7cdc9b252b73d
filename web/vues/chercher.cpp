/*
 * Renders the full-text search page: the form, filled again with the current words and category,
 * then the outcome. The results' list is built only when something was found, and communs::issue
 * chooses between that list and a sentence. Page links repeat the search in their query, so each
 * page can be opened by its address alone.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html chercher(const std::string& mots, const std::string& chemin, const Issue& issue,
              const std::vector<revisions::Trouve>& trouves, const pages::EnTete& enTete,
              const std::string& racine) {
  Html h;
  h << "<h1>Recherche dans les textes</h1><form method=\"get\" action=\"/chercher\" "
       "id=\"form-chercher-textes\"><label for=\"chercher-textes-mots\">Mots</label><input "
       "id=\"chercher-textes-mots\" name=\"mots\" required value=\""_html
    << mots
    << "\"><label for=\"chercher-textes-chemin\">Dans la catégorie (et ses "
       "sous-catégories)</label><input id=\"chercher-textes-chemin\" name=\"chemin\" value=\""_html
    << chemin << "\"><button type=\"submit\">Chercher</button></form>"_html;
  Html liste;
  if (issue.genre == Issue::Genre::kTrouves) {
    // Built once and shown above and below the list. Words and path are percent-encoded because an
    // & or a # in them would otherwise cut the query short. The lambda may capture by reference,
    // as it is called before navigationPages returns.
    const Html navigation = communs::navigationPages(
        communs::kPaginationListe, enTete.page, enTete.pages, [&](std::size_t n) {
          return "/chercher?chemin=" + encoderPourcent(chemin) + "&mots=" + encoderPourcent(mots) +
                 "&page=" + std::to_string(n);
        });
    // The start attribute keeps the numbering going from page to page: with 20 results a page,
    // page 3 starts at (3 - 1) * 20 + 1 = 41.
    liste << "<p id=\"resultats-nombre\">"_html
          << std::to_string(enTete.total) + (enTete.total == 1 ? " résultat" : " résultats")
          << "</p>"_html << navigation << "<ol id=\"resultats-textes\" start=\""_html
          << std::to_string((enTete.page - 1) * pages::kParPage + 1) << "\">"_html;
    for (const auto& t : trouves) {
      liste << "<li class=\"resultat\"><a class=\"lien-resultat\" href=\""_html
            << adresseNoeud(kPrefixeWiki, nomsDuChemin(t.chemin, racine)) << "\">"_html << t.chemin
            << "</a><p class=\"extrait\">"_html << revisions::surligner(t.extrait)
            << "</p></li>"_html;
    }
    liste << "</ol>"_html << navigation;
  }
  h << communs::issue(issue, std::move(liste));
  return h;
}

}  // namespace vues

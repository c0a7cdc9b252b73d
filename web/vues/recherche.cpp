/*
 * Renders the search form, filled again with the last criteria, then its outcome. The form uses
 * GET, so a search has an address of its own.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html recherche(const std::string& nom, const std::string& chemin, bool sous, const Issue& issue,
               const std::vector<std::string>& trouves, const std::string& racine) {
  Html h;
  // The box is checked by default while no name has been searched. After a search it follows
  // `sous`: a browser sends nothing for an unchecked box, so the name is what tells "unchecked"
  // from "not asked yet".
  h << "<h1>Recherche</h1><form method=\"get\" action=\"/recherche\" id=\"form-recherche\">"
       "<label for=\"recherche-nom\">Nom exact</label><input id=\"recherche-nom\" name=\"nom\" "
       "required value=\""_html
    << nom
    << "\"><label for=\"recherche-chemin\">Dans</label><input id=\"recherche-chemin\" "
       "name=\"chemin\" value=\""_html
    << chemin << "\"><label><input type=\"checkbox\" name=\"sous\" value=\"1\""_html
    << (sous || nom.empty() ? " checked"_html : ""_html)
    << "> et ses sous-catégories</label><button type=\"submit\">Chercher</button></form>"_html;
  Html liste;
  // For another genre the list stays empty, and communs::issue gets it along with the issue.
  if (issue.genre == Issue::Genre::kTrouves) {
    liste << "<ul id=\"resultats\">"_html;
    for (const auto& t : trouves) {
      liste << "<li><a href=\""_html << adresseNoeud(kPrefixeWiki, nomsDuChemin(t, racine))
            << "\">"_html << t << "</a></li>"_html;
    }
    liste << "</ul>"_html;
  }
  h << communs::issue(issue, std::move(liste));
  return h;
}

}  // namespace vues

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::adresseAvec;
using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html modifications(bool lu, const std::string& texte,
                   const std::vector<revisions::Modification>& liste, const std::string& racine) {
  Html h;
  h << "<h1>Modifications récentes</h1>"_html;
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"modifications-refus\">"_html << texte << "</p>"_html;
  } else if (liste.empty()) {
    h << "<p id=\"aucune-modification\">Aucune modification récente.</p>"_html;
  } else {
    h << "<div class=\"defilant\"><table id=\"modifications\"><thead><tr><th>Date</th>"
         "<th>Auteur</th><th>Action</th><th>Élément</th></tr></thead><tbody>"_html;
    for (const auto& m : liste) {
      h << "<tr class=\"modification\"><td class=\"date\">"_html << m.date << "</td><td>"_html
        << m.auteur << "</td><td>"_html << m.action << "</td><td><a href=\""_html
        << adresseNoeud(kPrefixeWiki, nomsDuChemin(m.chemin, racine)) << "\">"_html << m.chemin
        << "</a></td></tr>"_html;
    }
    h << "</tbody></table></div>"_html;
  }
  return h;
}

}  // namespace vues

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html connectes(const SessionWeb& s, const std::vector<std::string>& noms) {
  Html h;
  h << "<h1>Utilisateurs connectés</h1><ul id=\"connectes\">"_html;
  for (const auto& nom : noms) h << "<li>"_html << nom << "</li>"_html;
  h << "</ul>"_html << debutFormulaire(s, "/action/bannir", "id=\"form-bannir\""_html, "/connectes")
    << "<label for=\"bannir-nom\">Dénoncer un utilisateur</label><input id=\"bannir-nom\" "
       "name=\"nom\" required value=\""_html
    << s.saisie("bannir", "nom") << "\"><button type=\"submit\">Dénoncer</button></form>"_html;
  return h;
}

}  // namespace vues

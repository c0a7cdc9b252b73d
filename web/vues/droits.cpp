#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html droits(const SessionWeb& s, const Noms& noms, const std::vector<reponses::Droits>& lignes) {
  const std::string chemin = pages::cheminProtocole(noms, noms.size());
  const std::string ici = adresseNoeud(kPrefixeDroits, noms);
  Html h;
  h << pages::filAriane(noms) << "<h1>Droits des éléments</h1>"_html;
  h << "<p class=\"legende\">e : écrire, l : lire, s : supprimer ; u : le propriétaire, g : son "
       "groupe, o : les autres.</p><div class=\"defilant\"><table id=\"droits\"><thead><tr>"
       "<th>Élément</th><th>Propriétaire</th>"_html;
  for (auto nom : reponses::kNomsDroits) h << "<th>"_html << nom << "</th>"_html;
  h << "<th></th></tr></thead><tbody>"_html;
  for (const auto& ligne : lignes) {
    const bool categorie = ligne.marque == '+';
    const std::string formulaire = "droits-" + std::to_string(&ligne - lignes.data());
    h << "<tr class=\"droit\"><td>"_html << (categorie ? "+ " : "") << ligne.nom << "</td><td>"_html
      << ligne.proprietaire << "</td>"_html;
    for (std::size_t i = 0; i < reponses::kNombreDroits; ++i) {
      h << "<td><input type=\"checkbox\" form=\""_html << formulaire << "\" name=\""_html
        << reponses::kNomsDroits[i] << "\" value=\"1\" aria-label=\""_html
        << reponses::kNomsDroits[i] << "\""_html << (ligne.drapeaux[i] ? " checked"_html : ""_html)
        << "></td>"_html;
    }
    Html attributs;
    attributs << "class=\"form-droits\" id=\""_html << formulaire << "\""_html;
    h << "<td>"_html
      << debutFormulaire(s, categorie ? "/action/mdCatD" : "/action/mdArtD", attributs, ici)
      << champCache("chemin", chemin) << champCache("nom", ligne.nom)
      << "<button type=\"submit\">Appliquer</button></form></td></tr>"_html;
  }
  h << "</tbody></table></div>"_html;
  return h;
}

}  // namespace vues

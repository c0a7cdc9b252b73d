/*
 * Builds the page that moves an article or a category into another category. The destinations
 * proposed by the caller decide the body: with none, a sentence says so; otherwise a form sends
 * the parent's path, the node's name and the chosen destination to the move command. The cancel
 * link, back to the node itself, closes the page in both cases.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html deplacer(const SessionWeb& s, const Noms& noms, const std::vector<std::string>& proposees) {
  // The last name is left out because the form sends it apart, as "nom". `noms` must hold at least
  // one name: on an empty list the unsigned subtraction would wrap around.
  const std::string parent = pages::cheminProtocole(noms, noms.size() - 1);
  // The form returns to the parent category, since the node's present address stops being its own
  // once it has moved.
  const std::string retour = adresseNoeud(kPrefixeWiki, nomsDuChemin(parent, s.racine()));
  Html h;
  h << pages::filAriane(noms) << "<h1>Déplacer "_html << noms.back() << "</h1>"_html;
  if (proposees.empty()) {
    h << "<p id=\"deplacer-aucune\">Aucune autre catégorie ne vous est ouverte en "
         "écriture.</p>"_html;
  } else {
    h << debutFormulaire(s, "/action/deplacer", "id=\"form-deplacer\""_html, retour)
      << champCache("chemin", parent) << champCache("nom", noms.back())
      << "<label for=\"deplacer-destination\">Vers la catégorie</label><select "
         "id=\"deplacer-destination\" name=\"destination\" required>"_html;
    for (const auto& p : proposees) {
      h << "<option value=\""_html << p << "\">"_html << p << "</option>"_html;
    }
    h << "</select><button type=\"submit\" id=\"deplacer-envoyer\">Déplacer</button></form>"_html;
  }
  h << "<p><a id=\"lien-annuler\" href=\""_html << adresseNoeud(kPrefixeWiki, noms)
    << "\">Annuler</a></p>"_html;
  return h;
}

}  // namespace vues

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html nouvelArticle(const SessionWeb& s, const Noms& noms, const std::string& nom) {
  Html h;
  h << pages::filAriane(noms) << "<h1>Nouvel article</h1>"_html
    << debutFormulaire(s, "/action/mkArt", "id=\"form-mkart\""_html,
                       adresseNoeud(kPrefixeWiki, noms))
    << champCache("chemin", pages::cheminProtocole(noms, noms.size()))
    << "<label for=\"mkart-nom\">Nom</label><input id=\"mkart-nom\" name=\"nom\" required "
       "value=\""_html
    << nom
    << "\"><label for=\"mkart-texte\">Texte (Markdown)</label><textarea id=\"mkart-texte\" "
       "name=\"texte\" rows=\"18\">"_html
    << s.saisie("mkArt", "texte")
    << "</textarea><button type=\"submit\">Créer l'article</button></form>"_html;
  return h;
}

}  // namespace vues

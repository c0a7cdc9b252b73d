/*
 * Renders the form that creates an article in the category named by `noms`, with a preview above
 * it when there is one. The name and the text are written back into their fields, so a page shown
 * again after a preview keeps them.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html nouvelArticle(const SessionWeb& s, const Noms& noms, const std::string& nom,
                   const std::string& texte, const Html* apercu) {
  Html h;
  h << pages::filAriane(noms) << "<h1>Nouvel article</h1>"_html;
  if (apercu) h << communs::apercu(*apercu);
  // Both buttons post to the same command, and only the preview one adds apercu=1. The path covers
  // all of `noms`, because the new article's name is not part of it and comes from the field
  // "nom".
  h << debutFormulaire(s, "/action/mkArt", "id=\"form-mkart\""_html,
                       adresseNoeud(kPrefixeWiki, noms))
    << champCache("chemin", pages::cheminProtocole(noms, noms.size()))
    << "<label for=\"mkart-nom\">Nom</label><input id=\"mkart-nom\" name=\"nom\" required "
       "value=\""_html
    << nom
    << "\"><label for=\"mkart-texte\">Texte (Markdown)</label><textarea id=\"mkart-texte\" "
       "name=\"texte\" rows=\"18\">"_html
    << texte
    << "</textarea><div class=\"boutons-texte\"><button id=\"mkart-creer\" type=\"submit\">"
       "Créer l'article</button><button id=\"mkart-apercu\" type=\"submit\" name=\"apercu\" "
       "value=\"1\" class=\"secondaire\">Aperçu</button></div></form>"_html;
  return h;
}

}  // namespace vues

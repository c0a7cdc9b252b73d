#include "web/formulaire.h"
#include "web/pages.h"
#include "web/suivis.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html article(const SessionWeb& s, const Noms& noms, const std::string& texte, bool suivi) {
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  Html h;
  h << pages::filAriane(noms) << suivis::bouton(s, noms, suivi, ici)
    << "<div class=\"outils-article\">"_html
    << communs::boutonModifier(s, noms, "id=\"lien-edition\""_html, "Modifier")
    << lienNoeud(noms, kPrefixeBrut, "lien-brut", "Texte brut") << " · "_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeDeplacer, "lien-deplacer", "Déplacer")
    << "</div><article id=\"article-corps\">"_html
    << Html::markdown(texte, Noms(noms.begin(), noms.end() - 1), Resolveur()).html
    << "</article>"_html
    << debutFormulaire(s, "/action/bannirArticle", "id=\"form-denoncer-article\""_html, ici)
    << champCache("chemin", pages::cheminProtocole(noms, noms.size() - 1))
    << champCache("nom", noms.back())
    << "<button type=\"submit\" class=\"discret\">Dénoncer cet article</button></form>"_html;
  return h;
}

}  // namespace vues

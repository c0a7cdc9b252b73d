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
  // A visitor reading without an account is offered the readings only.
  const bool membre = s.identifiee();
  Html h;
  h << pages::filAriane(noms);
  if (membre) h << suivis::bouton(s, noms, suivi, ici);
  h << "<div class=\"outils-article\">"_html;
  if (membre) h << communs::boutonModifier(s, noms, "id=\"lien-edition\""_html, "Modifier");
  h << lienNoeud(noms, kPrefixeBrut, "lien-brut", "Texte brut") << " · "_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique");
  if (membre) h << " · "_html << lienNoeud(noms, kPrefixeDeplacer, "lien-deplacer", "Déplacer");
  h << "</div><article id=\"article-corps\">"_html
    << Html::markdown(texte, Noms(noms.begin(), noms.end() - 1), Resolveur()).html
    << "</article>"_html;
  if (!membre) return h;
  h << debutFormulaire(s, "/action/bannirArticle", "id=\"form-denoncer-article\""_html, ici)
    << champCache("chemin", pages::cheminProtocole(noms, noms.size() - 1))
    << champCache("nom", noms.back())
    << "<button type=\"submit\" class=\"discret\">Dénoncer cet article</button></form>"_html;
  return h;
}

}  // namespace vues

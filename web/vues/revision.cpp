#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::adresseAvec;
using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html revision(const SessionWeb& s, const Noms& noms, const std::string& numero, bool lu,
              const std::string& texte) {
  const std::string categorie = pages::cheminProtocole(noms, noms.size() - 1);
  Html h;
  h << pages::filAriane(noms) << "<h1>"_html << noms.back() << " — révision "_html << numero
    << "</h1><p class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Version actuelle") << "</p>"_html;
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"revision-refus\">"_html << texte << "</p>"_html;
    return h;
  }
  h << "<article id=\"revision-corps\">"_html
    << Html::markdown(texte, Noms(noms.begin(), noms.end() - 1), Resolveur()).html
    << "</article><details><summary>Texte brut</summary><pre id=\"texte-revision\">"_html << texte
    << "</pre></details>"_html;
  // A visitor reading without an account changes nothing.
  if (!s.identifiee()) return h;
  h << debutFormulaire(s, "/action/restaurer", "id=\"form-restaurer\""_html,
                       adresseNoeud(kPrefixeHistorique, noms))
    << champCache("chemin", categorie) << champCache("nom", noms.back())
    << champCache("numero", numero)
    << "<button type=\"submit\">Restaurer cette révision</button></form>"_html;
  return h;
}

}  // namespace vues

/*
 * Shows an article's source text in a pre element, which keeps its line breaks and spaces. When lu
 * is false, texte holds the refusal instead.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html brut(const Noms& noms, bool lu, const std::string& texte) {
  Html h;
  h << pages::filAriane(noms);
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"brut-refus\">"_html << texte << "</p>"_html;
  } else {
    h << "<pre id=\"texte-brut\">"_html << texte << "</pre>"_html;
  }
  return h;
}

}  // namespace vues

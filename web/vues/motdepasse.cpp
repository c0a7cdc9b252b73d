/*
 * Renders the form that posts the current password, the new one and its confirmation to
 * /mot-de-passe. Nothing is compared here: `required` only makes the browser insist on filled
 * fields, and whether the two new entries match is left to the receiver.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html motDePasse(const SessionWeb& s) {
  Html h;
  // The fields are not given a value, so no password is written back into the page.
  h << "<section class=\"connexion\"><h1>Changer de mot de passe</h1>"_html
    << debutFormulaire(s, "/mot-de-passe", "id=\"form-mot-de-passe\""_html, "")
    << "<label for=\"mdp-ancien\">Mot de passe actuel</label><input id=\"mdp-ancien\" "
       "name=\"ancien\" type=\"password\" autocomplete=\"current-password\" required>"
       "<label for=\"mdp-nouveau\">Nouveau mot de passe</label><input id=\"mdp-nouveau\" "
       "name=\"nouveau\" type=\"password\" autocomplete=\"new-password\" required>"
       "<label for=\"mdp-confirmation\">Confirmation</label><input id=\"mdp-confirmation\" "
       "name=\"confirmation\" type=\"password\" autocomplete=\"new-password\" required>"
       "<button id=\"mdp-envoyer\" type=\"submit\">Changer</button></form></section>"_html;
  return h;
}

}  // namespace vues

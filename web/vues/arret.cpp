/*
 * Renders the page that asks for confirmation before the server stops, in one of two forms: the
 * stop that loses unsaved data when crash is true, the restart that saves first otherwise. Both
 * post confirmer=oui.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html confirmationArret(const SessionWeb& s, bool crash) {
  Html h;
  if (crash) {
    h << "<h1>Arrêter le serveur sans enregistrer</h1><p class=\"avis erreur\">Tout ce qui n'a "
         "pas été enregistré sera perdu. Le serveur revient après environ une minute.</p>"_html
      << debutFormulaire(s, "/action/crash", "id=\"form-crash\""_html, "/admin")
      << champCache("confirmer", "oui")
      << "<button type=\"submit\" class=\"danger\">Confirmer l'arrêt</button></form>"_html;
  } else {
    // The same action as the restart button of the administration page, but that button sends no
    // confirmer field; the field tells the two posts apart.
    h << "<h1>Redémarrer le serveur</h1><p class=\"avis erreur\">Le serveur enregistre tout puis "
         "redémarre : chacun perd sa connexion et ses modifications en cours, pendant environ une "
         "minute.</p>"_html
      << debutFormulaire(s, "/action/reboot", "id=\"form-reboot-confirmer\""_html, "/admin")
      << champCache("confirmer", "oui")
      << "<button type=\"submit\" class=\"danger\">Confirmer le redémarrage</button></form>"_html;
  }
  h << "<p><a href=\"/admin\" id=\"lien-annuler\">Annuler</a></p>"_html;
  return h;
}

}  // namespace vues

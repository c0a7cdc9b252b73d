/*
 * Renders the sign-in and sign-up forms on one page. Both carry the same retour, so either way
 * leads back to the address given by the caller. Each reads its typed name back under its own key,
 * so a name refused at sign-up does not appear in the sign-in field.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using pages::debutFormulaire;

Html connexion(const SessionWeb& s, const std::string& retour) {
  Html h;
  // Only the names are filled in again; the password fields have no value and must be typed anew.
  // The autocomplete words tell a password manager which form takes a stored password and which a
  // new one. Ids differ between the forms because the labels point to them.
  h << "<section class=\"connexion\"><h1>Se connecter</h1>"_html
    << debutFormulaire(s, "/connexion", "id=\"form-connexion\""_html, retour)
    << "<label for=\"connexion-nom\">Nom</label><input id=\"connexion-nom\" name=\"nom\" "
       "autocomplete=\"username\" required value=\""_html
    << s.saisie("connexion", "nom")
    << "\"><label for=\"connexion-mdp\">Mot de passe</label>"
       "<input id=\"connexion-mdp\" name=\"mot_de_passe\" type=\"password\" "
       "autocomplete=\"current-password\" required><button id=\"connexion-envoyer\" "
       "type=\"submit\">Se connecter</button></form></section><section class=\"connexion\">"
       "<h2>Créer un compte</h2>"_html
    << debutFormulaire(s, "/inscription", "id=\"form-inscription\""_html, retour)
    << "<label for=\"inscription-nom\">Nom</label><input id=\"inscription-nom\" name=\"nom\" "
       "autocomplete=\"username\" required value=\""_html
    << s.saisie("inscription", "nom")
    << "\"><label for=\"inscription-mdp\">Mot de passe</label>"
       "<input id=\"inscription-mdp\" name=\"mot_de_passe\" type=\"password\" "
       "autocomplete=\"new-password\" required><label for=\"inscription-confirmation\">"
       "Confirmation</label><input id=\"inscription-confirmation\" name=\"confirmation\" "
       "type=\"password\" autocomplete=\"new-password\" required><button "
       "id=\"inscription-envoyer\" type=\"submit\">Créer le compte</button></form></section>"_html;
  return h;
}

}  // namespace vues

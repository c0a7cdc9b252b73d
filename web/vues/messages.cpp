/*
 * Renders the user's unread messages, taken from the session, and under them the form to send one.
 * Both fields of the form are filled from what the session holds for the "send" command.
 */
#include "web/demandes.h"
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html messages(const SessionWeb& s) {
  Html h;
  h << "<h1>Messages</h1><ul id=\"messages\">"_html;
  for (const MessageRecu& m : s.messages()) {
    h << "<li class=\"message\">"_html << m.texte << "</li>"_html;
  }
  h << "</ul>"_html;
  // The list element is written even when it has no items; this sentence then follows it.
  if (s.messages().empty()) h << "<p>Aucun message non lu.</p>"_html;
  // The limit is computed for an empty recipient, so it is the highest one, and the recipient's
  // name is to be taken off it. It is counted in bytes, not characters: "Zoé" takes 4. The figure
  // is given twice, as a data attribute and in words.
  h << "<h2>Envoyer un message</h2>"_html
    << debutFormulaire(s, "/action/send", "id=\"form-send\""_html, "/messages")
    << "<label for=\"send-destinataire\">À</label><input id=\"send-destinataire\" "
       "name=\"destinataire\" required value=\""_html
    << s.saisie("send", "destinataire")
    << "\"><label for=\"send-texte\">Message</label><textarea id=\"send-texte\" name=\"texte\" "
       "rows=\"3\" required data-taille-max=\""_html
    << std::to_string(tailleMaxMessage("")) << "\" aria-describedby=\"send-reste\">"_html
    << s.saisie("send", "texte")
    << "</textarea><p id=\"send-reste\" class=\"legende\" aria-live=\"polite\">Au plus "_html
    << std::to_string(tailleMaxMessage(""))
    << " octets, moins le nom du destinataire (un "
       "caractère accentué en compte deux).</p><button type=\"submit\">Envoyer</button></form>"_html;
  return h;
}

}  // namespace vues

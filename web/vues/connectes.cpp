#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using pages::debutFormulaire;

namespace {

// "1 page ouverte", "3 pages ouvertes": the count and its words, singular or plural.
std::string compte(int n, std::string_view un, std::string_view plusieurs) {
  return std::to_string(n) + " " + std::string(n == 1 ? un : plusieurs);
}

// What is known of the user's presence, in words.
std::string presence(const Connecte& u) {
  std::string dit;
  if (u.pages > 0) dit = compte(u.pages, "page ouverte", "pages ouvertes");
  if (u.autres > 0) {
    if (!dit.empty()) dit += " · ";
    dit += compte(u.autres, "connexion d'un autre client", "connexions d'autres clients");
  }
  if (dit.empty()) {
    // Signed in here, his browser closed or without JavaScript: when he was last seen.
    dit = "aucune page ouverte";
    if (u.minutes == 0) dit += ", actif il y a moins d'une minute";
    if (u.minutes > 0) dit += ", actif il y a " + std::to_string(u.minutes) + " min";
  }
  return dit;
}

}  // namespace

Html connectes(const SessionWeb& s, const std::vector<Connecte>& liste) {
  Html h;
  h << "<h1>Utilisateurs connectés</h1><ul id=\"connectes\">"_html;
  for (const auto& u : liste) {
    h << "<li class=\"connecte\"><span class=\"nom\">"_html << u.nom
      << "</span> <span class=\"presence\">"_html << presence(u) << "</span></li>"_html;
  }
  h << "</ul>"_html << debutFormulaire(s, "/action/bannir", "id=\"form-bannir\""_html, "/connectes")
    << "<label for=\"bannir-nom\">Dénoncer un utilisateur</label><input id=\"bannir-nom\" "
       "name=\"nom\" required value=\""_html
    << s.saisie("bannir", "nom") << "\"><button type=\"submit\">Dénoncer</button></form>"_html;
  return h;
}

}  // namespace vues

/*
 * Renders the administration page: denounced articles, denounced users, banned users, then the
 * server's own actions. Each denounced entry becomes two small forms that debutFormulaire opens,
 * hidden fields identify and the button helper closes. Nothing is changed here; the forms name
 * /admin as the address to come back to.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html administration(const SessionWeb& s, const std::vector<std::string>& articles,
                    const listesgroupes::Groupe* bannis) {
  constexpr std::string_view kIci = "/admin";
  // A button acting on one denounced entry, named for screen readers with what it acts on.
  auto bouton = [](std::string_view texte, std::string_view sur, bool danger) {
    // Ends with the </form> of the form debutFormulaire opened, so it must come last, after the
    // hidden fields. With texte "Bannir" and sur "abc", the spoken label is "Bannir : abc" while
    // the button shows "Bannir".
    Html b;
    b << "<button type=\"submit\""_html << (danger ? " class=\"danger\""_html : ""_html)
      << " aria-label=\""_html << texte << " : "_html << sur << "\">"_html << texte
      << "</button></form>"_html;
    return b;
  };
  Html h;
  h << "<h1>Administration</h1><section id=\"denonciations\"><h2>Articles signalés</h2>"_html;
  if (articles.empty()) {
    h << "<p id=\"aucun-article-denonce\">Aucun article n'est signalé.</p>"_html;
  } else {
    h << "<ul id=\"articles-denonces\">"_html;
  }
  for (const auto& chemin : articles) {
    // The actions take category and name apart, so the path is cut at its last slash: "A/B/C"
    // gives "A/B" and "C". Without a slash the entry sits directly under the root, whose name then
    // serves as its category.
    const std::size_t barre = chemin.rfind('/');
    const std::string categorie = barre == std::string::npos ? s.racine() : chemin.substr(0, barre);
    const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
    h << "<li class=\"article-denonce\"><a class=\"chemin\" href=\""_html
      << adresseNoeud(kPrefixeWiki, nomsDuChemin(chemin, s.racine())) << "\">"_html << chemin
      << "</a> <span class=\"actions-denonce\">"_html
      << debutFormulaire(s, "/action/debanTextes", "class=\"form-debanTextes\""_html, kIci)
      << champCache("chemin", categorie) << champCache("nom", nom)
      << bouton("Lever le signalement", chemin, false)
      << debutFormulaire(s, "/action/rmArt", "class=\"form-supprimer\""_html, kIci)
      << champCache("chemin", categorie) << champCache("nom", nom)
      << bouton("Supprimer l'article", chemin, true) << "</span></li>"_html;
  }
  if (!articles.empty()) h << "</ul>"_html;
  h << "<h2>Utilisateurs signalés</h2>"_html;
  // A null group reads like one with nobody waiting, so the test for null must stay first.
  if (bannis == nullptr || bannis->enAttente.empty()) {
    h << "<p id=\"aucun-utilisateur-denonce\">Aucun utilisateur n'est signalé.</p>"_html;
  } else {
    h << "<ul id=\"utilisateurs-denonces\">"_html;
    for (const auto& nom : bannis->enAttente) {
      h << "<li class=\"utilisateur-denonce\"><span class=\"nom\">"_html << nom
        << "</span> <span class=\"actions-denonce\">"_html
        << debutFormulaire(s, "/action/bannirUti", "class=\"form-accepter\""_html, kIci)
        << champCache("nom", nom) << bouton("Bannir", nom, true)
        << debutFormulaire(s, "/action/debanUti", "class=\"form-debanUti\""_html, kIci)
        << champCache("nom", nom) << bouton("Lever le signalement", nom, false)
        << "</span></li>"_html;
    }
    h << "</ul>"_html;
  }
  // Banned users are listed without any button, and the heading is left out when there are none.
  if (bannis != nullptr && !bannis->membres.empty()) {
    h << "<h2>Utilisateurs bannis</h2><ul id=\"utilisateurs-bannis\">"_html;
    for (const auto& m : bannis->membres) {
      h << "<li class=\"utilisateur-banni\"><span class=\"nom\">"_html << m.nom
        << "</span></li>"_html;
    }
    h << "</ul>"_html;
  }
  h << "</section>"_html;
  // Saving, backing up and restarting are posted straight from here. Stopping without saving is a
  // link to /admin/crash instead, so this page posts no crash action itself.
  h << "<h2>Serveur</h2>"_html
    << debutFormulaire(s, "/action/enregistrer", "id=\"form-enregistrer\""_html, kIci)
    << "<button type=\"submit\">Enregistrer les données</button></form>"_html
    << debutFormulaire(s, "/action/sauvegarde", "id=\"form-sauvegarde\""_html, kIci)
    << "<button type=\"submit\">Sauvegarder</button></form>"_html
    << debutFormulaire(s, "/action/reboot", "id=\"form-reboot\""_html, kIci)
    << "<button type=\"submit\">Redémarrer le serveur</button></form>"
       "<p><a id=\"lien-crash\" href=\"/admin/crash\">Arrêter le serveur sans enregistrer…</a></p>"_html;
  return h;
}

}  // namespace vues

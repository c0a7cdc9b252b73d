#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html administration(const SessionWeb& s, const std::vector<std::string>& articles,
                    const std::vector<std::string>& utilisateurs) {
  constexpr std::string_view kIci = "/admin";
  Html h;
  h << "<h1>Administration</h1><h2>Articles dénoncés</h2><ul id=\"articles-denonces\">"_html;
  for (const auto& chemin : articles) {
    const std::size_t barre = chemin.rfind('/');
    const std::string categorie = barre == std::string::npos ? s.racine() : chemin.substr(0, barre);
    const std::string nom = barre == std::string::npos ? chemin : chemin.substr(barre + 1);
    h << "<li><a href=\""_html << adresseNoeud(kPrefixeWiki, nomsDuChemin(chemin, s.racine()))
      << "\">"_html << chemin << "</a> "_html
      << debutFormulaire(s, "/action/debanTextes", "class=\"form-debanTextes\""_html, kIci)
      << champCache("chemin", categorie) << champCache("nom", nom)
      << "<button type=\"submit\">Lever la dénonciation</button></form>"_html
      << debutFormulaire(s, "/action/rmArt", "class=\"form-supprimer\""_html, kIci)
      << champCache("chemin", categorie) << champCache("nom", nom)
      << "<button type=\"submit\" class=\"danger\">Supprimer l'article</button></form></li>"_html;
  }
  h << "</ul><h2>Utilisateurs dénoncés</h2><ul id=\"utilisateurs-denonces\">"_html;
  for (const auto& nom : utilisateurs) {
    h << "<li><span class=\"nom\">"_html << nom << "</span> "_html
      << debutFormulaire(s, "/action/accepter", "class=\"form-accepter\""_html, kIci)
      << champCache("nom", nom)
      << "<button type=\"submit\" class=\"danger\">Bannir</button></form>"_html
      << debutFormulaire(s, "/action/debanUti", "class=\"form-debanUti\""_html, kIci)
      << champCache("nom", nom) << "<button type=\"submit\">Libérer</button></form></li>"_html;
  }
  h << "</ul><h2>Serveur</h2>"_html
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

/*
 * Renders a category's page: its elements, the section of attached files prepared by the caller,
 * and the tools. Each element's one-character mark decides its classes, its label and whether it
 * can be changed. A visitor without an account gets the lists and the search; a member also gets
 * the follow button, the forms to rename, delete and create, and the links to the other pages. The
 * forms come back to this page, where refused input is shown again through saisie.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/suivis.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

namespace {

// The search for a name in the category and below it (a reading: GET).
Html chercherIci(const std::string& chemin) {
  // As a GET form its fields become the query, such as /recherche?chemin=A&nom=x&sous=1. An
  // unticked box sends no sous field at all, so its absence means this category alone.
  Html h;
  h << "<form method=\"get\" action=\"/recherche\" class=\"form-chercher-ici\">"_html
    << champCache("chemin", chemin)
    << "<label for=\"chercher-ici\">Chercher un nom ici</label><input id=\"chercher-ici\" "
       "name=\"nom\" required><label><input type=\"checkbox\" "
       "name=\"sous\" value=\"1\" checked> sous-catégories</label><button "
       "type=\"submit\">Chercher ici</button></form>"_html;
  return h;
}

}  // namespace

Html categorie(const SessionWeb& s, const Noms& noms,
               const std::vector<reponses::Element>& elements, bool suivi, const Html& fichiers) {
  // The whole path, with no name dropped, because the forms below act on things inside this
  // category and send each element's name separately.
  const std::string chemin = pages::cheminProtocole(noms, noms.size());
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  // A visitor reading without an account is offered the readings only.
  const bool membre = s.identifiee();
  Html h;
  h << pages::filAriane(noms) << "<h1>"_html << noms.back() << "</h1>"_html;
  if (membre) h << suivis::bouton(s, noms, suivi, ici);
  if (elements.empty()) h << "<p id=\"vide\">Cette catégorie est vide.</p>"_html;
  h << "<ul id=\"elements\">"_html;
  for (const auto& e : elements) {
    // '+' is a category, 'a' an article, 'b' a denounced article. 'L' matches neither flag: it
    // takes the article class with the locked one, is labelled as being modified, and gets no
    // tools below.
    const bool categorie = e.marque == '+';
    const bool article = e.marque == 'a' || e.marque == 'b';
    h << "<li class=\"element "_html << (categorie ? "categorie"_html : "article"_html)
      << (e.marque == 'L' ? " verrouille"_html : ""_html)
      << (e.marque == 'b' ? " denonce"_html : ""_html)
      << "\"><a class=\"lien-element\" href=\""_html
      << adresseNoeud(kPrefixeWiki, communs::avec(noms, e.nom)) << "\">"_html << e.nom
      << "</a> <span class=\"genre\">"_html
      << (categorie ? "catégorie" : (article ? "article" : "en cours de modification"))
      << "</span>"_html;
    if (e.marque == 'L') h << " <span class=\"marque\">verrouillé</span>"_html;
    if (e.marque == 'b') h << " <span class=\"marque\">dénoncé</span>"_html;
    if (membre && (categorie || article)) {
      // A rename refused comes back open, with the name that was typed.
      const std::string_view renommer = categorie ? "mdCat" : "mdArt";
      // Both name and path must match, since two categories may hold elements of the same name.
      // Suppose renaming "x" to "y" in "A" was refused: only the row "x" of "A" opens, with "y" in
      // its field, and the other rows keep their current names.
      const bool refuse =
          s.saisie(renommer, "nom") == e.nom && s.saisie(renommer, "chemin") == chemin;
      h << (refuse ? "<details open><summary>Modifier</summary>"_html
                   : "<details><summary>Modifier</summary>"_html)
        << debutFormulaire(s, categorie ? "/action/mdCat" : "/action/mdArt",
                           "class=\"form-renommer\""_html, ici)
        << champCache("chemin", chemin) << champCache("nom", e.nom)
        << "<input name=\"nouveau\" aria-label=\"Nouveau nom\" required value=\""_html
        << (refuse ? s.saisie(renommer, "nouveau") : e.nom)
        << "\"><button type=\"submit\">Renommer</button></form>"_html
        << debutFormulaire(s, categorie ? "/action/rmCat" : "/action/rmArt",
                           "class=\"form-supprimer\""_html, ici)
        << champCache("chemin", chemin) << champCache("nom", e.nom)
        << "<button type=\"submit\" class=\"danger\">Supprimer</button> <span "
           "class=\"aide\">(va dans la corbeille)</span></form><p>"_html
        << "<a class=\"lien-deplacer\" href=\""_html
        << adresseNoeud(kPrefixeDeplacer, communs::avec(noms, e.nom))
        << "\">Déplacer</a></p></details>"_html;
    }
    h << "</li>"_html;
  }
  h << "</ul>"_html << fichiers;
  // The visitor's tools stop at the search; the two paths close their own section, so neither may
  // fall through into the other.
  if (!membre) {
    h << "<section class=\"outils\">"_html << chercherIci(chemin) << "</section>"_html;
    return h;
  }
  // A refused creation leaves its name in the field, read back under the action's name, mkCat.
  h << "<section class=\"outils\"><h2>Ajouter</h2>"_html
    << debutFormulaire(s, "/action/mkCat", "id=\"form-mkcat\""_html, ici)
    << champCache("chemin", chemin)
    << "<label for=\"mkcat-nom\">Nouvelle catégorie</label><input id=\"mkcat-nom\" name=\"nom\" "
       "required value=\""_html
    << s.saisie("mkCat", "nom")
    << "\"><button type=\"submit\">Créer la catégorie</button></form><p>"_html
    << lienNoeud(noms, kPrefixeNouvelArticle, "lien-nouvel-article", "Écrire un nouvel article")
    << " · "_html << lienNoeud(noms, kPrefixeDroits, "lien-droits", "Droits des éléments")
    << " · "_html << lienNoeud(noms, kPrefixeCorbeille, "lien-corbeille", "Corbeille")
    << "</p>"_html << chercherIci(chemin) << "</section>"_html;
  return h;
}

}  // namespace vues

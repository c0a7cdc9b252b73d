/*
 * Renders the bin of a category: what was deleted in it and below, one row an element, each with a
 * form to restore it. A reading that failed shows the server's text and ends the page early, so an
 * empty bin is announced only when the list was really read.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html corbeille(const SessionWeb& s, const Noms& noms, bool lu, const std::string& texte,
               const std::vector<revisions::Modification>& liste) {
  const std::string ici = adresseNoeud(kPrefixeCorbeille, noms);
  Html h;
  h << pages::filAriane(noms) << "<h1>Corbeille de "_html << noms.back() << "</h1>"_html;
  if (!lu) {
    h << "<p class=\"avis erreur\" id=\"corbeille-refus\">"_html << texte << "</p>"_html;
    return h;
  }
  h << "<p>Ce qui a été supprimé ici et en dessous ces derniers jours, le plus récent "
       "d'abord. Rétablir le remet tel qu'il était, avec son historique.</p>"_html;
  if (liste.empty()) {
    h << "<p id=\"corbeille-vide\">La corbeille est vide.</p>"_html;
  } else {
    h << "<div class=\"defilant\"><table id=\"corbeille\"><thead><tr><th>Date</th>"
         "<th>Supprimé par</th><th>Genre</th><th>Élément</th><th></th></tr></thead><tbody>"_html;
    for (const auto& e : liste) {
      // The restore action takes category and name apart: "A/B/C" becomes "A/B" and "C". A path
      // without a slash has no category part to send, so its row is skipped.
      const std::size_t barre = e.chemin.rfind('/');
      if (barre == std::string::npos) continue;
      h << "<tr class=\"supprime\"><td class=\"date\">"_html << e.date << "</td><td>"_html
        << e.auteur << "</td><td>"_html << e.action << "</td><td class=\"chemin\">"_html << e.chemin
        << "</td><td>"_html
        << debutFormulaire(s, "/action/retablir", "class=\"form-retablir\""_html, ici)
        << champCache("chemin", e.chemin.substr(0, barre))
        << champCache("nom", e.chemin.substr(barre + 1))
        << "<button type=\"submit\">Rétablir</button></form></td></tr>"_html;
    }
    h << "</tbody></table></div>"_html;
  }
  // Reached with an empty bin as well as a full one, but not after a refusal.
  h << "<p>"_html << lienNoeud(noms, kPrefixeWiki, "lien-retour-categorie", "Retour à la catégorie")
    << "</p>"_html;
  return h;
}

}  // namespace vues

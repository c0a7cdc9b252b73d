/*
 * Renders one revision of an article: what is known of it, the links and restore button, its
 * formatted body and its raw text. If it could not be read, a short page with the refusal takes
 * the place of all that. The flag `lu` therefore decides what `texte` means: the revision's text,
 * or the words of the refusal.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::adresseAvec;
using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html revision(const SessionWeb& s, const Noms& noms, const std::string& numero, bool lu,
              const std::string& texte, const Html& corps, const revisions::Revision* ligne,
              bool actuelle) {
  const std::string categorie = pages::cheminProtocole(noms, noms.size() - 1);
  Html h;
  h << pages::filAriane(noms);
  // Returns early: `corps`, `ligne` and `actuelle` are not looked at when the reading failed, so
  // the caller may leave them without meaning.
  if (!lu) {
    h << "<h1>"_html << noms.back() << " — révision "_html << numero
      << "</h1><p class=\"outils-article\">"_html
      << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
      << lienNoeud(noms, kPrefixeWiki, "lien-article", "Version actuelle") << "</p>"_html
      << "<p class=\"avis erreur\" id=\"revision-refus\">"_html << texte << "</p>"_html;
    return h;
  }
  // Which revision this is, as the article page would not say: its date, author and size
  // from the history, and whether it is still the text of the article.
  h << "<p id=\"revision-info\" class=\"info-revision\"><strong>Révision "_html << numero
    << "</strong>"_html;
  // `ligne` is null when the revision's entry in the history is not at hand; the sentence then
  // goes straight from the number to whether it is current.
  if (ligne) {
    h << " du <span class=\"date\">"_html << ligne->date
      << "</span>, par <span class=\"auteur\">"_html << ligne->auteur
      << "</span> (<span class=\"taille\">"_html << ligne->taille << "</span> octets)"_html;
  }
  h << (actuelle ? ". <span class=\"actuelle\">C'est la version actuelle.</span></p>"_html
                 : ". Ce n'est pas la version actuelle de l'article.</p>"_html)
    << "<div class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Version actuelle");
  // (A visitor reading without an account changes nothing.)
  if (!actuelle && s.identifiee()) {
    // After a restore the user goes to the history, not back here, since a restore adds a revision
    // of its own there. The current revision has no button because restoring it would change no
    // text.
    h << debutFormulaire(s, "/action/restaurer", "id=\"form-restaurer\""_html,
                         adresseNoeud(kPrefixeHistorique, noms))
      << champCache("chemin", categorie) << champCache("nom", noms.back())
      << champCache("numero", numero)
      << "<button type=\"submit\">Restaurer cette révision</button></form>"_html;
  }
  // The raw text is folded under the formatted body, and `pre` keeps its line breaks and spacing.
  h << "</div><article id=\"revision-corps\" class=\"corps-article\">"_html << corps
    << "</article><details class=\"texte-revision\"><summary>Texte brut</summary>"
       "<pre id=\"texte-revision\">"_html
    << texte << "</pre></details>"_html;
  return h;
}

}  // namespace vues

/*
 * Renders the pages an article's edit can lead to: the open form, the offer to open one, the
 * refusal to open it, and the return of a text that was not saved. An open edit is known by its
 * id, which both the save form and the cancel form carry in a hidden field. The last two pages can
 * hand the writer's text back, so that it is not lost along with the edit.
 */
#include "web/codes.h"
#include "web/compteweb.h"
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/vues.h"

namespace vues {

using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

namespace {

// Shared by the form, the offer and the refusal; texteRendu() writes the trail alone. `noms` must
// not be empty, as back() is called on it.
Html titre(const Noms& noms) {
  Html h;
  h << pages::filAriane(noms) << "<h1>Modifier "_html << noms.back() << "</h1>"_html;
  return h;
}

}  // namespace

// `apercu` is null when there is no preview to show. The text area is filled from `edition.texte`
// either way, so the preview appears above the text and does not take its place.
Html edition(const SessionWeb& s, const Noms& noms, const Edition& edition, const Html* apercu) {
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  Html h = titre(noms);
  if (!edition.lisible) {
    h << "<p id=\"edition-sans-lecture\" class=\"avis\">Vous pouvez modifier cet article mais "
         "pas le lire : son texte n'est pas montré, ce que vous enregistrez le remplace.</p>"_html;
  }
  if (apercu) h << communs::apercu(*apercu);
  // Saving and previewing submit the same form to the same address; only the preview button adds
  // apercu=1, which tells them apart. Cancelling is a second form rather than a link, because it
  // ends the edit on the server and needs the edit's id to do so.
  h << debutFormulaire(s, adresseNoeud(kPrefixeEdition, noms), "id=\"form-edition\""_html, "")
    << champCache("edition", edition.id)
    << "<label for=\"texte-edition\">Texte (Markdown)</label><textarea id=\"texte-edition\" "
       "name=\"texte\" rows=\"22\">"_html
    << edition.texte
    << "</textarea><div class=\"boutons-texte\"><button id=\"edition-enregistrer\" "
       "type=\"submit\">Enregistrer</button><button id=\"edition-apercu\" type=\"submit\" "
       "name=\"apercu\" value=\"1\" class=\"secondaire\">Aperçu</button></div></form>"_html
    << debutFormulaire(s, "/edition-fin", "id=\"form-edition-fin\""_html, ici)
    << champCache("edition", edition.id)
    << "<button id=\"edition-annuler\" type=\"submit\">Annuler</button></form>"
       "<p class=\"legende\">L'article reste verrouillé pour les autres tant que cette page est "
       "ouverte.</p>"_html;
  return h;
}

Html editionFermee(const SessionWeb& s, const Noms& noms) {
  // No edit of this page open: offered, not taken (a GET changes nothing).
  Html h = titre(noms);
  h << "<p id=\"edition-fermee\">Aucune modification de cet article n'est ouverte sur cette "
       "page. L'ouvrir verrouille l'article pour les autres jusqu'à l'enregistrement.</p>"_html
    << communs::boutonModifier(s, noms, "id=\"edition-ouvrir\""_html, "Modifier l'article")
    << "<p>"_html << lienNoeud(noms, kPrefixeWiki, "lien-retour", "Retour à l'article")
    << "</p>"_html;
  return h;
}

// `refus` is what the server answered, and `texteRendu` is null when there is no text to hand
// back.
Html editionRefusee(const Noms& noms, const std::string& refus, const std::string* texteRendu) {
  Html h = titre(noms);
  // The code is looked for anywhere in the refusal, not compared with the whole of it, so it may
  // come with other words. An article already being modified gets an id of its own, "verrou"; the
  // wording comes from pages::dire in both branches.
  if (refus.find(codes::kEnCoursDeModification) != std::string::npos) {
    h << "<p id=\"verrou\" class=\"avis erreur\">"_html << pages::dire(codes::kMdArt, refus)
      << "</p>"_html;
  } else {
    h << "<p class=\"avis erreur\" id=\"edition-refus\">"_html << pages::dire(codes::kMdArt, refus)
      << "</p>"_html;
  }
  // A text handed back stays in the page while the article cannot be opened.
  if (texteRendu) {
    // This text area has no name and stands outside any form: it can be copied from, but not sent
    // again from here.
    h << "<label for=\"texte-rendu\">Votre texte (non enregistré)</label><textarea "
         "id=\"texte-rendu\" readonly rows=\"18\">"_html
      << *texteRendu << "</textarea>"_html;
  }
  h << "<p>"_html << lienNoeud(noms, kPrefixeWiki, "lien-retour", "Retour à l'article")
    << "</p>"_html;
  return h;
}

// Here, unlike on the refusal page, the text can be changed and sent: the form posts it with
// ouvrir=1 to the edit address, asking for a new edit that starts from it. `raison` is followed by
// another sentence, so it must be a complete one with its own full stop.
Html texteRendu(const SessionWeb& s, const Noms& noms, const std::string& texte,
                std::string_view raison) {
  Html h;
  h << pages::filAriane(noms) << "<p class=\"avis erreur\" id=\"edition-perdue\">"_html << raison
    << " Votre texte n'a pas été enregistré ; le voici, pour le reprendre :</p>"_html
    << debutFormulaire(s, adresseNoeud(kPrefixeEdition, noms), "id=\"form-reprendre\""_html, "")
    << champCache("ouvrir", "1") << "<textarea id=\"texte-rendu\" name=\"texte\" rows=\"18\">"_html
    << texte
    << "</textarea><button type=\"submit\" id=\"edition-reprendre\">Modifier de nouveau avec ce "
       "texte</button></form>"_html;
  return h;
}

}  // namespace vues

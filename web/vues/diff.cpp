/*
 * Renders the comparison of two revisions: a form with two pickers, then the outcome carried by an
 * Issue. The form is built by a function of its own, shared with the history page, and
 * difference() puts it above the outcome, so that another pair can be chosen even after a refusal.
 * The diff itself arrives as text and is parsed here, line by line.
 */
#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/communs.h"
#include "web/vues/diffformulaire.h"
#include "web/vues/vues.h"

namespace vues {

using communs::adresseAvec;
using communs::lienNoeud;
using pages::champCache;
using pages::debutFormulaire;

Html communs::formulaireDiff(const std::vector<std::string>& noms,
                             const std::vector<revisions::Revision>& liste, std::string_view a,
                             std::string_view b) {
  // Builds one picker. `nom` serves both as the query parameter and as the end of the id: "a"
  // gives name="a" and id="diff-a". If `retenu` matches no revision of the list, no option is
  // marked and the browser shows the first one.
  auto choix = [&](std::string_view nom, std::string_view legende, std::string_view retenu) {
    Html h;
    h << "<label>"_html << legende << " <select name=\""_html << nom << "\" id=\"diff-"_html << nom
      << "\">"_html;
    for (const auto& r : liste) {
      h << "<option value=\""_html << r.numero << "\""_html
        << (r.numero == retenu ? " selected"_html : ""_html) << ">"_html << r.numero << " — "_html
        << r.date << " — "_html << r.auteur << "</option>"_html;
    }
    h << "</select></label>"_html;
    return h;
  };
  Html h;
  // A GET form: the two numbers end up in the address, so a comparison can be linked to or
  // reloaded without changing anything.
  h << "<form method=\"get\" action=\""_html << adresseNoeud(kPrefixeDiff, noms)
    << "\" id=\"form-diff\">"_html << choix("a", "De la révision", a)
    << choix("b", "à la révision", b)
    << "<button type=\"submit\" id=\"diff-comparer\">Comparer</button></form>"_html;
  return h;
}

// `issue.texte` changes meaning with the genre: the refusal's words, the sentence saying that
// nothing differs, or the diff to parse. `a` and `b` both preselect the pickers and name the
// revisions in the legend.
Html difference(const Noms& noms, const std::vector<revisions::Revision>& historique,
                const std::string& a, const std::string& b, const Issue& issue) {
  Html h;
  h << pages::filAriane(noms) << "<h1>Différences de "_html << noms.back()
    << "</h1><p class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique") << " · "_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Version actuelle") << "</p>"_html
    << communs::formulaireDiff(noms, historique, a, b);
  using Genre = Issue::Genre;
  if (issue.genre == Genre::kRefus) {
    h << "<p class=\"avis erreur\" id=\"diff-refus\">"_html << issue.texte << "</p>"_html;
  } else if (issue.genre == Genre::kVide) {
    h << "<p id=\"aucune-difference\">"_html << issue.texte << "</p>"_html;
  } else if (issue.genre == Genre::kTrouves) {
    h << "<p class=\"legende\">De la révision "_html << a << " à la révision "_html << b
      << "</p><div id=\"diff\" class=\"diff\">"_html;
    using GenreLigne = revisions::LigneDiff::Genre;
    for (const auto& ligne : revisions::lireDiff(issue.texte)) {
      // Context is the fallback: a line that is neither added, removed nor a header gets the
      // neutral class.
      h << (ligne.genre == GenreLigne::kAjout     ? "<div class=\"ligne-diff diff-ajout\">"_html
            : ligne.genre == GenreLigne::kRetrait ? "<div class=\"ligne-diff diff-retrait\">"_html
            : ligne.genre == GenreLigne::kEntete  ? "<div class=\"ligne-diff diff-entete\">"_html
                                                  : "<div class=\"ligne-diff diff-contexte\">"_html)
        << ligne.texte << "</div>"_html;
    }
    h << "</div>"_html;
  }
  return h;
}

}  // namespace vues

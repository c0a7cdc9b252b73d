/*
 * Helpers that the views build their pages from: splitting a path into names, making links and
 * addresses, moving between pages, and wrapping a preview or a search's outcome. They keep no
 * state; each returns a new value that the caller inserts into its own page.
 */
#include "web/vues/communs.h"

#include "web/formulaire.h"
#include "web/pages.h"
#include "web/vues/vues.h"

namespace vues {

// Cuts the path at its slashes and puts the root in front unless it is there already: with root
// "R", both "A/B" and "R/A/B" give {"R", "A", "B"}. The result is never empty, even for an empty
// path, so callers may use back().
Noms nomsDuChemin(const std::string& chemin, const std::string& racine) {
  Noms noms;
  for (std::size_t debut = 0;;) {
    const std::size_t fin = chemin.find('/', debut);
    // On the last name fin is npos and the count is huge; substr stops at the end of the string. A
    // trailing slash leaves an empty last name.
    noms.push_back(chemin.substr(debut, fin - debut));
    if (fin == std::string::npos) break;
    debut = fin + 1;
  }
  if (noms.front() != racine) noms.insert(noms.begin(), racine);
  return noms;
}

namespace communs {

Html lienNoeud(const std::vector<std::string>& noms, std::string_view prefixe, std::string_view id,
               std::string_view texte) {
  Html h;
  h << "<a id=\""_html << id << "\" href=\""_html << adresseNoeud(prefixe, noms) << "\">"_html
    << texte << "</a>"_html;
  return h;
}

// Takes the names by value, so the caller's own path stays as it was and can serve for the next
// element.
std::vector<std::string> avec(std::vector<std::string> noms, const std::string& nom) {
  noms.push_back(nom);
  return noms;
}

// The question mark is added here, so requete comes without it: "n=3".
std::string adresseAvec(std::string_view prefixe, const std::vector<std::string>& noms,
                        std::string_view requete) {
  return adresseNoeud(prefixe, noms) + "?" + std::string(requete);
}

// The form posts to the edit page's own address rather than to an /action/ one, with ouvrir=1 as
// its field. The id parameter is a whole attribute, such as id="lien-edition", written as it
// stands inside the button's tag.
Html boutonModifier(const SessionWeb& s, const std::vector<std::string>& noms, Fragment id,
                    std::string_view libelle) {
  Html h;
  h << pages::debutFormulaire(s, adresseNoeud(kPrefixeEdition, noms),
                              "class=\"form-modifier\""_html, "")
    << pages::champCache("ouvrir", "1") << "<button type=\"submit\" "_html << id << ">"_html
    << libelle << "</button></form>"_html;
  return h;
}

Html navigationPages(const Pagination& forme, std::size_t numero, std::size_t pages,
                     const std::function<std::string(std::size_t)>& adresse) {
  Html h;
  // Zero pages and one page both give an empty Html. Numbering starts at 1: page 2 of 5 links to 1
  // and 3, page 1 has no link back and page 5 none forward.
  if (pages <= 1) return h;
  h << "<nav class=\""_html << forme.classe << "\" aria-label=\"Pages\">"_html;
  if (numero > 1) {
    h << "<a class=\""_html << forme.classePrecedente << "\" rel=\"prev\" href=\""_html
      << adresse(numero - 1) << "\">"_html << forme.precedente << "</a> "_html;
  }
  h << "<span class=\""_html << forme.classeNumero << "\">Page "_html << std::to_string(numero)
    << " sur "_html << std::to_string(pages) << "</span>"_html;
  if (numero < pages) {
    h << " <a class=\""_html << forme.classeSuivante << "\" rel=\"next\" href=\""_html
      << adresse(numero + 1) << "\">"_html << forme.suivante << "</a>"_html;
  }
  h << "</nav>"_html;
  return h;
}

Html apercu(const Html& rendu) {
  Html h;
  // The body has the same corps-article class as the article's page, so the same style rules reach
  // both.
  h << "<section id=\"apercu\" aria-labelledby=\"apercu-titre\"><h2 id=\"apercu-titre\">Aperçu"
       "</h2><p class=\"legende\">Rien n'est encore enregistré : le texte est toujours dans le "
       "formulaire ci-dessous.</p><article id=\"apercu-corps\" class=\"corps-article\">"_html
    << rendu << "</article></section>"_html;
  return h;
}

Html issue(const Issue& issue, Html trouves) {
  using Genre = Issue::Genre;
  Html h;
  switch (issue.genre) {
    // No outcome to show, so the page keeps just its form.
    case Genre::kAucune:
      break;
    case Genre::kChampInterdit:
      h << "<p class=\"avis erreur\">"_html << kChampInterdit << "</p>"_html;
      break;
    case Genre::kRefus:
      // No such category to search, no right...: a refusal, not an empty result.
      h << "<p id=\"aucun-resultat\" class=\"avis erreur\">"_html << issue.texte << "</p>"_html;
      break;
    case Genre::kVide:
      // Same id as the refusal but without the error class: finding nothing is a normal answer.
      h << "<p id=\"aucun-resultat\">"_html << issue.texte << "</p>"_html;
      break;
    case Genre::kTrouves:
      h << trouves;
      break;
  }
  return h;
}

}  // namespace communs
}  // namespace vues

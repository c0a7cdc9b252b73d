/*
 * Renders an article's page: breadcrumb, tools, the body already turned into Html, the pages that
 * link to it and the form that denounces it. Whether the session is identified decides which tools
 * appear, while the reading links, the body and the linking pages are shown to everybody. The
 * node's names, root first, give both the addresses and the hidden fields, so they must not be
 * empty.
 */
#include "protocol/codes.h"
#include "protocol/phrases.h"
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

// "Pages qui mènent ici": each article linking here, its name a link, its category beside.
Html pagesQuiMenentIci(const SessionWeb& s, const pagesliees::Sources& sources) {
  Html h;
  h << "<section id=\"pages-liees\" aria-labelledby=\"pages-liees-titre\">"
       "<h2 id=\"pages-liees-titre\">Pages qui mènent ici</h2>"_html;
  // An empty list has two meanings: when lues is true no page links here, otherwise the list could
  // not be had and the server's reply is put into words for the browser.
  if (sources.chemins.empty()) {
    h << "<p id=\"aucune-page-liee\" class=\"legende\">"_html
      << (sources.lues ? std::string(phrases::kAucunePageIci)
                       : phrases::pourNavigateur(codes::kLiens, sources.texte).texte)
      << "</p></section>"_html;
    return h;
  }
  h << "<ul id=\"liste-pages-liees\">"_html;
  for (const std::string& chemin : sources.chemins) {
    // nomsDuChemin yields at least one name, so back() and size() - 1 are valid. For the names
    // {"R", "A", "B"} the link reads "B" and the path beside it is made from the first two.
    const Noms noms = nomsDuChemin(chemin, s.racine());
    h << "<li class=\"page-liee\"><a class=\"lien-page-liee\" href=\""_html
      << adresseNoeud(kPrefixeWiki, noms) << "\">"_html << noms.back()
      << "</a> <span class=\"chemin-page-liee\">"_html
      << pages::cheminProtocole(noms, noms.size() - 1) << "</span></li>"_html;
  }
  h << "</ul></section>"_html;
  return h;
}

}  // namespace

Html article(const SessionWeb& s, const Noms& noms, const Html& corps, bool suivi,
             const pagesliees::Sources& sources) {
  const std::string ici = adresseNoeud(kPrefixeWiki, noms);
  // A visitor reading without an account is offered the readings only.
  const bool membre = s.identifiee();
  Html h;
  h << pages::filAriane(noms);
  if (membre) h << suivis::bouton(s, noms, suivi, ici);
  h << "<div class=\"outils-article\">"_html;
  if (membre) h << communs::boutonModifier(s, noms, "id=\"lien-edition\""_html, "Modifier");
  h << lienNoeud(noms, kPrefixeBrut, "lien-brut", "Texte brut") << " · "_html
    << lienNoeud(noms, kPrefixeHistorique, "lien-historique", "Historique");
  if (membre) h << " · "_html << lienNoeud(noms, kPrefixeDeplacer, "lien-deplacer", "Déplacer");
  h << "</div><article id=\"article-corps\" class=\"corps-article\">"_html << corps
    << "</article>"_html << pagesQuiMenentIci(s, sources);
  // What follows is for members, so a visitor's page ends here, after the linking pages.
  if (!membre) return h;
  h << debutFormulaire(s, "/action/bannirArticle", "id=\"form-denoncer-article\""_html, ici)
    << champCache("chemin", pages::cheminProtocole(noms, noms.size() - 1))
    << champCache("nom", noms.back())
    << "<button type=\"submit\" class=\"discret\">Dénoncer cet article</button></form>"_html;
  return h;
}

}  // namespace vues

/*
 * Renders one page of an article's history: the form to compare two revisions, the links to the
 * other pages, and the revisions with their restore buttons. `liste` holds only this page's share
 * of the history, newest first, and `debut` is the place of its first entry in the whole. That
 * offset is what tells the current revision from the first line of a later page.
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

Html historique(const SessionWeb& s, const Noms& noms,
                const std::vector<revisions::Revision>& liste, std::size_t debut,
                std::size_t numeroPage, std::size_t pages) {
  const std::string categorie = pages::cheminProtocole(noms, noms.size() - 1);
  // Where a restore returns to: the page being read. The first page keeps its plain address,
  // without a "page" parameter; the third one adds page=3.
  const std::string ici =
      numeroPage == 1 ? adresseNoeud(kPrefixeHistorique, noms)
                      : adresseAvec(kPrefixeHistorique, noms, "page=" + std::to_string(numeroPage));
  Html h;
  h << pages::filAriane(noms) << "<h1>Historique de "_html << noms.back()
    << "</h1><p class=\"outils-article\">"_html
    << lienNoeud(noms, kPrefixeWiki, "lien-article", "Retour à l'article") << "</p>"_html;
  // Comparing takes two revisions. The pickers start on the two newest of this page, the older as
  // "a" and the newer as "b", so the diff reads forwards in time. They offer only the revisions
  // listed on this page.
  if (liste.size() >= 2) {
    h << communs::formulaireDiff(noms, liste, liste[1].numero, liste[0].numero);
  }
  // Newer and older pages, when the history does not fit in one.
  static constexpr communs::Pagination kPagination = {"pages-revisions",     "revisions-recentes",
                                                      "« Plus récentes",     "revisions-page",
                                                      "revisions-anciennes", "Plus anciennes »"};
  // Built once and inserted twice, above and below the list.
  const Html navigation =
      communs::navigationPages(kPagination, numeroPage, pages, [&](std::size_t n) {
        return adresseAvec(kPrefixeHistorique, noms, "page=" + std::to_string(n));
      });
  h << navigation << "<ul id=\"revisions\">"_html;
  for (std::size_t i = 0; i < liste.size(); ++i) {
    const auto& rev = liste[i];
    h << "<li class=\"revision\"><a class=\"lien-revision\" href=\""_html
      << adresseAvec(kPrefixeRevision, noms, "n=" + rev.numero) << "\">Révision "_html << rev.numero
      << "</a> <span class=\"date\">"_html << rev.date << "</span> <span class=\"auteur\">"_html
      << rev.auteur << "</span> <span class=\"taille\">"_html << rev.taille
      << " octets</span>"_html;
    // Only the very first entry of the history is current: debut = 0 and i = 0. With debut = 20,
    // the first line gives 20 and can be restored. The current revision gets no button, as
    // restoring it would bring back the text already there, and neither does a visitor without an
    // account.
    if (debut + i == 0) {
      h << " <span class=\"actuelle\">actuelle</span>"_html;
    } else if (s.identifiee()) {
      h << debutFormulaire(s, "/action/restaurer", "class=\"form-restaurer\""_html, ici)
        << champCache("chemin", categorie) << champCache("nom", noms.back())
        << champCache("numero", rev.numero)
        << "<button type=\"submit\">Restaurer</button></form>"_html;
    }
    h << "</li>"_html;
  }
  h << "</ul>"_html << navigation;
  return h;
}

}  // namespace vues

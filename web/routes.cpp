/*
 * Tries the route table's rows in order against a path and method, stops at the first that fits
 * both, and decodes what follows its prefix.
 */
#include "web/routes.h"

#include "web/formulaire.h"

namespace {

bool couvre(const Motif& m, std::string_view chemin) {
  return m.forme == Motif::Forme::kExacte ? chemin == m.chemin : chemin.starts_with(m.chemin);
}

}  // namespace

Aiguillage aiguiller(const std::vector<Motif>& motifs, http::verb methode,
                     std::string_view chemin) {
  Aiguillage a;
  bool get = false;
  bool post = false;
  for (std::size_t rang = 0; rang < motifs.size(); ++rang) {
    const Motif& m = motifs[rang];
    if (!couvre(m, chemin)) continue;
    // A later row may serve the same address with this method, so the search goes on.
    if (m.methode != methode) {
      get = get || m.methode == http::verb::get;
      post = post || m.methode == http::verb::post;
      continue;
    }
    a.rang = rang;
    const std::string_view reste = chemin.substr(m.chemin.size());
    // This views the caller's `chemin`, which must outlive the result.
    if (m.forme == Motif::Forme::kReste) a.reste = reste;
    if (m.forme == Motif::Forme::kNoeud) {
      auto noms = decoderChemin(reste);
      // A bad path ends the search here, and later rows are not tried.
      if (!noms || noms->size() < m.nomsMin) {
        a.issue = Aiguillage::Issue::kInvalide;
        return a;
      }
      a.noms = std::move(*noms);
    }
    a.issue = Aiguillage::Issue::kTrouvee;
    return a;
  }
  if (get || post) {
    a.issue = Aiguillage::Issue::kMethode;
    a.permises = get && post ? "GET, HEAD, POST" : get ? "GET, HEAD" : "POST";
  }
  return a;
}

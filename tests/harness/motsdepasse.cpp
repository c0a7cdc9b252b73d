/*
 * Rewrites the hashed password fields of an accounts text into a readable form by trying each
 * candidate digest on them, copying everything else unchanged.
 */
#include "tests/harness/motsdepasse.h"

#include "accounts/motdepasse.h"

namespace wikitest {

std::string hachesLisibles(const std::string& contenu, const std::vector<std::string>& digests) {
  std::string lisible;
  std::size_t debut = 0;
  for (;;) {
    const std::size_t champ = contenu.find(motdepasse::kPrefixe, debut);
    if (champ == std::string::npos) break;
    // npos is the largest size value, so the minimum picks whichever delimiter exists; with
    // neither, the field runs to the end of the text.
    const std::size_t fin = std::min(contenu.find('#', champ), contenu.find('\n', champ));
    const std::string stocke = contenu.substr(champ, fin - champ);
    std::string nom = "?";
    for (const std::string& d : digests) {
      if (motdepasse::verifier(stocke, d)) {
        nom = d;
        break;
      }
    }
    lisible += contenu.substr(debut, champ - debut) + "scrypt(" + nom + ")";
    if (fin == std::string::npos) return lisible;
    debut = fin;
  }
  return lisible + contenu.substr(debut);
}

}  // namespace wikitest

// One file of the accounts, `infos_serveur`, `groupes` or `utilisateurs` (WIKI_FICHIER_FUZZ,
// given by fuzz/CMakeLists.txt for each target built from this source): any content, with
// the other files of the small wiki beside it. The registry built from it must hold its
// invariants, and what it writes must read back to the same files. Each field of the
// content is also read as a stored password field: one that parses is within its bounds
// and is exactly the text of what it parses to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accounts/motdepasse.h"
#include "fuzz/environnementfuzz.h"
#include "fuzz/fuzz_comptes.h"

#ifndef WIKI_FICHIER_FUZZ
#error "WIKI_FICHIER_FUZZ must name the data file fuzzed"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

namespace {

void verifierChampsMotDePasse(std::string_view contenu) {
  std::size_t debut = 0;
  while (debut <= contenu.size()) {
    std::size_t fin = contenu.find_first_of("#\n", debut);
    if (fin == std::string_view::npos) fin = contenu.size();
    const std::string_view texte = contenu.substr(debut, fin - debut);
    if (const auto champ = motdepasse::lireChamp(texte)) {
      FUZZ_VERIFIER(champ->n >= 2 && (champ->n & (champ->n - 1)) == 0 &&
                        128 * std::uint64_t{champ->r} * champ->n <= (std::uint64_t{64} << 20) &&
                        champ->p >= 1 && champ->sel.size() >= 8 && champ->hache.size() >= 8,
                    "a password field out of bounds parses");
      FUZZ_VERIFIER(motdepasse::texteChamp(*champ) == texte,
                    "a password field does not read back to its text");
    }
    debut = fin + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  verifierChampsMotDePasse(std::string_view(reinterpret_cast<const char*>(donnees), taille));
  fuzz::vider();
  fuzz::installerWikiDeBase();
  fuzz::ecrire(WIKI_FICHIER_FUZZ, std::string_view(reinterpret_cast<const char*>(donnees), taille));
  fuzz::verifierRegistreEtRelecture();
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

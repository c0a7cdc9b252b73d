// One file of the accounts, `infos_serveur`, `groupes` or `utilisateurs` (WIKI_FICHIER_FUZZ,
// given by fuzz/CMakeLists.txt for each target built from this source): any content, with
// the other files of the small wiki beside it. The registry built from it must hold its
// invariants, and what it writes must read back to the same files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/environnementfuzz.h"
#include "fuzz/fuzz_comptes.h"

#ifndef WIKI_FICHIER_FUZZ
#error "WIKI_FICHIER_FUZZ must name the data file fuzzed"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  fuzz::vider();
  fuzz::installerWikiDeBase();
  fuzz::ecrire(WIKI_FICHIER_FUZZ, std::string_view(reinterpret_cast<const char*>(donnees), taille));
  fuzz::verifierRegistreEtRelecture();
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

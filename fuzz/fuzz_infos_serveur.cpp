// The identity file: any content, with the groups and users of the small wiki beside it.
// The registry built from it must hold its invariants, and what it writes must read back
// to the same files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/environnementfuzz.h"
#include "fuzz/fuzz_comptes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  fuzz::vider();
  fuzz::installerWikiDeBase();
  fuzz::ecrire("infos_serveur", std::string_view(reinterpret_cast<const char*>(donnees), taille));
  fuzz::verifierRegistreEtRelecture();
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

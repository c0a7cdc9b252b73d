/*
 * Turns the core count read from the environment into repetition counts for load-heavy tests.
 */
#include "tests/harness/charge.h"

#include <algorithm>
#include <cstdlib>

namespace wikitest {

int coeursDeCharge() {
  const char* texte = std::getenv("WIKI_COEURS");
  if (texte == nullptr) return kCoeursDeReference;
  char* fin = nullptr;
  const long coeurs = std::strtol(texte, &fin, 10);
  if (fin == texte || *fin != '\0' || coeurs <= 0 || coeurs > 4096) return kCoeursDeReference;
  return static_cast<int>(coeurs);
}

int repetitions(int aLaReference, int minimum) {
  // With 15 reference cores, 60 rounds on 4 cores become 60 * 4 / 15 = 16; the product is computed
  // in long long so that it cannot overflow.
  const long long echelle =
      static_cast<long long>(aLaReference) * coeursDeCharge() / kCoeursDeReference;
  return static_cast<int>(std::max<long long>(minimum, std::min<long long>(echelle, aLaReference)));
}

}  // namespace wikitest

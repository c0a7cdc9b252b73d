// The identification helpers of ClientTest, apart because they need the digest.
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace wikitest {

bool ClientTest::identifier(const std::string& nom, const std::string& motDePasse) {
  return requete("00#" + nom + "#" + digest(motDePasse)) == "troot";
}

bool ClientTest::inscrire(const std::string& nom, const std::string& motDePasse) {
  return requete("01#" + nom + "#" + digest(motDePasse)) == "troot";
}

}  // namespace wikitest

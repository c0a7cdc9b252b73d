// The identification helpers of ClientTest, apart because they need the digest.
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace wikitest {

namespace {

constexpr std::string_view kIdentifie = "troot";

}  // namespace

// What is held for the account (mail, a denunciation for the administrator) is sent right
// after the reply; on a busy machine one read can bring both: what follows "troot" is then
// a notice, set aside like the others.
bool ClientTest::reponseIdentification(const std::string& reponse) {
  if (reponse == kIdentifie) return true;
  if (!reponse.starts_with(kIdentifie) || !estNotice(reponse.substr(kIdentifie.size()))) {
    return false;
  }
  notices_.push_back(reponse.substr(kIdentifie.size()));
  return true;
}

bool ClientTest::identifier(const std::string& nom, const std::string& motDePasse) {
  return reponseIdentification(requete("00#" + nom + "#" + digest(motDePasse)));
}

bool ClientTest::inscrire(const std::string& nom, const std::string& motDePasse) {
  return reponseIdentification(requete("01#" + nom + "#" + digest(motDePasse)));
}

}  // namespace wikitest

// Secrets: no password, in clear or as digest text, ever appears on the console, in a
// history file or in a reply; identification and registration are never recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::ServeurProcessus;

// Gathers three bodies of text, the replies, the history files and the console output, then
// searches each for every password in both forms.
TEST(Secrets, NoPasswordOrDigestReachesTheConsoleTheHistoriesOrTheReplies) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  // The last one is not the password of any account: it goes into a failed identification and into
  // a registration under bob's name, already taken, so that refusals are covered too.
  const std::vector<std::string> motsDePasse = {wikitest::kMotDePasseAdmin, "pw-bob", "pw-alice",
                                                "mauvais-secret"};
  std::string reponses;
  {
    ClientTest bob, alice, admin;
    ASSERT_TRUE(bob.connecter() && alice.connecter() && admin.connecter());
    reponses += bob.requete("01#bob#" + digest("pw-bob"));
    reponses += alice.requete("01#alice#" + digest("pw-alice"));
    reponses += alice.requete("00#alice#" + digest("mauvais-secret"));
    reponses += alice.requete("00#alice#" + digest("pw-alice"));
    reponses += alice.requete("01#bob#" + digest("mauvais-secret"));
    reponses += admin.requete("00#admin#" + digest(wikitest::kMotDePasseAdmin));
    for (const char* r : {"03", "17", "20", "04#ls#root", "15#mkGrp#club", "20"})
      reponses += bob.requete(r);
    reponses += alice.requete("19#rjGrp#club");
    reponses += bob.requete("21#accepter#alice");
    reponses += bob.requete("20");
    reponses += alice.requete("22#msg#bob#bonjour");
    // Alice's message reaches bob as a notice, not as the reply to a request of his, so it has to
    // be awaited separately.
    reponses += bob.attendreNotice(2s);
    reponses += alice.requete("29#bannir#bob");
    reponses += admin.requete("30");
    reponses += admin.requete("03");
  }
  // The histories are written as the connections end.
  const auto limite = std::chrono::steady_clock::now() + 5s;
  // Polls for a request bob is known to have sent, for at most 5 seconds. On timeout the test goes
  // on and the check on historiques below fails.
  while (serveur.lireFichier("Utilisateur/bob").find("21#accepter#alice") == std::string::npos &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(50ms);
  }
  // Stopped before the files and the console are read, so that neither can still grow.
  serveur.tuer();
  std::string historiques;
  for (const auto& entree : std::filesystem::directory_iterator(serveur.chemin("Utilisateur"))) {
    std::ifstream flux(entree.path(), std::ios::binary);
    historiques.append(std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>());
  }
  // Without this, missing or empty histories would make every absence check below pass for
  // nothing.
  EXPECT_NE(historiques.find("21#accepter#alice"), std::string::npos) << "histories not written";
  const std::string console = serveur.sortie() + serveur.erreurs();
  for (const std::string& secret : motsDePasse) {
    for (const std::string& forme : {secret, digest(secret)}) {
      EXPECT_EQ(console.find(forme), std::string::npos) << forme << " on the console";
      EXPECT_EQ(historiques.find(forme), std::string::npos) << forme << " in a history";
      EXPECT_EQ(reponses.find(forme), std::string::npos) << forme << " in a reply";
    }
  }
  // The codes of identification and registration, searched anywhere in the histories.
  for (const char* enregistrement : {"00#", "01#"}) {
    EXPECT_EQ(historiques.find(enregistrement), std::string::npos) << enregistrement << " recorded";
  }
}

}  // namespace

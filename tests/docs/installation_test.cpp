// The installed programs: `cmake --install` into a fresh prefix, then the installed
// server run from a fresh data directory, as the README tells an operator to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/docs/serveurinstalle.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/motsdepasse.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurInstalle;

// Follows symbolic links, as stat does, and looks only at the owner's execute bit, not at whether
// the current user may run the file. A missing path gives false.
bool estExecutable(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// A file that can't be opened gives an empty string rather than an error, so a comparison with the
// expected text fails and shows the difference.
std::string lireFichier(const std::string& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::ostringstream texte;
  texte << fichier.rdbuf();
  return texte.str();
}

bool existe(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0;
}

// Each test gets its own temporary root and a full install of its own, so nothing one test writes
// under the prefix reaches another.
class Installation : public testing::Test {
 protected:
  void SetUp() override {
    racine_ = wikitest::creerRepertoireTemporaire();
    prefixe_ = racine_ + "/prefixe";
    std::string journal;
    // A fatal failure here skips the test body, but TearDown still runs and removes the root.
    ASSERT_TRUE(wikitest::installer(prefixe_, journal)) << journal;
  }
  void TearDown() override { wikitest::supprimerArborescence(racine_); }

  std::string racine_;
  std::string prefixe_;
};

TEST_F(Installation, PutsTheProgramsTheirManualPagesAndTheDocumentsUnderThePrefix) {
  EXPECT_TRUE(estExecutable(prefixe_ + "/bin/main"));
  EXPECT_TRUE(existe(prefixe_ + "/share/man/man1/main.1"));
  EXPECT_TRUE(estExecutable(prefixe_ + "/bin/wikiclient"));
  EXPECT_TRUE(existe(prefixe_ + "/share/man/man1/wikiclient.1"));
  EXPECT_TRUE(estExecutable(prefixe_ + "/bin/wikiweb"));
  EXPECT_TRUE(existe(prefixe_ + "/share/man/man1/wikiweb.1"));
  for (const char* document :
       {"README.md", "protocol.md", "files.md", "wiki.service", "wikiweb.service"}) {
    EXPECT_TRUE(existe(prefixe_ + "/share/doc/wiki/" + document)) << document;
  }
}

TEST_F(Installation, TheInstalledServerRunsFromAFreshDataDirectoryAndAnswers) {
  // Beside the prefix and under the same root, so TearDown removes it too; by then the local
  // server object has been destroyed and its process group killed.
  const std::string donnees = racine_ + "/donnees";
  ServeurInstalle serveur(prefixe_ + "/bin/main", donnees);
  ASSERT_TRUE(serveur.demarrer(wikitest::kReponsesPremierDemarrage));
  // Connecting before the banner appears could fail merely because the server is still starting.
  ASSERT_TRUE(serveur.attendreConsole(wikitest::kBanniere, 20s)) << serveur.console();

  ClientTest client;
  ASSERT_TRUE(client.connecter());
  EXPECT_EQ(client.requete("03#who"), "Vous n'êtes pas identifié !!");
  EXPECT_TRUE(client.inscrire("bob", "motdepasse"));
  EXPECT_TRUE(client.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));

  // The four answers made the server's identity; the program was not copied there.
  const std::string secret = wikitest::digest("secret");
  // The expected text has only the admin account: bob, registered just above, is not in this file
  // while the server runs.
  EXPECT_EQ(wikitest::hachesLisibles(lireFichier(donnees + "/infos_serveur"), {secret}),
            "utilisateurs#admin#scrypt(" + secret + ")##0\nutilisateurs\nBannis\n");
  EXPECT_FALSE(existe(donnees + "/main"));
}

}  // namespace

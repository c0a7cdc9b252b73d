// A restart of the installed server: with no `main` in the data directory, the
// supervisor runs its own installed file again after the countdown, and the new server
// starts with the data kept. About 65 seconds.
#include <gtest/gtest.h>

#include "tests/docs/serveurinstalle.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurInstalle;

TEST(InstallationRedemarrage, TheInstalledServerComesBackAfterACrashWithoutMainInItsDirectory) {
  const std::string racine = wikitest::creerRepertoireTemporaire();
  std::string journal;
  ASSERT_TRUE(wikitest::installer(racine + "/prefixe", journal)) << journal;
  {
    ServeurInstalle serveur(racine + "/prefixe/bin/main", racine + "/donnees");
    ASSERT_TRUE(serveur.demarrer(wikitest::kReponsesPremierDemarrage));
    ASSERT_TRUE(serveur.attendreConsole(wikitest::kBanniere, 20s)) << serveur.console();
    {
      ClientTest bob;
      ASSERT_TRUE(bob.connecter());
      ASSERT_TRUE(bob.inscrire("bob", "motdepasse"));
      ClientTest admin;
      ASSERT_TRUE(admin.connecter());
      ASSERT_TRUE(admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
      ASSERT_TRUE(admin.envoyer("27#crash"));
      EXPECT_TRUE(admin.attendreFermeture(10s));
    }
    ASSERT_TRUE(serveur.attendreConsole("Je redémarre.", 90s)) << serveur.console();
    ASSERT_TRUE(serveur.attendreConsole(wikitest::kBanniere, 20s, 2)) << serveur.console();
    // No first-run dialogue the second time, and the registration survived the crash.
    EXPECT_EQ(serveur.console().find("Veuillez configurer"),
              serveur.console().rfind("Veuillez configurer"));
    ClientTest bob;
    ASSERT_TRUE(bob.connecter());
    EXPECT_TRUE(bob.identifier("bob", "motdepasse"));
  }
  wikitest::supprimerArborescence(racine);
}

}  // namespace

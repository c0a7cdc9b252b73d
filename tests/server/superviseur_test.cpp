// A whole supervisor cycle through the real binary: about 65 seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>

#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

// Kills the server process with SIGKILL and follows what the supervisor does next, through its
// console output and the shared memory segment. A client first identifies itself to prove that the
// server is working. The test then expects the crash message, the removal of the segment, a
// countdown in a fixed order and within a fixed time, and the restart message. Last, a new client
// identifies itself with the same administrator account on the restarted server.
TEST(Superviseur, AKilledServerIsCleanedUpCountedDownAndStartedAgain) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  {
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    ASSERT_TRUE(c.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
    // The segment exists with the listening and UDP sockets recorded.
    EXPECT_GE(::shmget(-1, 808, 0), 0);
    // Only the server process may be hit: the supervisor must outlive it to print the lines
    // awaited below.
    const pid_t pid = serveur.pidServeur();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto debut = std::chrono::steady_clock::now();
    ASSERT_TRUE(serveur.attendreSortie("Le seveur à subit un crash et doit redémarer.", 10s));
    ASSERT_TRUE(serveur.attendreSortie("Veuillez attendre 60sc...", 2s));
    // The dead server's segment is removed before the countdown.
    EXPECT_LT(::shmget(-1, 808, 0), 0);
    ASSERT_TRUE(serveur.attendreSortie("Je redémarre.", 80s));
    const auto duree = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - debut);
    // The clock starts right after the kill, so the countdown is only part of this time: 60
    // seconds alone would miss the lower bound of 64.
    EXPECT_GE(duree.count(), 64000);
    EXPECT_LE(duree.count(), 70000);
    const std::string sortie = serveur.sortie();
    const char* lignes[] = {"Le seveur à subit un crash et doit redémarer.\n",
                            "Veuillez attendre 60sc...\n",
                            "50sc...\n",
                            "40sc...\n",
                            "30sc...\n",
                            "20sc...\n",
                            "10sc...\n",
                            "9sc...\n",
                            "8sc...\n",
                            "7sc...\n",
                            "6sc...\n",
                            "5sc...\n",
                            "4sc...\n",
                            "3sc...\n",
                            "2sc...\n",
                            "1sc...\n",
                            "0sc...\n",
                            "Je redémarre.\n"};
    // Each search starts where the previous line was found, which checks the order. From the start
    // of the output, "0sc...\n" would already match inside "60sc...\n".
    std::size_t position = 0;
    for (const char* ligne : lignes) {
      position = sortie.find(ligne, position);
      ASSERT_NE(position, std::string::npos) << ligne;
    }
  }
  // A new server answers, without the first-run dialogue.
  ASSERT_TRUE(serveur.attendreSortie(wikitest::kBanniere, 20s, 2));
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  EXPECT_TRUE(c.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
}

}  // namespace

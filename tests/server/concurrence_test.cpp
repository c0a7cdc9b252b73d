// Many clients at once against the real binary (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using wikitest::ClientTest;
using wikitest::ServeurProcessus;

// A hundred threads, each with its own connection, register a distinct user, identify with the
// right password and must then be refused with a wrong one. A slot becomes 1 only if all of that
// held, so any early return leaves a 0. Once the threads are joined, the slots and the users file
// are checked.
TEST(WikiConcurrence, HundredClientsRegisterAndIdentifyAtOnce) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  std::vector<std::thread> threads;
  // Each thread writes its own int, so no lock is needed; vector<bool> would pack neighbouring
  // slots together and race.
  std::vector<int> resultats(100, 0);
  for (int i = 0; i < 100; ++i) {
    threads.emplace_back([i, &resultats] {
      ClientTest c;
      if (!c.connecter()) return;
      const std::string nom = "u" + std::to_string(i);
      if (!c.inscrire(nom, "pw")) return;
      if (!c.identifier(nom, "pw")) return;
      if (c.identifier(nom, "faux")) return;
      resultats[static_cast<std::size_t>(i)] = 1;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(resultats[static_cast<std::size_t>(i)], 1) << i;
  // Every registration reached the users file.
  const std::string utilisateurs = serveur.lireFichier("utilisateurs");
  for (int i = 0; i < 100; ++i) {
    EXPECT_NE(utilisateurs.find("#u" + std::to_string(i) + "#"), std::string::npos) << i;
  }
}

}  // namespace

// The parts of the accounts that threads share without the server lock: histories, the
// connected flag, and look-ups run side by side under a shared lock.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "tests/harness/repertoiretest.h"

namespace {

// Each test starts on a registry that holds only the administrator named by the first line of
// infos_serveur and the two top groups named by the next two lines. That file has to be written
// before the registry is built. Console output is captured during construction to keep the notes
// on the missing account files out of the test's output.
class ConcurrenceComptes : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    ecrire("infos_serveur", "utilisateurs#admin#x##0\nutilisateurs\nBannis\n");
    testing::internal::CaptureStdout();
    comptes_ = std::make_unique<HierarchieUtilisateur>();
    testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<HierarchieUtilisateur> comptes_;
};

// Four writers add 500 entries each, named by thread and index, such as 2-17, so all 2000 differ
// and each can be traced in the file.
TEST_F(ConcurrenceComptes, HistoryAppendsAndSavesWriteEachEntryOnce) {
  Utilisateur* bob = comptes_->ajouterUtilisateur("bob", nullptr, "x", "", 0);
  constexpr int kThreads = 4;
  constexpr int kEntrees = 500;
  std::atomic<bool> fin{false};
  std::vector<std::thread> ecrivains;
  for (int t = 0; t < kThreads; ++t) {
    ecrivains.emplace_back([bob, t] {
      for (int i = 0; i < kEntrees; ++i) {
        bob->ajoutHistorique(std::to_string(t) + "-" + std::to_string(i));
      }
    });
  }
  // Two savers (a disconnection and the administrator's save) and a reader.
  std::vector<std::thread> autres;
  for (int s = 0; s < 2; ++s) {
    autres.emplace_back([&] {
      while (!fin.load()) comptes_->enregistrerHistoriqueUtilisateur(bob);
    });
  }
  autres.emplace_back([&] {
    while (!fin.load()) (void)bob->getHistorique().size();
  });
  // The writers are joined before the flag is raised, so the savers keep competing with the
  // appends until the last one. The closing save then runs alone and writes whatever the savers
  // left in memory.
  for (auto& e : ecrivains) e.join();
  fin.store(true);
  for (auto& a : autres) a.join();
  ASSERT_TRUE(comptes_->enregistrerHistoriqueUtilisateur(bob));

  const std::string contenu = lire("Utilisateur/bob");
  std::multiset<std::string> entrees;
  std::size_t debut = 0;
  std::string precedente = "";
  while (debut < contenu.size()) {
    // This local fin, the end of the current line, hides the atomic flag of the same name.
    const std::size_t fin = contenu.find('\n', debut);
    ASSERT_NE(fin, std::string::npos);
    const std::string ligne = contenu.substr(debut, fin - debut);
    if (ligne == kSeparateurHistorique) {
      // Two separators in a row would mean that a save wrote its heading with no entry left for
      // it.
      EXPECT_NE(precedente, std::string(kSeparateurHistorique));  // no empty block
    } else {
      entrees.insert(ligne);
    }
    precedente = ligne;
    debut = fin + 1;
  }
  // The total alone could hide one lost entry behind one written twice; comparing it with the
  // count of distinct entries rules that out.
  EXPECT_EQ(entrees.size(), static_cast<std::size_t>(kThreads * kEntrees));
  EXPECT_EQ(std::set<std::string>(entrees.begin(), entrees.end()).size(), entrees.size());
  EXPECT_TRUE(bob->getHistorique().empty());  // everything is in the file
}

TEST_F(ConcurrenceComptes, LookUpsAndListingsRunSideBySideWhileUsersConnect) {
  Groupe* racine = comptes_->getGroupeRoot();
  std::vector<Utilisateur*> membres;
  // Members are all added before the readers start, so the lists stay fixed and only the connected
  // flags change under them.
  for (int i = 0; i < 50; ++i) {
    membres.push_back(comptes_->ajouterUtilisateur("u" + std::to_string(i), nullptr, "x", "", 0));
  }
  std::atomic<bool> fin{false};
  std::vector<std::thread> lecteurs;
  for (int t = 0; t < 3; ++t) {
    lecteurs.emplace_back([&, t] {
      int trouves = 0;
      // The body runs before the flag is tested, so a reader that starts after the 200 rounds are
      // over still makes one pass and finds its 50 users.
      do {
        for (int i = 0; i < 50; ++i) {
          if (comptes_->estUtilisateur("u" + std::to_string(i)) != nullptr) ++trouves;
        }
        (void)racine->ls().size();
        (void)racine->appartientUtilisateurParNom("u" + std::to_string(t));
      } while (!fin.load());
      EXPECT_GT(trouves, 0);
    });
  }
  // Identifications and disconnections flip the connected flags meanwhile.
  for (int tour = 0; tour < 200; ++tour) {
    for (Utilisateur* u : membres) u->setConnecte(tour % 2 == 0);
  }
  fin.store(true);
  for (auto& l : lecteurs) l.join();
}

}  // namespace

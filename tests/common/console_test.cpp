#include "common/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/repertoiretest.h"

namespace {

// Standard output sent to a file for the test's scope (each test runs in its own process).
class SortieVersFichier {
 public:
  explicit SortieVersFichier(const std::string& chemin) {
    std::fflush(stdout);
    ancienne_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~SortieVersFichier() {
    std::fflush(stdout);
    ::dup2(ancienne_, STDOUT_FILENO);
    ::close(ancienne_);
  }

 private:
  int ancienne_;
};

// Threads write numbered lines, short ones and long ones (enough pending text for the
// writing threads to write batches themselves); every line must come out whole, once,
// and in each thread's order.
void ecrireDepuisPlusieursThreads() {
  constexpr int kThreads = 8, kLignes = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int n = 0; n < kLignes; ++n) {
        const std::string corps(n % 7 == 0 ? 5000 : 20, static_cast<char>('a' + t));
        if (n % 2 == 0) {
          console::ligne("t" + std::to_string(t) + " " + std::to_string(n) + " " + corps);
        } else {
          console::ligne("t" + std::to_string(t) + " " + std::to_string(n) + " ", corps);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

void verifierLignes(const std::string& sortie, int threads, int lignes) {
  std::map<int, int> suivante;
  std::istringstream flux(sortie);
  std::string ligne;
  int total = 0;
  while (std::getline(flux, ligne)) {
    ++total;
    int t = -1, n = -1;
    char corps[8] = {};
    ASSERT_EQ(std::sscanf(ligne.c_str(), "t%d %d %1s", &t, &n, corps), 3) << ligne.substr(0, 60);
    ASSERT_EQ(n, suivante[t]) << "thread " << t;
    ++suivante[t];
    const std::string attendu(n % 7 == 0 ? 5000 : 20, static_cast<char>('a' + t));
    ASSERT_EQ(ligne.substr(ligne.size() - attendu.size()), attendu);
    ASSERT_EQ(ligne.size(),
              attendu.size() + ("t" + std::to_string(t) + " " + std::to_string(n) + " ").size());
  }
  EXPECT_EQ(total, threads * lignes);
}

class Console : public wikitest::RepertoireTest {};

TEST_F(Console, LinesOfConcurrentThreadsStayWholeAndInOrderWhenWrittenDirectly) {
  SortieVersFichier sortie("console.log");
  ecrireDepuisPlusieursThreads();
  // Written before each call returned: nothing is waiting.
  verifierLignes(lire("console.log"), 8, 3000);
}

TEST_F(Console, LinesOfConcurrentThreadsStayWholeAndInOrderWithTheWriterThread) {
  SortieVersFichier sortie("console.log");
  console::ecrireEnArrierePlan();
  ecrireDepuisPlusieursThreads();
  console::vider();
  verifierLignes(lire("console.log"), 8, 3000);
}

TEST_F(Console, TheWriterThreadWritesALineSoonWithoutBeingAsked) {
  SortieVersFichier sortie("console.log");
  console::ecrireEnArrierePlan();
  for (int essai = 0; essai < 3; ++essai) {
    const std::string ligne = "Connexion établie " + std::to_string(essai);
    console::ligne(ligne);
    std::string contenu;
    for (int attente = 0; attente < 500 && contenu.find(ligne) == std::string::npos; ++attente) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      contenu = lire("console.log");
    }
    EXPECT_NE(contenu.find(ligne + "\n"), std::string::npos) << essai;
    // The writer has gone back to sleep between the lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

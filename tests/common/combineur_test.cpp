#include "common/combineur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/verrouserveur.h"

namespace {

int finsDeLot = 0;  // written at the end of each batch, under the lock
void compterFinDeLot() { ++finsDeLot; }

// Many threads bring changes at once, some threads read under the shared lock meanwhile:
// every change runs once, alone (no reader and no other change at the same moment), a
// thread's changes in its order, and each batch ends with its hook. The threads outnumber
// the cores, so some are preempted between queueing a change and asking for the role,
// while a batch runs that change (their task must outlive every wake-up sent to it).
TEST(Combineur, EveryChangeRunsOnceAloneUnderTheExclusiveLock) {
  VerrouServeur verrou;
  Combineur combineur(verrou, &compterFinDeLot);
  constexpr int kThreads = 64, kChangements = 2000;
  std::atomic<int> dedans{0};
  std::atomic<bool> fini{false};
  long total = 0;  // guarded by verrou
  std::vector<int> dernier(kThreads, -1);
  std::atomic<bool> desordre{false};
  std::atomic<bool> chevauchement{false};

  std::vector<std::thread> lecteurs;
  for (int l = 0; l < 2; ++l) {
    lecteurs.emplace_back([&] {
      while (!fini.load()) {
        VerrouPartage lecture(verrou);
        if (dedans.load() != 0) chevauchement = true;
      }
    });
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kChangements; ++n) {
        auto changement = [&] {
          if (dedans.fetch_add(1) != 0) chevauchement = true;
          ++total;
          if (dernier[t] != n - 1) desordre = true;
          dernier[t] = n;
          dedans.fetch_sub(1);
        };
        combineur.executer(changement);
      }
    });
  }
  for (auto& th : threads) th.join();
  fini.store(true);
  for (auto& th : lecteurs) th.join();

  VerrouExclusif garde(verrou);
  EXPECT_EQ(total, long{kThreads} * kChangements);
  EXPECT_FALSE(chevauchement);
  EXPECT_FALSE(desordre);
  EXPECT_GT(finsDeLot, 0);
  EXPECT_LE(finsDeLot, kThreads * kChangements);
}

// An exception thrown by a change reaches the thread that brought it, whichever thread
// ran it, and the other changes of its batch still run.
TEST(Combineur, AChangesExceptionIsThrownInItsOwnThread) {
  VerrouServeur verrou;
  Combineur combineur(verrou, nullptr);
  constexpr int kThreads = 16, kChangements = 500;
  std::atomic<int> attrapees{0};
  std::atomic<int> faites{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kChangements; ++n) {
        const bool echoue = (t + n) % 5 == 0;
        auto changement = [&] {
          if (echoue) throw std::runtime_error("refus");
          faites.fetch_add(1);
        };
        try {
          combineur.executer(changement);
          EXPECT_FALSE(echoue);
        } catch (const std::runtime_error&) {
          EXPECT_TRUE(echoue);
          attrapees.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(attrapees.load() + faites.load(), kThreads * kChangements);
  EXPECT_EQ(attrapees.load(), kThreads * kChangements / 5);
}

}  // namespace

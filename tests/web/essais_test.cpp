// The slowing of sign-in guesses (web/sessions.h): per account and per address, doubling
// up to 30 s, not undone by another account's success, one try of an account at a time,
// and a table an attacker cannot grow without bound.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/mutex.h"
#include "web/sessions.h"

namespace {

using namespace std::chrono_literals;
using std::string;

// Failures told without the waits they call for (the try is made directly).
void echouer(Sessions& sessions, const string& nom, const string& adresse, int fois) {
  for (int i = 0; i < fois; ++i) Sessions::Essai(sessions, nom, adresse).echec();
}

TEST(EssaisDeConnexion, EachFailureOfAnAccountDoublesItsWaitUpTo30Seconds) {
  Reglages reglages;
  Sessions sessions(reglages);
  const std::vector<std::chrono::milliseconds> attendues = {
      0ms, 0ms, 0ms, 500ms, 1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 30000ms, 30000ms};
  for (std::size_t n = 0; n < attendues.size(); ++n) {
    // From a new address each time: only the account's failures count.
    EXPECT_EQ(sessions.attente("admin", "127.0.1." + std::to_string(n)), attendues[n]) << n;
    echouer(sessions, "admin", "127.0.0." + std::to_string(n), 1);
  }
  echouer(sessions, "admin", "127.0.0.99", 40);
  EXPECT_EQ(sessions.attente("admin", "127.0.2.1"), Sessions::kAttenteMax);
}

TEST(EssaisDeConnexion, AnAddressIsSlowedForEveryAccountButOneSignedIntoFromIt) {
  Reglages reglages;
  Sessions sessions(reglages);
  // alice signed into her account from the guesser's address before.
  Sessions::Essai(sessions, "alice", "127.0.0.1").reussite();
  // Guesses spread over many accounts from one address.
  for (int i = 0; i < 6; ++i) echouer(sessions, "victime" + std::to_string(i), "127.0.0.1", 1);
  EXPECT_EQ(sessions.attente("bob", "127.0.0.1"), 4000ms);
  EXPECT_EQ(sessions.attente("bob", "127.0.0.2"), 0ms);
  EXPECT_EQ(sessions.attente("alice", "127.0.0.1"), 0ms);
  // The guesser's own success (the repeated trick) undoes neither the address's failures
  // nor an account's.
  echouer(sessions, "admin", "127.0.0.1", 4);
  Sessions::Essai(sessions, "complice", "127.0.0.1").reussite();
  EXPECT_EQ(sessions.attente("admin", "127.0.0.3"), 1000ms);
  EXPECT_EQ(sessions.attente("bob", "127.0.0.1"), 30000ms);
  // The account's owner signing in from elsewhere resets the account, not the address.
  Sessions::Essai(sessions, "admin", "127.0.0.4").reussite();
  EXPECT_EQ(sessions.attente("admin", "127.0.0.3"), 0ms);
  EXPECT_EQ(sessions.attente("admin", "127.0.0.1"), 30000ms);
}

TEST(EssaisDeConnexion, TheStateStaysBoundedWhateverTheNamesAndAddresses) {
  Reglages reglages;
  Sessions sessions(reglages);
  for (int i = 0; i < 25000; ++i) {
    const string n = std::to_string(i);
    Sessions::Essai essai(sessions, "nom" + n,
                          "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                              "." + std::to_string(i % 256));
    if (i % 2) {
      essai.echec();
    } else {
      essai.reussite();
    }
  }
  EXPECT_LE(sessions.etatsRetenus(), 30000u);
}

// Parallel tries of one account, from two event loops, run one after the other; each sees
// the failures of those before it, so their waits grow as they go.
TEST(EssaisDeConnexion, ParallelTriesOfOneAccountTakeTurns) {
  Reglages reglages;
  Sessions sessions(reglages);
  std::array<asio::io_context, 2> boucles{asio::io_context(1), asio::io_context(1)};
  std::atomic<int> enCours = 0;
  std::atomic<int> auPlus = 0;
  Mutex verrou;
  std::vector<std::chrono::milliseconds> vues;
  constexpr int kEssais = 5;
  for (int i = 0; i < kEssais; ++i) {
    asio::io_context& io = boucles[static_cast<std::size_t>(i % 2)];
    auto essai = [&, i]() -> Tache<void> {
      const string adresse = "127.0.0." + std::to_string(i);
      auto tenu = co_await sessions.essayer("admin", adresse);
      const int n = ++enCours;
      for (int m = auPlus; n > m && !auPlus.compare_exchange_weak(m, n);) {
      }
      {
        const MutexLock garde(verrou);
        vues.push_back(sessions.attente("admin", "127.0.9.9"));
      }
      asio::steady_timer exchange(co_await asio::this_coro::executor, 20ms);
      co_await exchange.async_wait(kAttendre);
      --enCours;
      tenu->echec();
    };
    asio::co_spawn(io, essai(), asio::detached);
  }
  std::thread autre([&] { boucles[1].run(); });
  boucles[0].run();
  autre.join();
  EXPECT_EQ(auPlus, 1);
  EXPECT_EQ(vues, (std::vector<std::chrono::milliseconds>{0ms, 0ms, 0ms, 500ms, 1000ms}));
}

}  // namespace

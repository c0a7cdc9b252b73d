#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace wikitest {

// A scripted server on the loopback: one connection accepted and driven by `scenario` on
// a thread of its own (the connection is closed when the scenario returns, the thread
// joined when the object ends).
class ServeurScenario {
 public:
  explicit ServeurScenario(std::function<void(int)> scenario);
  ~ServeurScenario();
  ServeurScenario(const ServeurScenario&) = delete;
  ServeurScenario& operator=(const ServeurScenario&) = delete;
  int port() const { return port_; }

  // One read of at most `taille` bytes, as the server reads requests and texts;
  // "<délai>" when nothing comes within 5 s.
  static std::string lire(int fd, std::size_t taille = 1024);
  // Exactly `taille` bytes, or fewer when the peer closes or is silent for 5 s.
  static std::string lireTout(int fd, std::size_t taille);
  // Sends all of `texte`.
  static void envoyer(int fd, const std::string& texte);
  // The server's upload: the length in one read of 1024, then reads of 1000 until done.
  static std::string televersement(int fd);

 private:
  int ecoute_ = -1;
  int port_ = 0;
  std::thread fil_;
};

}  // namespace wikitest

/*
 * Plays the server's side of the protocol from a script given by the test. The constructor binds,
 * listens and reads the port before its thread blocks in accept(), so a client may connect to
 * port() at once. The destructor joins that thread before closing the listening socket, so it
 * waits until a client has connected and the scenario has returned.
 */
#include "tests/harness/serveurscenario.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace wikitest {

ServeurScenario::ServeurScenario(std::function<void(int)> scenario) {
  ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  // The port is left at 0, which lets the kernel pick a free one; getsockname() reads it back
  // below.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ecoute_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ecoute_, 1);
  socklen_t taille = sizeof a;
  ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&a), &taille);
  port_ = ntohs(a.sin_port);
  fil_ = std::thread([this, scenario] {
    const int fd = ::accept(ecoute_, nullptr, nullptr);
    scenario(fd);
    ::close(fd);
  });
}

ServeurScenario::~ServeurScenario() {
  fil_.join();
  ::close(ecoute_);
}

std::string ServeurScenario::lire(int fd, std::size_t taille) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 5000) <= 0) return "<délai>";
  std::string tampon(taille, '\0');
  const ssize_t n = ::recv(fd, tampon.data(), taille, 0);
  tampon.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return tampon;
}

std::string ServeurScenario::lireTout(int fd, std::size_t taille) {
  std::string recu;
  while (recu.size() < taille) {
    // Only the missing bytes are requested (10 wanted, 6 received: 4 more), which leaves what
    // follows in the socket for the next read.
    const std::string morceau = lire(fd, taille - recu.size());
    if (morceau.empty() || morceau == "<délai>") break;
    recu += morceau;
  }
  return recu;
}

void ServeurScenario::envoyer(int fd, const std::string& texte) {
  for (std::size_t fait = 0; fait < texte.size();) {
    const ssize_t n = ::send(fd, texte.data() + fait, texte.size() - fait, MSG_NOSIGNAL);
    if (n <= 0) return;
    fait += static_cast<std::size_t>(n);
  }
}

std::string ServeurScenario::televersement(int fd) {
  const std::string longueur = lire(fd);
  // An empty read or the "<délai>" marker converts to 0, so no text is then awaited.
  const std::size_t attendue = std::strtoul(longueur.c_str(), nullptr, 10);
  std::string texte;
  while (texte.size() < attendue) {
    const std::string morceau = lire(fd, 1000);
    if (morceau.empty() || morceau == "<délai>") break;
    texte += morceau.c_str();
  }
  return texte;
}

}  // namespace wikitest

/*
 * Speaks the protocol over one loopback TCP socket, taking whatever one recv returns as one
 * message. Reading rests on recevoir(): suivant() turns its timeout and closure into marker
 * strings, and requete() loops over suivant(), queueing notices in notices_ until a reply comes.
 * connecter() has to succeed first; without a descriptor, sends fail and reads report closure at
 * once.
 */
#include "tests/harness/clienttest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "protocol/protocole.h"

namespace wikitest {

ClientTest::~ClientTest() { fermer(); }

bool ClientTest::connecter(int port, std::chrono::milliseconds delai) {
  fermer();
  const auto limite = std::chrono::steady_clock::now() + delai;
  do {
    // Each attempt takes a new socket, since POSIX leaves a socket's state unspecified after a
    // failed connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < limite);
  return false;
}

void ClientTest::fermer() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int ClientTest::portLocal() const {
  sockaddr_in adresse{};
  socklen_t taille = sizeof adresse;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&adresse), &taille);
  return ntohs(adresse.sin_port);
}

bool ClientTest::envoyer(std::string_view texte) {
  if (fd_ < 0) return false;
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
  // the test process; a partial send counts as failure too.
  return ::send(fd_, texte.data(), texte.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(texte.size());
}

std::optional<std::string> ClientTest::recevoir(std::chrono::milliseconds delai) {
  if (fd_ < 0) return std::string();
  pollfd p{fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, static_cast<int>(delai.count()));
  if (r <= 0) return std::nullopt;
  char tampon[65536];
  const ssize_t n = ::recv(fd_, tampon, sizeof tampon, 0);
  // A receive error, such as a reset, reads as closure just like an orderly end.
  if (n <= 0) return std::string();
  return std::string(tampon, static_cast<std::size_t>(n));
}

bool ClientTest::estNotice(const std::string& message) {
  return message.starts_with("98#") || message.starts_with("99#");
}

std::string ClientTest::suivant(std::chrono::milliseconds delai) {
  const auto recu = recevoir(delai);
  if (!recu) return "<délai>";
  if (recu->empty()) return "<fermé>";
  return *recu;
}

std::string ClientTest::requeteBrute(std::string_view texte, std::chrono::milliseconds delai) {
  envoyer(texte);
  return suivant(delai);
}

std::string ClientTest::requete(std::string_view texte, std::chrono::milliseconds delai) {
  envoyer(texte);
  // One deadline covers the whole loop, so a run of notices cannot stretch the wait: after 4 s of
  // notices, a 15 s request has 11 s left.
  const auto limite = std::chrono::steady_clock::now() + delai;
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) return "<délai>";
    std::string message = suivant(reste);
    if (!estNotice(message)) return message;
    notices_.push_back(std::move(message));
  }
}

std::string ClientTest::attendreNotice(std::chrono::milliseconds delai) {
  if (!notices_.empty()) {
    std::string n = notices_.front();
    notices_.pop_front();
    return n;
  }
  return suivant(delai);
}

bool ClientTest::televerser(const std::string& texte) {
  if (!envoyer(protocole::messageLongueur(texte.size()))) return false;
  std::this_thread::sleep_for(50ms);
  return texte.empty() || envoyer(texte);
}

bool ClientTest::rienNArrive(std::chrono::milliseconds delai) {
  // Closure fails this check too: recevoir() then returns an empty string, which is a value,
  // whereas a timeout gives nullopt.
  return !recevoir(delai).has_value();
}

bool ClientTest::attendreFermeture(std::chrono::milliseconds delai) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  while (std::chrono::steady_clock::now() < limite) {
    const auto recu = recevoir(100ms);
    // Data that arrives before the closure is read and dropped, and the loop goes on.
    if (recu && recu->empty()) return true;
  }
  return false;
}

}  // namespace wikitest

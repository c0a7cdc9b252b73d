/*
 * Collects server announcements for a fixed time on one UDP socket. After the bind, a loop waits
 * for a datagram with the time that is left, compares its bytes with the announcement and reports
 * the sender's address if it is new. The callback runs inside that loop, so the time it takes
 * counts against the duration.
 */
#include "client/decouverte.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string_view>

#include "common/console.h"

namespace {
constexpr std::string_view kAnnonce = "Salut !!";
}

bool Decouverte::ecouter(int port, std::chrono::milliseconds duree,
                         const std::function<void(const std::string&)>& surServeur) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    console::erreurSysteme("socket udp");
    return false;
  }
  const int un = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &un, sizeof un);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &un, sizeof un);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  // Bound to every local interface, since an announcement may come in on any of them.
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    console::erreurSysteme("bind udp");
    ::close(fd);
    return false;
  }
  std::set<std::string> entendus;
  const auto limite = std::chrono::steady_clock::now() + duree;
  for (;;) {
    // Recomputed on each turn against a fixed deadline, so unrelated datagrams cannot prolong the
    // listening. Less than a millisecond left rounds to 0 and ends it.
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) break;
    pollfd attente{fd, POLLIN, 0};
    if (::poll(&attente, 1, static_cast<int>(reste.count())) <= 0) continue;
    char tampon[512];
    sockaddr_in source{};
    socklen_t taille = sizeof source;
    const ssize_t n =
        ::recvfrom(fd, tampon, sizeof tampon, 0, reinterpret_cast<sockaddr*>(&source), &taille);
    // The comparison is exact: a longer datagram that merely starts with the announcement is
    // ignored.
    if (n <= 0 || std::string_view(tampon, static_cast<std::size_t>(n)) != kAnnonce) continue;
    char texte[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &source.sin_addr, texte, sizeof texte);
    // Addresses are compared without their port, so two servers on one machine count once.
    if (entendus.insert(texte).second) surServeur(texte);
  }
  ::close(fd);
  return true;
}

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
constexpr std::string_view kSonde = "Qui est là ?";

// A socket of an ephemeral port that sends the probe to every server of `diffusion` and
// receives their answers, sent to it alone; -1 when it cannot be made or the address
// cannot be reached (no route to it: the announces are still heard, so this says nothing).
int sonder(int port, const std::string& diffusion) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, diffusion.c_str(), &destination.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int un = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &un, sizeof un);
  if (::sendto(fd, kSonde.data(), kSonde.size(), 0, reinterpret_cast<sockaddr*>(&destination),
               sizeof destination) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

bool Decouverte::ecouter(int port, const std::string& diffusion, std::chrono::milliseconds duree,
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
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    console::erreurSysteme("bind udp");
    ::close(fd);
    return false;
  }
  const int sonde = sonder(port, diffusion);
  std::set<std::string> entendus;
  const auto limite = std::chrono::steady_clock::now() + duree;
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) break;
    pollfd attente[2] = {{fd, POLLIN, 0}, {sonde, POLLIN, 0}};
    if (::poll(attente, sonde < 0 ? 1 : 2, static_cast<int>(reste.count())) <= 0) continue;
    for (const pollfd& prete : attente) {
      if ((prete.revents & POLLIN) == 0) continue;
      char tampon[512];
      sockaddr_in source{};
      socklen_t taille = sizeof source;
      const ssize_t n = ::recvfrom(prete.fd, tampon, sizeof tampon, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&source), &taille);
      if (n <= 0 || std::string_view(tampon, static_cast<std::size_t>(n)) != kAnnonce) continue;
      char texte[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &source.sin_addr, texte, sizeof texte);
      if (entendus.insert(texte).second) surServeur(texte);
    }
  }
  if (sonde >= 0) ::close(sonde);
  ::close(fd);
  return true;
}

/*
 * Sends one fixed text over UDP through two independent sockets: one broadcasts it on request, the
 * other returns it to whoever sends the exact probe. The replies run on a background thread that
 * sleeps in poll until a datagram or the stop eventfd wakes it. That thread starts only once its
 * descriptors are set, and they are closed only after it is joined.
 */
#include "server/annonce.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "common/console.h"

// The text is kept as a view, so its characters must outlive this object.
Annonce::Annonce(int port, std::string adresseDiffusion, std::string_view texte)
    : port_(port), adresseDiffusion_(std::move(adresseDiffusion)), texte_(texte) {
  diffusion_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (diffusion_ < 0) {
    console::erreurSysteme("Erreur lors de la création de la socket UDP\n");
    return;
  }
  // Without SO_BROADCAST, Linux refuses a send to a broadcast address with EACCES.
  const int oui = 1;
  ::setsockopt(diffusion_, SOL_SOCKET, SO_BROADCAST, &oui, sizeof oui);
}

void Annonce::diffuser() const {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(static_cast<std::uint16_t>(port_));
  ::inet_pton(AF_INET, adresseDiffusion_.c_str(), &destination.sin_addr);
  if (::sendto(diffusion_, texte_.data(), texte_.size(), 0,
               reinterpret_cast<sockaddr*>(&destination), sizeof destination) < 0) {
    console::erreurSysteme("sendTo udp");
  }
}

void Annonce::fermer() {
  if (diffusion_ >= 0) ::close(diffusion_);
  diffusion_ = -1;
}

bool Annonce::repondreAuxSondes() {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (socket_ < 0) {
    console::erreurSysteme("socket udp");
    return false;
  }
  // Clients on this machine listen on the same port for the announces.
  const int oui = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<std::uint16_t>(port_));
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  arret_ = ::eventfd(0, EFD_CLOEXEC);
  if (arret_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    console::erreurSysteme("bind udp");
    ::close(socket_);
    // The eventfd stays open here; the destructor closes it, and skips the join since no thread
    // started.
    socket_ = -1;
    return false;
  }
  thread_ = std::thread([this] { repondre(); });
  return true;
}

void Annonce::repondre() const {
  for (;;) {
    pollfd attente[2] = {{socket_, POLLIN, 0}, {arret_, POLLIN, 0}};
    if (::poll(attente, 2, -1) < 0) continue;
    // Tested before reading, so pending datagrams cannot delay the stop.
    if ((attente[1].revents & POLLIN) != 0) return;
    // A longer datagram is cut to 64 bytes, still more than the 13 of the UTF-8 probe, so it never
    // matches.
    char tampon[64];
    sockaddr_in source{};
    socklen_t taille = sizeof source;
    // Poll may report a datagram the kernel then drops; a blocking read would miss the stop.
    const ssize_t n = ::recvfrom(socket_, tampon, sizeof tampon, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&source), &taille);
    // Announces of this and other servers arrive here too: only a probe is answered.
    if (n <= 0 || std::string_view(tampon, static_cast<std::size_t>(n)) != kSonde) continue;
    ::sendto(socket_, texte_.data(), texte_.size(), 0, reinterpret_cast<sockaddr*>(&source),
             taille);
  }
}

Annonce::~Annonce() {
  if (thread_.joinable()) {
    const std::uint64_t un = 1;
    if (::write(arret_, &un, sizeof un) < 0) console::erreurSysteme("eventfd");
    thread_.join();
  }
  if (socket_ >= 0) ::close(socket_);
  if (arret_ >= 0) ::close(arret_);
  fermer();
}

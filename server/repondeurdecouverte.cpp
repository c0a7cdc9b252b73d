/*
 * Answers discovery probes over UDP from one background thread that sleeps in poll on two
 * descriptors, the socket and an eventfd. Starting opens both before the thread exists, and the
 * destructor writes the eventfd, joins the thread and only then closes them, so the loop reads the
 * two fields without a lock.
 */
#include "server/repondeurdecouverte.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "common/console.h"

// The thread keeps the view, not a copy of the text, so the characters behind `annonce` must
// outlive this object.
bool RepondeurDecouverte::demarrer(int port, std::string_view annonce) {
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
  adresse.sin_port = htons(static_cast<std::uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_ANY);
  arret_ = ::eventfd(0, EFD_CLOEXEC);
  if (arret_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    console::erreurSysteme("bind udp");
    ::close(socket_);
    // Back to -1 so that the destructor does not close the socket a second time; the eventfd is
    // left for it to close.
    socket_ = -1;
    return false;
  }
  thread_ = std::thread([this, annonce] { repondre(annonce); });
  return true;
}

void RepondeurDecouverte::repondre(std::string_view annonce) const {
  for (;;) {
    pollfd attente[2] = {{socket_, POLLIN, 0}, {arret_, POLLIN, 0}};
    if (::poll(attente, 2, -1) < 0) continue;
    // The eventfd is never read, so it stays readable: a stop written before the thread reaches
    // poll is still seen.
    if ((attente[1].revents & POLLIN) != 0) return;
    // Longer than the probe, so a datagram cut to 64 bytes can never compare equal to it.
    char tampon[64];
    sockaddr_in source{};
    socklen_t taille = sizeof source;
    const ssize_t n = ::recvfrom(socket_, tampon, sizeof tampon, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&source), &taille);
    // Announces of this and other servers arrive here too: only a probe is answered.
    if (n <= 0 || std::string_view(tampon, static_cast<std::size_t>(n)) != kSonde) continue;
    ::sendto(socket_, annonce.data(), annonce.size(), 0, reinterpret_cast<sockaddr*>(&source),
             taille);
  }
}

RepondeurDecouverte::~RepondeurDecouverte() {
  if (thread_.joinable()) {
    const std::uint64_t un = 1;
    if (::write(arret_, &un, sizeof un) < 0) console::erreurSysteme("eventfd");
    thread_.join();
  }
  if (socket_ >= 0) ::close(socket_);
  if (arret_ >= 0) ::close(arret_);
}

#include "network/tcpserveur.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/console.h"

namespace {

constexpr std::string_view kTraceEnvoi = "TCPServeur Envoyer() : ";
constexpr int kFileAttente = 100;

// Keepalive: a peer that vanished without closing frees its slot within about 2 minutes.
// A send never blocks more than 30 seconds on a client that does not read.
void configurerSocketClient(int fd) {
  const timeval attenteEnvoi{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &attenteEnvoi, sizeof attenteEnvoi);
  // After 60 idle seconds, 6 probes 10 seconds apart go unanswered before the connection is
  // dropped: 60 + 6 * 10 = 120 seconds.
  const int oui = 1, inactivite = 60, intervalle = 10, essais = 6;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &oui, sizeof oui);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &inactivite, sizeof inactivite);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalle, sizeof intervalle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &essais, sizeof essais);
}

}  // namespace

void envoyerTrace(int fd, std::string_view texte, bool tracer) {
  if (tracer) console::ligne(kTraceEnvoi, texte);
  if (::send(fd, texte.data(), texte.size(), MSG_NOSIGNAL) < 0)
    console::erreurSysteme("send error");
}

TCPserveur::TCPserveur(int port, int places)
    : places_(places),
      sockets_(static_cast<std::size_t>(places)),
      ports_(static_cast<std::size_t>(places)),
      adresses_(static_cast<std::size_t>(places)),
      port_(port) {
  for (auto& s : sockets_) s.store(0, std::memory_order_relaxed);
}

TCPserveur::~TCPserveur() { fermerEcoute(); }

void TCPserveur::fermerEcoute() {
  // The exchange leaves -1 behind, so an explicit call followed by the destructor closes the
  // descriptor once.
  const int fd = socketEcoute_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

int TCPserveur::Exec() {
  if (InitialisationSocket() != 0) return 1;
  AttenteConnexion();
  return 0;
}

int TCPserveur::InitialisationSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    console::erreurSysteme("socket error");
    return 1;
  }
  adresseServeur_ = {};
  adresseServeur_.sin_family = AF_INET;
  adresseServeur_.sin_addr.s_addr = htonl(INADDR_ANY);
  adresseServeur_.sin_port = htons(static_cast<uint16_t>(port_));
  // A restart binds at once while the connections of the process before linger in
  // TIME_WAIT; a port that another program listens on still refuses the bind.
  const int oui = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresseServeur_), sizeof adresseServeur_) != 0) {
    console::erreurSysteme("bind error");
    ::close(fd);
    return 1;
  }
  // Room for every slot's connection arriving at once, within the kernel's own bound.
  if (::listen(fd, std::clamp(places_, kFileAttente, SOMAXCONN)) != 0) {
    console::erreurSysteme("listen error");
    ::close(fd);
    return 1;
  }
  socketEcoute_.store(fd);
  return 0;
}

int TCPserveur::trouverUnePlace() const {
  for (int i = 0; i < places_; ++i) {
    if (sockets_[i].load(std::memory_order_acquire) == 0) return i;
  }
  return -1;
}

void TCPserveur::refuserConnexion(int fd) {
  envoyerTrace(fd, kServeurComplet, getTraceEnvois());
  ::close(fd);
}

void TCPserveur::AttenteConnexion() {
  while (!arrete_.load()) {
    socklen_t taille = sizeof adresseClient_;
    const int fd = ::accept4(socketEcoute_.load(), reinterpret_cast<sockaddr*>(&adresseClient_),
                             &taille, SOCK_CLOEXEC);
    if (fd < 0) {
      // A shutdown by arreter also makes accept fail; the flag tells that case from a real error.
      if (arrete_.load()) break;
      // EMFILE, ECONNABORTED and the like: report and go on; back off a little when out
      // of descriptors so the loop does not spin.
      console::erreurSysteme("accept error");
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        ::usleep(10000);
      continue;
    }
    // The address and port are kept in locals because the slot may already be freed, its entries
    // no longer this client's, when the line below is printed.
    char texte[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &adresseClient_.sin_addr, texte, sizeof texte);
    const int port = ntohs(adresseClient_.sin_port);
    if (placerConnexion(fd, texte, port) >= 0) {
      console::ligne("Connexion établie. Port du client : " + std::to_string(port) +
                     " ip : " + texte);
    }
  }
}

int TCPserveur::placerConnexion(int fd, const std::string& adresse, int port) {
  // The search reserves nothing: the slot still reads 0 until the store below, so two threads
  // placing connections at once could pick the same one. Calls must come from one thread at a
  // time.
  const int slot = trouverUnePlace();
  if (slot < 0) {
    refuserConnexion(fd);
    return -1;
  }
  configurerSocketClient(fd);
  ports_[slot] = port;
  adresses_[slot] = adresse;
  // The socket goes in before onConnect, since a thread started there looks it up by slot.
  sockets_[slot].store(fd, std::memory_order_release);
  onConnect(slot);
  return slot;
}

void TCPserveur::Envoyer(int slot) {
  for (;;) {
    console::texte("> ");
    char tampon[2000];
    std::memset(tampon, 0, sizeof tampon);
    tampon[0] = '0';
    // One call takes at most 1999 characters plus the final zero, so a longer line leaves as
    // several blocks. End of input ends the loop.
    if (std::fgets(tampon, 2000, stdin) == nullptr) return;
    if (::send(getSocket(slot), tampon, sizeof tampon, MSG_NOSIGNAL) < 0) {
      console::erreurSysteme("send error");
    }
  }
}

// The length is found by searching for the first zero byte, so a text that contains zeros must use
// the string_view overload.
void TCPserveur::Envoyer(int slot, const char* texte) { Envoyer(slot, std::string_view(texte)); }

void TCPserveur::Envoyer(int slot, std::string_view texte) {
  envoyerTrace(getSocket(slot), texte, getTraceEnvois());
}

void TCPserveur::Recevoir(int slot) {
  char tampon[kTailleRequete];
  if (::recv(getSocket(slot), tampon, sizeof tampon, 0) < 0) console::erreurSysteme("recv error");
}

void TCPserveur::libererPlace(int slot) {
  const int fd = sockets_[slot].load(std::memory_order_acquire);
  if (fd > 0) ::close(fd);
  const MutexLock garde(verrouPlaces_);
  sockets_[slot].store(0, std::memory_order_release);
  placeLiberee_.signalAll();
}

void TCPserveur::arreter() {
  // The flag is set before the shutdown, so the accept loop finds it true when accept fails. The
  // descriptor stays open because the loop may still be using its number.
  arrete_.store(true);
  const int fd = socketEcoute_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TCPserveur::attendreToutesPlacesLibres() {
  const MutexLock garde(verrouPlaces_);
  const auto toutesLibres = [this] {
    for (const auto& s : sockets_) {
      if (s.load() != 0) return false;
    }
    return true;
  };
  while (!toutesLibres()) placeLiberee_.wait(verrouPlaces_);
}

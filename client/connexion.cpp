#include "client/connexion.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Horloge = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting for ever.
int millisecondesRestantes(Horloge::time_point limite) {
  const auto reste =
      std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
  return reste < 0 ? 0 : static_cast<int>(reste);
}

}  // namespace

Connexion::~Connexion() { fermer(); }

bool Connexion::ouvrir(const std::string& hote, int port, std::string* erreur) {
  fermer();
  addrinfo indications{};
  indications.ai_family = AF_INET;
  indications.ai_socktype = SOCK_STREAM;
  addrinfo* adresses = nullptr;
  const std::string service = std::to_string(port);
  const int resultat = ::getaddrinfo(hote.c_str(), service.c_str(), &indications, &adresses);
  if (resultat != 0) {
    *erreur = "Adresse inconnue : " + hote + " (" + ::gai_strerror(resultat) + ").";
    return false;
  }
  int numero = 0;
  for (addrinfo* a = adresses; a != nullptr && fd_ < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      numero = errno;
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      fd_ = fd;
    } else {
      numero = errno;
      ::close(fd);
    }
  }
  ::freeaddrinfo(adresses);
  if (fd_ < 0) {
    *erreur = "Impossible de se connecter à " + hote + ":" + service + " (" +
              std::strerror(numero) + ").";
    return false;
  }
  // Requests are small and each one waits for its reply: send them at once.
  const int un = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
  fermeeParLeServeur_ = false;
  hote_ = hote;
  port_ = port;
  return true;
}

bool Connexion::rouvrir(std::string* erreur) {
  if (hote_.empty()) {
    *erreur = "Aucune connexion à rétablir.";
    return false;
  }
  const std::string hote = hote_;
  return ouvrir(hote, port_, erreur);
}

void Connexion::fermer() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lectures_.clear();
  messages_.clear();
}

bool Connexion::envoyer(std::string_view texte) {
  if (fd_ < 0) return false;
  while (!texte.empty()) {
    // send may take only part of the text, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE, which by default ends the program.
    const ssize_t n = ::send(fd_, texte.data(), texte.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    texte.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Connexion::Attente Connexion::lire(std::chrono::milliseconds delai) {
  if (fd_ < 0 || fermeeParLeServeur_) return Attente::kFermee;
  pollfd attente{fd_, POLLIN, 0};
  int pret;
  do {
    pret = ::poll(&attente, 1, static_cast<int>(delai.count()));
  } while (pret < 0 && errno == EINTR);
  if (pret == 0) return Attente::kDelai;
  char tampon[65536];
  ssize_t n;
  do {
    n = ::recv(fd_, tampon, sizeof tampon, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // An end of stream and a read error are treated alike. The flag makes later calls to lire
    // return at once, until ouvrir clears it.
    fermeeParLeServeur_ = true;
    return Attente::kFermee;
  }
  lectures_.emplace_back(tampon, static_cast<std::size_t>(n));
  return Attente::kRecu;
}

// Drains the socket without waiting. Running out of data is the normal end, so kDelai is reported
// as kRecu, even when nothing came.
Connexion::Attente Connexion::lireDisponible() {
  Attente etat;
  while ((etat = lire(std::chrono::milliseconds(0))) == Attente::kRecu) {
  }
  return etat == Attente::kFermee ? Attente::kFermee : Attente::kRecu;
}

Connexion::Attente Connexion::prochainMessage(Message* message, std::chrono::milliseconds delai) {
  const auto limite = Horloge::now() + delai;
  while (messages_.empty()) {
    if (lectures_.empty()) {
      const Attente etat = lire(std::chrono::milliseconds(millisecondesRestantes(limite)));
      if (etat != Attente::kRecu) return etat;
    }
    // A block may yield several messages or none; with none, the loop goes on waiting within the
    // same deadline.
    for (Message& m : decoupeur_.decouper(lectures_.front())) messages_.push_back(std::move(m));
    lectures_.pop_front();
  }
  *message = std::move(messages_.front());
  messages_.pop_front();
  return Attente::kRecu;
}

Connexion::Attente Connexion::octets(std::size_t nombre, std::string* sortie,
                                     std::chrono::milliseconds delai) {
  const auto limite = Horloge::now() + delai;
  sortie->clear();
  while (sortie->size() < nombre) {
    if (lectures_.empty()) {
      const Attente etat = lire(std::chrono::milliseconds(millisecondesRestantes(limite)));
      if (etat != Attente::kRecu) return etat;
    }
    std::string& lecture = lectures_.front();
    // Takes no more than is still wanted: for 10 bytes from blocks of 6 and 8, it takes 6, then 4,
    // and leaves 4 for the next reader.
    const std::size_t pris = std::min(nombre - sortie->size(), lecture.size());
    sortie->append(lecture, 0, pris);
    if (pris == lecture.size()) {
      lectures_.pop_front();
    } else {
      lecture.erase(0, pris);
    }
  }
  return Attente::kRecu;
}

// The message goes to the front and is the next one prochainMessage returns, so several must be
// put back last first.
void Connexion::remettre(Message message) { messages_.push_front(std::move(message)); }

// The reference server: the same shape as the wiki server with no work in it. One thread
// per connection, one blocking read of up to 1024 bytes per request, one send of a short
// reply. It is the limit that the protocol's shape allows on the machine at hand.
//
// It speaks just enough of the protocol for the load generator to run every mix against
// it: identification and registration answer "troot" and remember the connection under
// the name; "24" runs the three-message reading exchange with a 1 KiB text; "22" relays
// the text to the named connection as a user message; everything else answers "ok".
// With a size given, "03" answers that many bytes instead: the same load with a reply as
// long as the wiki's list of 100 users, to tell the cost of the reply's size from ours.
//
// Usage: bench_reference [port [size of the reply to 03]]   (default 12242). Runs until
// killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>

#include "common/mutex.h"

namespace {

constexpr int kTailleRequete = 1024;
constexpr std::size_t kTailleArticle = 1024;

// Connections by the name they identified with (the relay of "22").
Mutex verrouNoms;
std::unordered_map<std::string, int> connexionsParNom GUARDED_BY(verrouNoms);

void envoyer(int fd, const std::string& texte) {
  if (::send(fd, texte.data(), texte.size(), MSG_NOSIGNAL) < 0) std::perror("send");
}

// The field `rang` (from 0) of a request cut at "#" from position `debut`.
std::string champ(const char* requete, std::size_t debut, int rang) {
  const std::size_t longueur = std::strlen(requete);
  std::size_t p = debut;
  for (int i = 0; i < rang && p <= longueur; ++i) {
    while (p < longueur && requete[p] != '#') ++p;
    ++p;
  }
  if (p > longueur) return {};
  std::size_t q = p;
  while (q < longueur && requete[q] != '#') ++q;
  return std::string(requete + p, q - p);
}

// The reply to "03" (the list of users), "ok" unless a size was given.
std::string reponseListe = "ok";

void servir(int fd) {
  const std::string article(kTailleArticle, 'x');
  std::string nom;
  char tampon[kTailleRequete + 1];
  for (;;) {
    const ssize_t lu = ::recv(fd, tampon, kTailleRequete, 0);
    if (lu <= 0) break;
    tampon[lu] = '\0';
    if (lu >= 2 && (std::strncmp(tampon, "00", 2) == 0 || std::strncmp(tampon, "01", 2) == 0)) {
      nom = champ(tampon, 3, 0);
      {
        const MutexLock garde(verrouNoms);
        connexionsParNom[nom] = fd;
      }
      envoyer(fd, "troot");
    } else if (lu >= 2 && std::strncmp(tampon, "24", 2) == 0) {
      envoyer(fd, std::to_string(article.size()));
      if (::recv(fd, tampon, kTailleRequete, 0) <= 0) break;
      envoyer(fd, article);
    } else if (lu >= 2 && std::strncmp(tampon, "22", 2) == 0) {
      const std::string destinataire = champ(tampon, 8, 0);
      int fdDestinataire = -1;
      {
        const MutexLock garde(verrouNoms);
        const auto trouve = connexionsParNom.find(destinataire);
        if (trouve != connexionsParNom.end()) fdDestinataire = trouve->second;
      }
      if (fdDestinataire >= 0) {
        envoyer(fdDestinataire,
                "98#[" + nom + "|conversation] " + nom + " : " + champ(tampon, 8, 1));
      }
      envoyer(fd, "Message bien envoyé.");
    } else if (lu >= 2 && std::strncmp(tampon, "03", 2) == 0) {
      envoyer(fd, reponseListe);
    } else {
      envoyer(fd, "ok");
    }
  }
  {
    const MutexLock garde(verrouNoms);
    const auto trouve = connexionsParNom.find(nom);
    if (trouve != connexionsParNom.end() && trouve->second == fd) connexionsParNom.erase(trouve);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const int port = argc > 1 ? std::atoi(argv[1]) : 12242;
  if (argc > 2) reponseListe.assign(static_cast<std::size_t>(std::atoi(argv[2])), 'x');
  const int ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int oui = 1;
  ::setsockopt(ecoute, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      ::listen(ecoute, SOMAXCONN) != 0) {
    std::perror("bind/listen");
    return 1;
  }
  std::printf("reference server on port %d\n", port);
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept4(ecoute, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(servir, fd).detach();
  }
}

// Arbitrary requests, several in a row on one connection, through the real connection
// loop of an in-process server over a socket pair, on the small wiki of
// installerWikiDeBase.
//
// Input: the first byte chooses who speaks (bob the group owner, alice a member, carol,
// dan the banned user, the administrator, or nobody identified); the rest is cut into
// requests at each byte 0x1E. Each request is sent once the server has read the one
// before, so one request is one read as over a quiet TCP connection; at the end the
// client closes its side and the server's disconnect runs. A fresh server on fresh files
// serves each input.
#include <linux/sockios.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/environnementfuzz.h"
#include "server/wiki.h"
#include "tests/harness/wikitest.h"

namespace {

constexpr char kSeparateur = '\x1e';

// Waits until the peer has read every byte sent on `fd` (or the connection ended).
void attendreLecture(int fd, const std::atomic<bool>& ferme) {
  for (;;) {
    int enAttente = 0;
    if (::ioctl(fd, SIOCOUTQ, &enAttente) != 0 || enAttente == 0 || ferme.load()) return;
    ::sched_yield();
  }
}

void envoyer(int fd, std::string_view requete, const std::atomic<bool>& ferme) {
  if (requete.empty() || ferme.load()) return;
  if (::send(fd, requete.data(), requete.size(), MSG_NOSIGNAL) < 0) return;
  attendreLecture(fd, ferme);
}

std::string identification(unsigned char choix) {
  static const char* const kNoms[] = {"bob", "alice", "carol", "dan"};
  switch (choix % 6) {
    case 4:
      return "00#admin#" + fuzz::digest("secret");
    case 5:
      return {};
    default: {
      const std::string nom = kNoms[choix % 6];
      return "00#" + nom + "#" + fuzz::digest("pw-" + nom);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  if (taille == 0) return 0;
  fuzz::vider();
  fuzz::installerWikiDeBase();
  {
    // crash and reboot do nothing here; the administrator's digest is easy to learn for a
    // fuzzer that follows comparisons.
    wikitest::WikiTest wiki;
    int paire[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0) fuzz::echec("socketpair");
    const int client = paire[0];
    FUZZ_VERIFIER(wiki.brancher(paire[1], "127.0.0.1", 40000) >= 0, "no free slot");
    std::atomic<bool> ferme{false};
    // Replies and notices are read as they come, so the server never waits on a full
    // socket.
    std::thread lecteur([client, &ferme] {
      char tampon[8192];
      while (::recv(client, tampon, sizeof tampon, 0) > 0) {
      }
      ferme.store(true);
    });
    envoyer(client, identification(donnees[0]), ferme);
    const std::string_view reste(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    std::size_t debut = 0;
    while (debut <= reste.size()) {
      const std::size_t fin = reste.find(kSeparateur, debut);
      const std::size_t n = (fin == std::string_view::npos ? reste.size() : fin) - debut;
      envoyer(client, reste.substr(debut, n), ferme);
      if (fin == std::string_view::npos) break;
      debut = fin + 1;
    }
    ::shutdown(client, SHUT_WR);
    lecteur.join();
    ::close(client);
    wiki.attendreToutesPlacesLibres();
  }
  fuzz::supprimerFileMessages();
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

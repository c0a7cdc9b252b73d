// The followers' side of bench/suivis.sh.
//
// Usage: bench_suivis --mix=suiveurs --debut=100 --nombre=1000 --connectes=500
//                     [--suivre=root#ecriture] --duree=10 [--port=12241]
//   accounts uNNNNN from --debut: each identifies and, with --suivre, follows the node
//   (PATH#NAME); the first --connectes stay connected and read everything that comes
//   (one epoll thread), the others leave. "pret" once all are in; at the end, the notices
//   read.
//        bench_suivis --mix=identification --compte=u00001 --base=DIR/wiki.db --fois=20
//   identifies the account --fois times on fresh connections, its delivered notices made
//   waiting again before each (its row of suivis_vus deleted in wiki.db); the median time
//   to the identification's reply, and to the last notice that follows it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/boucle.h"
#include "protocol/protocole.h"

namespace {

using boucle::nanosecondes;

// Both modes fill one set of options, and a value that stays unset keeps the default written here.
// debut, nombre, connectes, suivre and duree are read by suiveurs, while compte, base and fois are
// read by identification; mix chooses between the two and has no default.
struct Options {
  std::string mix;
  int port = 12241;
  int debut = 100;
  int nombre = 1000;
  int connectes = 500;
  std::string suivre;
  double duree = 10;
  std::string compte = "u00001";
  std::string base;
  int fois = 20;
};

// Pads to at least five digits, so 100 gives "u00100", the form of the default account "u00001".
std::string nomCompte(int i) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "u%05d", i);
  return texte;
}

// Returns a blocking connection to the loopback address, which the caller must close, or -1 with
// nothing left open.
int connecter(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(fd);
    return -1;
  }
  // Bounds each later recv to 5 seconds, so a reply that never comes ends echanger with false
  // instead of hanging the run.
  timeval delai{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  return fd;
}

// One request, then reads until `attendu` is in what came (notices may come before).
bool echanger(int fd, const std::string& requete, const std::string& attendu, std::string* recu) {
  if (::send(fd, requete.data(), requete.size(), MSG_NOSIGNAL) < 0) return false;
  // Emptied first, so that text from an earlier exchange cannot satisfy this one.
  recu->clear();
  char tampon[4096];
  // The search covers all the text gathered so far, so a reply split over two reads is still
  // found. Whatever arrived around it stays in recu for the caller to count.
  while (recu->find(attendu) == std::string::npos) {
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
    if (n <= 0) return false;
    recu->append(tampon, static_cast<std::size_t>(n));
  }
  return true;
}

std::size_t compter(const std::string& texte, const std::string& motif) {
  std::size_t n = 0;
  for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
  return n;
}

// Signs the accounts in one after another, then listens on those kept. The first failure ends the
// run before "pret" is printed.
int suiveurs(const Options& o) {
  const std::string cle = protocole::texteDigest("mdp");
  std::vector<int> restent;
  std::string recu;
  for (int i = o.debut; i < o.debut + o.nombre; ++i) {
    const int fd = connecter(o.port);
    const std::string nom = nomCompte(i);
    if (fd < 0 || !echanger(fd, "00#" + nom + "#" + cle, "troot", &recu)) {
      std::printf("mix=suiveurs erreurs=identification %s\n", nom.c_str());
      return 1;
    }
    // The "#" inside --suivre is itself the field separator: root#ecriture gives the request
    // "45#suivre#root#ecriture".
    if (!o.suivre.empty() && !echanger(fd, "45#suivre#" + o.suivre, "Vous suivez", &recu)) {
      std::printf("mix=suiveurs erreurs=suivre %s\n", nom.c_str());
      return 1;
    }
    // With the defaults, u00100 to u00599 stay and u00600 to u01099 leave.
    if (static_cast<int>(restent.size()) < o.connectes) {
      restent.push_back(fd);
    } else {
      ::send(fd, "86", 2, MSG_NOSIGNAL);
      ::close(fd);
    }
  }
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  for (int fd : restent) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
  }
  std::printf("pret\n");
  // Flushed by hand because stdout is buffered when it goes to a pipe or a file, and a waiting
  // script would not see the line in time.
  std::fflush(stdout);
  // The clock starts after all the sign-ins, so their cost does not shorten the listening time.
  const long long fin = nanosecondes() + static_cast<long long>(o.duree * 1e9);
  long long octets = 0;
  long long notices = 0;
  std::vector<epoll_event> evenements(512);
  char tampon[65536];
  while (nanosecondes() < fin) {
    // The 100 ms limit lets the loop check its deadline even when nothing arrives.
    const int n = ::epoll_wait(ep, evenements.data(), static_cast<int>(evenements.size()), 100);
    for (int k = 0; k < n; ++k) {
      // One read per event is enough: epoll is level-triggered here, so bytes beyond the buffer
      // are reported again by the next wait.
      const ssize_t lus = ::recv(evenements[k].data.fd, tampon, sizeof tampon, MSG_DONTWAIT);
      if (lus <= 0) continue;
      octets += lus;
      notices += static_cast<long long>(
          compter(std::string(tampon, static_cast<std::size_t>(lus)), "99#Suivi : "));
    }
  }
  std::printf("mix=suiveurs connectes=%zu notices=%lld octets=%lld\n", restent.size(), notices,
              octets);
  for (int fd : restent) ::close(fd);
  return 0;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: for 20 measures, v[10], the eleventh smallest.
double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int identification(const Options& o) {
  sqlite3* db = nullptr;
  if (sqlite3_open(o.base.c_str(), &db) != SQLITE_OK) {
    std::printf("mix=identification erreurs=base\n");
    return 1;
  }
  // The server uses the same database, so a lock it holds is waited for up to 10 seconds instead
  // of failing the delete at once.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* effacer = nullptr;
  sqlite3_prepare_v2(db, "DELETE FROM suivis_vus WHERE utilisateur = ?1", -1, &effacer, nullptr);
  const std::string requete = "00#" + o.compte + "#" + protocole::texteDigest("mdp");
  std::vector<double> reponses;
  std::vector<double> dernieres;
  long long notices = 0;
  for (int i = 0; i < o.fois; ++i) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying; o.compte outlives the
    // statement, so it stays valid.
    sqlite3_bind_text(effacer, 1, o.compte.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(effacer);
    // The statement must be reset before the next round can bind to it again.
    sqlite3_reset(effacer);
    const int fd = connecter(o.port);
    if (fd < 0) return 1;
    std::string recu;
    // Taken once connected, so the TCP handshake is not part of either time.
    const long long depart = nanosecondes();
    if (!echanger(fd, requete, "troot", &recu)) {
      std::printf("mix=identification erreurs=reponse\n");
      return 1;
    }
    reponses.push_back(static_cast<double>(nanosecondes() - depart) / 1e3);
    // The notices follow; the count sentence ends them when there are more than 20.
    long long derniere = nanosecondes();
    // Replaces the 5 second limit: 300 ms of silence now ends the notices when no count sentence
    // comes. That wait is not measured, since derniere only moves when bytes arrive.
    timeval court{0, 300000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &court, sizeof court);
    char tampon[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
      if (n <= 0) break;
      recu.append(tampon, static_cast<std::size_t>(n));
      derniere = nanosecondes();
      if (recu.find("autres changements") != std::string::npos) break;
    }
    // recu still holds what came with the reply, so notices received in the same read as "troot"
    // count too.
    notices += static_cast<long long>(compter(recu, "99#Suivi : "));
    dernieres.push_back(static_cast<double>(derniere - depart) / 1e3);
    ::send(fd, "86", 2, MSG_NOSIGNAL);
    ::close(fd);
  }
  sqlite3_finalize(effacer);
  sqlite3_close(db);
  std::printf(
      "mix=identification compte=%s fois=%d reponse_us=%.1f derniere_notice_us=%.1f "
      "notices_par_identification=%.1f\n",
      o.compte.c_str(), o.fois, mediane(reponses), mediane(dernieres),
      static_cast<double>(notices) / o.fois);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto arguments = boucle::arguments(argc, argv, false);
  Options o;
  // When the arguments are not accepted, mix stays empty and control falls through to the usage
  // line and exit status 2.
  if (arguments) {
    boucle::prendre(*arguments, "mix", o.mix);
    boucle::prendre(*arguments, "port", o.port);
    boucle::prendre(*arguments, "debut", o.debut);
    boucle::prendre(*arguments, "nombre", o.nombre);
    boucle::prendre(*arguments, "connectes", o.connectes);
    boucle::prendre(*arguments, "suivre", o.suivre);
    boucle::prendre(*arguments, "duree", o.duree);
    boucle::prendre(*arguments, "compte", o.compte);
    boucle::prendre(*arguments, "base", o.base);
    boucle::prendre(*arguments, "fois", o.fois);
  }
  if (o.mix == "suiveurs") return suiveurs(o);
  if (o.mix == "identification") return identification(o);
  std::fputs("bench_suivis --mix=suiveurs|identification (see bench/suivis.cpp)\n", stderr);
  return 2;
}

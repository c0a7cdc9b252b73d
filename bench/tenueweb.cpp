// How wikiweb holds when one address takes all it can: from 127.0.0.2, 600 live streams of
// one signed-in account and 700 connections that send half a request and stay, and more
// of them all along; meanwhile a client of 127.0.0.1 reads pages, a new connection each.
// Prints one line: the pages read, those refused or failed, their latency (p50, p99, max)
// beside the 50 ms reference, and what 127.0.0.2 got to hold.
//
//   bench_tenueweb --port=8080 [--pages=1000] [--flux=600] [--lents=700]
//
// Traffic goes to 127.0.0.1 only (from the loopback addresses 127.0.0.1 and 127.0.0.2),
// and every loop is bounded by its count.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

int gPort = 8080;

// A connection to 127.0.0.1 from `source`, with a receive time-out; -1 when refused.
int connecter(const char* source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in depuis{};
  depuis.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &depuis.sin_addr);
  sockaddr_in vers{};
  vers.sin_family = AF_INET;
  vers.sin_port = htons(static_cast<uint16_t>(gPort));
  ::inet_pton(AF_INET, "127.0.0.1", &vers.sin_addr);
  timeval cinq{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &cinq, sizeof cinq);
  const int un = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&depuis), sizeof depuis) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&vers), sizeof vers) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool envoyer(int fd, std::string_view texte) {
  while (!texte.empty()) {
    const ssize_t n = ::send(fd, texte.data(), texte.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    texte.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Reponse {
  int statut = 0;
  std::string entetes;
  std::string corps;
};

// One whole answer (headers, then Content-Length bytes), or nullopt.
std::optional<Reponse> lire(int fd) {
  std::string lu;
  char morceau[16384];
  std::size_t finEntetes = std::string::npos;
  std::size_t longueur = 0;
  for (;;) {
    if (finEntetes == std::string::npos) {
      finEntetes = lu.find("\r\n\r\n");
      if (finEntetes != std::string::npos) {
        const std::size_t l = lu.find("Content-Length: ");
        if (l != std::string::npos && l < finEntetes)
          longueur = std::strtoul(lu.c_str() + l + 16, nullptr, 10);
      }
    }
    if (finEntetes != std::string::npos && lu.size() >= finEntetes + 4 + longueur) break;
    const ssize_t n = ::recv(fd, morceau, sizeof morceau, 0);
    if (n <= 0) return std::nullopt;
    lu.append(morceau, static_cast<std::size_t>(n));
  }
  Reponse r;
  if (lu.size() < 12 || !lu.starts_with("HTTP/1.")) return std::nullopt;
  r.statut = std::atoi(lu.c_str() + 9);
  r.entetes = lu.substr(0, finEntetes);
  r.corps = lu.substr(finEntetes + 4, longueur);
  return r;
}

std::optional<Reponse> demander(const char* source, const std::string& requete) {
  const int fd = connecter(source);
  if (fd < 0) return std::nullopt;
  std::optional<Reponse> r;
  if (envoyer(fd, requete)) r = lire(fd);
  ::close(fd);
  return r;
}

// The "name=value" of the cookie `nom` an answer sets, or "".
std::string cookie(const Reponse& r, std::string_view nom) {
  const std::string cle = "Set-Cookie: " + std::string(nom) + "=";
  const std::size_t p = r.entetes.find(cle);
  if (p == std::string::npos) return "";
  const std::size_t debut = p + 12;
  return r.entetes.substr(debut, r.entetes.find(';', debut) - debut);
}

// Registers `nom` from `source`; the session cookie, or "".
std::string inscrire(const char* source, const std::string& nom) {
  const auto page = demander(source, "GET /connexion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  if (!page) return "";
  const std::size_t p = page->corps.find("name=\"jeton\" value=\"");
  if (p == std::string::npos) return "";
  const std::string jeton = page->corps.substr(p + 20, 32);
  const std::string corps = "jeton=" + jeton + "&nom=" + nom + "&mot_de_passe=mdp&confirmation=mdp";
  const auto r = demander(source, "POST /inscription HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                                      cookie(*page, "wikiweb_visiteur") +
                                      "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                      "Content-Length: " +
                                      std::to_string(corps.size()) + "\r\n\r\n" + corps);
  return r ? cookie(*r, "wikiweb_session") : "";
}

// What a held connection has got: 1 the start of an answer of 200, 0 nothing yet, -1
// refused or closed.
int etat(int fd) {
  char debut[13] = {};
  const ssize_t n = ::recv(fd, debut, 12, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  if (n == 0) return -1;
  return std::string_view(debut, static_cast<std::size_t>(n)).starts_with("HTTP/1.1 200") ? 1 : -1;
}

double centile(std::vector<double>& v, double c) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(c * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 1000;
  int flux = 600;
  int lents = 700;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--port=")) gPort = std::atoi(argv[i] + 7);
    if (a.starts_with("--pages=")) pages = std::atoi(argv[i] + 8);
    if (a.starts_with("--flux=")) flux = std::atoi(argv[i] + 7);
    if (a.starts_with("--lents=")) lents = std::atoi(argv[i] + 8);
  }
  rlimit limite{};
  ::getrlimit(RLIMIT_NOFILE, &limite);
  limite.rlim_cur = limite.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limite);

  const std::string alice = inscrire("127.0.0.1", "tenue_alice");
  const std::string mallory = inscrire("127.0.0.2", "tenue_mallory");
  if (alice.empty() || mallory.empty()) {
    std::fprintf(stderr, "bench_tenueweb: registration failed\n");
    return 1;
  }
  std::vector<int> tenues;
  for (int i = 0; i < flux; ++i) {
    const int fd = connecter("127.0.0.2");
    if (fd < 0) continue;
    envoyer(fd, "GET /evenements HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + mallory + "\r\n\r\n");
    tenues.push_back(fd);
  }
  for (int i = 0; i < lents; ++i) {
    const int fd = connecter("127.0.0.2");
    if (fd < 0) continue;
    envoyer(fd, "GET /connexion HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    tenues.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int fluxTenus = 0;
  int lentsTenus = 0;
  for (std::size_t i = 0; i < tenues.size(); ++i) {
    const int e = etat(tenues[i]);
    if (i < static_cast<std::size_t>(flux) && e == 1) ++fluxTenus;
    if (i >= static_cast<std::size_t>(flux) && e == 0) ++lentsTenus;
  }
  // The address keeps coming back for more while the pages are read.
  std::atomic<bool> fini = false;
  std::atomic<long> assauts = 0;
  std::thread encore([&] {
    for (int i = 0; i < 200000 && !fini; ++i) {
      const int fd = connecter("127.0.0.2");
      if (fd < 0) continue;
      envoyer(fd, "GET /connexion HTTP/1.1\r\n");
      ::close(fd);
      ++assauts;
    }
  });
  std::vector<double> durees;
  int refus = 0;
  const std::string requete =
      "GET /wiki/root HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + alice + "\r\n\r\n";
  for (int i = 0; i < pages; ++i) {
    const auto debut = std::chrono::steady_clock::now();
    const auto r = demander("127.0.0.1", requete);
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - debut;
    if (!r || r->statut != 200) {
      ++refus;
      continue;
    }
    durees.push_back(d.count());
  }
  fini = true;
  encore.join();
  for (int fd : tenues) ::close(fd);
  const double maximum = durees.empty() ? 0 : *std::max_element(durees.begin(), durees.end());
  const double p50 = centile(durees, 0.50);
  const double p99 = centile(durees, 0.99);
  std::printf(
      "tenue pages=%zu refus=%d p50_ms=%.2f p99_ms=%.2f max_ms=%.2f reference_ms=50 "
      "flux_tenus=%d/%d lents_tenus=%d/%d assauts=%ld\n",
      durees.size(), refus, p50, p99, maximum, fluxTenus, flux, lentsTenus, lents, assauts.load());
  return refus == 0 ? 0 : 1;
}

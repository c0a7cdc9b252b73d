// Closed-loop HTTP load generator for wikiweb, in the manner of bench_charge.
//
// N connections (default 100), each driven by its own thread and kept alive, each signing
// in as its own account (a session of its own, hence a wiki connection of its own in the
// gateway), then reading one page, waiting for the whole reply and repeating for D
// seconds after a warm-up. Latencies are kept per connection and merged at the end; the
// program prints one line of figures in bench_charge's format.
//
// Mix `repos`: every session signs in, opens its live stream and stays silent for the
// duration; "pret" is printed once all streams are open. Every session signs out at the
// end, so its wiki connection is closed and the server's slot free for the next run.
//
// Traffic goes to 127.0.0.1 only, and every loop is bounded by its duration.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/boucle.h"

namespace {

using boucle::Horloge;
using boucle::nanosecondes;

constexpr const char* kAide =
    "bench_chargeweb --mix=page|repos\n"
    "  --port=8080 --connexions=100 --duree=5 --echauffement=1\n"
    "  --comptes=u --nbcomptes=100 --motdepasse=mdp   accounts uNNNNN\n"
    "  --page=/wiki/root/lecture/doc1k --marque=xxxxxxxx   page read, text its body holds\n"
    "  --image=/fichier/... --taille-image=N   an image loaded after each page, its size\n"
    "  --connexion=/connexion   sign-in form (GET gives its token, POST signs in)\n"
    "  --champ-nom=nom --champ-mdp=mot_de_passe --champ-jeton=jeton   its fields\n"
    "  --flux=/evenements   the live stream (repos)\n"
    "  --accueil=/wiki/root --deconnexion=/deconnexion   sign-out at the end\n";

struct Options {
  std::string mix;
  int port = 8080;
  int connexions = 100;
  double duree = 5;
  double echauffement = 1;
  std::string comptes = "u";
  int nbComptes = 100;
  std::string motDePasse = "mdp";
  std::string page = "/wiki/root/lecture/doc1k";
  std::string marque = "xxxxxxxx";
  // An image the page shows, loaded after it as a browser would (empty: none); each of
  // the two requests is one latency.
  std::string image;
  std::size_t tailleImage = 0;  // its bytes, checked
  std::string connexion = "/connexion";
  std::string champNom = "nom";
  std::string champMdp = "mot_de_passe";
  std::string champJeton = "jeton";
  std::string flux = "/evenements";
  std::string accueil = "/wiki/root";  // a page that holds the token
  std::string deconnexion = "/deconnexion";
};

bool lireOptions(int argc, char** argv, Options& o) {
  auto arguments = boucle::arguments(argc, argv, false);
  if (!arguments) return false;
  auto& v = *arguments;
  const auto lire = [&](const char* cle, auto& champ) { boucle::prendre(v, cle, champ); };
  lire("mix", o.mix);
  lire("port", o.port);
  lire("connexions", o.connexions);
  lire("duree", o.duree);
  lire("echauffement", o.echauffement);
  lire("comptes", o.comptes);
  lire("nbcomptes", o.nbComptes);
  lire("motdepasse", o.motDePasse);
  lire("page", o.page);
  lire("marque", o.marque);
  lire("image", o.image);
  lire("taille-image", o.tailleImage);
  lire("connexion", o.connexion);
  lire("champ-nom", o.champNom);
  lire("champ-mdp", o.champMdp);
  lire("champ-jeton", o.champJeton);
  lire("flux", o.flux);
  lire("accueil", o.accueil);
  lire("deconnexion", o.deconnexion);
  if (!v.empty()) {
    std::fprintf(stderr, "option inconnue : --%s\n", v.begin()->first.c_str());
    return false;
  }
  return (o.mix == "page" || o.mix == "repos") && o.connexions > 0 && o.nbComptes > 0;
}

std::string nomCompte(const Options& o, int i) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%05d", i % o.nbComptes);
  return o.comptes + texte;
}

// A form field, percent-encoded.
std::string encoder(std::string_view texte) {
  std::string r;
  for (const unsigned char c : texte) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      r += static_cast<char>(c);
    } else {
      char t[4];
      std::snprintf(t, sizeof t, "%%%02X", c);
      r += t;
    }
  }
  return r;
}

struct ReponseHttp {
  int statut = 0;
  std::string entetes;     // as sent
  std::string minuscules;  // the same, lower-cased, for finding names
  std::string corps;
};

// One keep-alive HTTP/1.1 connection to 127.0.0.1, with a receive time-out so that a
// reply that never comes is an error and not a hang. Cookies set by the server are kept
// and sent back.
class ConnexionHttp {
 public:
  ConnexionHttp() = default;
  ~ConnexionHttp() { fermer(); }
  ConnexionHttp(const ConnexionHttp&) = delete;
  ConnexionHttp& operator=(const ConnexionHttp&) = delete;

  void fermer() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    tampon_.clear();
  }

  bool ouvrir(int port) {
    fermer();
    for (int essai = 0; essai < 50; ++essai) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const int oui = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
        const timeval t{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        port_ = port;
        return true;
      }
      ::close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The request text of a GET (or of a POST of a form when `corps` is given).
  std::string requete(const std::string& chemin, const std::string* corps = nullptr,
                      const char* accepter = "text/html") const {
    std::string r = (corps != nullptr ? "POST " : "GET ") + chemin + " HTTP/1.1\r\n";
    r += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\nAccept: " + accepter + "\r\n";
    if (!cookies_.empty()) r += "Cookie: " + cookies_ + "\r\n";
    if (corps != nullptr) {
      r += "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n";
      r += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(corps->size()) + "\r\n\r\n" + *corps;
    } else {
      r += "\r\n";
    }
    return r;
  }

  bool envoyer(std::string_view texte) {
    return ::send(fd_, texte.data(), texte.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(texte.size());
  }

  // The head of a reply, and its body unless `sansCorps` (a stream that stays open).
  bool recevoir(ReponseHttp& r, bool sansCorps = false) {
    std::size_t fin;
    while ((fin = tampon_.find("\r\n\r\n")) == std::string::npos) {
      if (!lirePlus()) return false;
    }
    r.entetes.assign(tampon_, 0, fin + 2);
    tampon_.erase(0, fin + 4);
    r.minuscules = r.entetes;
    for (auto& c : r.minuscules) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (r.minuscules.rfind("http/1.", 0) != 0 || r.entetes.size() < 12) return false;
    r.statut = std::atoi(r.entetes.c_str() + 9);
    garderCookies(r);
    r.corps.clear();
    if (sansCorps) return true;
    if (r.minuscules.find("transfer-encoding: chunked") != std::string::npos) {
      return morceaux(r.corps);
    }
    const auto longueur = r.minuscules.find("content-length:");
    const std::size_t taille = longueur == std::string::npos
                                   ? 0
                                   : std::strtoul(r.entetes.c_str() + longueur + 15, nullptr, 10);
    while (tampon_.size() < taille) {
      if (!lirePlus()) return false;
    }
    r.corps.assign(tampon_, 0, taille);
    tampon_.erase(0, taille);
    return true;
  }

  const std::string& cookies() const { return cookies_; }

 private:
  bool lirePlus() {
    char t[65536];
    const ssize_t n = ::recv(fd_, t, sizeof t, 0);
    if (n <= 0) return false;
    tampon_.append(t, static_cast<std::size_t>(n));
    return true;
  }

  bool morceaux(std::string& corps) {
    for (;;) {
      std::size_t fin;
      while ((fin = tampon_.find("\r\n")) == std::string::npos) {
        if (!lirePlus()) return false;
      }
      const std::size_t taille = std::strtoul(tampon_.c_str(), nullptr, 16);
      tampon_.erase(0, fin + 2);
      while (tampon_.size() < taille + 2) {
        if (!lirePlus()) return false;
      }
      corps.append(tampon_, 0, taille);
      tampon_.erase(0, taille + 2);
      if (taille == 0) return true;
    }
  }

  // Keeps each "set-cookie: name=value" (the last value of a name wins).
  void garderCookies(const ReponseHttp& r) {
    const std::string& entetes = r.entetes;
    for (auto p = r.minuscules.find("\r\nset-cookie:"); p != std::string::npos;
         p = r.minuscules.find("\r\nset-cookie:", p + 1)) {
      std::size_t debut = p + 13;
      while (debut < entetes.size() && entetes[debut] == ' ') ++debut;
      const std::size_t fin = entetes.find_first_of(";\r", debut);
      const std::string paire = entetes.substr(debut, fin - debut);
      const std::string nom = paire.substr(0, paire.find('='));
      valeurs_[nom] = paire;
    }
    cookies_.clear();
    for (const auto& [nom, paire] : valeurs_) {
      if (!cookies_.empty()) cookies_ += "; ";
      cookies_ += paire;
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::string tampon_;
  std::map<std::string, std::string> valeurs_;
  std::string cookies_;
};

// The value of the hidden field `nom` in a page, or "".
std::string champCache(const std::string& page, const std::string& nom) {
  const std::string cle = "name=\"" + nom + "\"";
  const auto p = page.find(cle);
  if (p == std::string::npos) return {};
  const auto debutBalise = page.rfind('<', p);
  const auto finBalise = page.find('>', p);
  const auto v = page.find("value=\"", debutBalise);
  if (v == std::string::npos || v > finBalise) return {};
  const auto fin = page.find('"', v + 7);
  return page.substr(v + 7, fin - v - 7);
}

struct Contexte {
  Options o;
  std::atomic<long long> debut{0};
  std::atomic<long long> fin{0};
  std::atomic<bool> echecPreparation{false};
};

bool seConnecter(const Contexte& c, ConnexionHttp& cx, int i) {
  ReponseHttp r;
  if (!cx.envoyer(cx.requete(c.o.connexion)) || !cx.recevoir(r) || r.statut != 200) return false;
  std::string corps = c.o.champNom + "=" + encoder(nomCompte(c.o, i)) + "&" + c.o.champMdp + "=" +
                      encoder(c.o.motDePasse);
  if (!c.o.champJeton.empty()) {
    corps += "&" + c.o.champJeton + "=" + encoder(champCache(r.corps, c.o.champJeton));
  }
  if (!cx.envoyer(cx.requete(c.o.connexion, &corps)) || !cx.recevoir(r)) return false;
  if (r.statut != 303 && r.statut != 302) {
    if (i == 0) std::fprintf(stderr, "sign-in: status %d\n%s\n", r.statut, r.corps.c_str());
    return false;
  }
  return true;
}

// Signs the session out (its wiki connection closes, freeing the server's slot), on a
// connection of its own: the other may hold the live stream.
void seDeconnecter(const Contexte& c, ConnexionHttp& cx) {
  ReponseHttp r;
  if (!cx.ouvrir(c.o.port) || !cx.envoyer(cx.requete(c.o.accueil)) || !cx.recevoir(r)) return;
  const std::string corps = c.o.champJeton + "=" + encoder(champCache(r.corps, c.o.champJeton));
  if (cx.envoyer(cx.requete(c.o.deconnexion, &corps))) cx.recevoir(r);
}

struct Mesures {
  std::vector<uint32_t> latences;  // nanoseconds
  long erreurs = 0;
};

void bouclePage(const Contexte& c, ConnexionHttp& cx, Mesures& m) {
  const std::string requete = cx.requete(c.o.page);
  const std::string image = c.o.image.empty() ? std::string() : cx.requete(c.o.image);
  ReponseHttp r;
  for (;;) {
    const long long depart = nanosecondes();
    if (depart >= c.fin.load()) return;
    const bool ok = cx.envoyer(requete) && cx.recevoir(r) && r.statut == 200 &&
                    r.corps.find(c.o.marque) != std::string::npos;
    const long long arrivee = nanosecondes();
    if (!ok) {
      if (++m.erreurs < 3) std::fprintf(stderr, "page: status %d\n", r.statut);
      if (!cx.ouvrir(c.o.port)) return;
      continue;
    }
    if (depart >= c.debut.load()) {
      m.latences.push_back(
          static_cast<uint32_t>(std::min<long long>(arrivee - depart, UINT32_MAX)));
    }
    if (image.empty()) continue;
    const long long departImage = nanosecondes();
    const bool imageOk =
        cx.envoyer(image) && cx.recevoir(r) && r.statut == 200 && r.corps.size() == c.o.tailleImage;
    const long long arriveeImage = nanosecondes();
    if (!imageOk) {
      if (++m.erreurs < 3) std::fprintf(stderr, "image: status %d\n", r.statut);
      if (!cx.ouvrir(c.o.port)) return;
      continue;
    }
    if (departImage >= c.debut.load()) {
      m.latences.push_back(
          static_cast<uint32_t>(std::min<long long>(arriveeImage - departImage, UINT32_MAX)));
    }
  }
}

bool ouvrirFlux(const Contexte& c, ConnexionHttp& cx) {
  ReponseHttp r;
  return cx.envoyer(cx.requete(c.o.flux, nullptr, "text/event-stream")) && cx.recevoir(r, true) &&
         r.statut == 200;
}

int lancer(Contexte& c) {
  const int n = c.o.connexions;
  std::vector<Mesures> mesures(static_cast<std::size_t>(n));
  std::barrier prets(n + 1);
  std::barrier partis(n + 1);
  std::barrier finis(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      ConnexionHttp cx;
      bool ok = cx.ouvrir(c.o.port) && seConnecter(c, cx, i);
      if (ok && c.o.mix == "repos") ok = ouvrirFlux(c, cx);
      if (!ok) c.echecPreparation.store(true);
      prets.arrive_and_wait();
      partis.arrive_and_wait();
      if (ok && !c.echecPreparation.load()) {
        if (c.o.mix == "page") {
          bouclePage(c, cx, mesures[static_cast<std::size_t>(i)]);
        } else {
          if (i == 0) {
            std::printf("pret\n");
            std::fflush(stdout);
          }
          while (nanosecondes() < c.fin.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }
      }
      // Every session stays until all are done.
      finis.arrive_and_wait();
      if (ok) seDeconnecter(c, cx);
    });
  }
  prets.arrive_and_wait();
  const long long debut = nanosecondes() + static_cast<long long>(c.o.echauffement * 1e9);
  c.debut.store(debut);
  c.fin.store(debut + static_cast<long long>(c.o.duree * 1e9));
  partis.arrive_and_wait();
  for (auto& t : threads) t.join();
  if (c.echecPreparation.load()) {
    std::printf("mix=%s erreurs=preparation\n", c.o.mix.c_str());
    return 1;
  }
  std::vector<uint32_t> toutes;
  long erreurs = 0;
  for (auto& m : mesures) {
    toutes.insert(toutes.end(), m.latences.begin(), m.latences.end());
    erreurs += m.erreurs;
  }
  const boucle::Percentiles centiles = boucle::percentiles(toutes);
  const double secondes = c.o.duree;
  const std::size_t total = toutes.size();
  std::printf(
      "mix=%s connexions=%d duree=%.2f operations=%zu debit=%.1f p50_us=%.1f p90_us=%.1f "
      "p99_us=%.1f max_us=%.1f erreurs=%ld\n",
      c.o.mix.c_str(), n, secondes, total, static_cast<double>(total) / secondes, centiles.p50,
      centiles.p90, centiles.p99, centiles.max, erreurs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Contexte c;
  if (!lireOptions(argc, argv, c.o)) {
    std::fputs(kAide, stderr);
    return 2;
  }
  return lancer(c);
}

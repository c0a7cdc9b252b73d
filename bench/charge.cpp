// Closed-loop load generator for the wiki protocol.
//
// N connections (default 100), each driven by its own thread, each identifying (or
// registering) once, then sending one request, waiting for the whole reply and repeating
// for D seconds after a warm-up. Latencies are kept per connection and merged at the end;
// the program prints one line of figures: throughput, p50/p90/p99/max latency, errors.
//
// Traffic goes to 127.0.0.1 only, and every loop is bounded by its duration or count.
//
// Usage: bench_charge --mix=NAME [--cle=valeur ...]; see kAide below.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
#include "common/sha1.h"

namespace {

using boucle::Horloge;
using boucle::nanosecondes;

constexpr const char* kAide =
    "bench_charge --mix=ls|cat|find|findR|chercher|liens|who|absent|ident|ecriture|messages|"
    "inscription|repos|une|requete\n"
    "  --port=12241 --connexions=100 --duree=5 --echauffement=1\n"
    "  --comptes=u --nbcomptes=100 --decalage=0 --motdepasse=mdp   accounts uNNNNN\n"
    "  --chemin=root/lecture --nom=doc1k   path and name of the mix\n"
    "  --mots=WORDS   the words of chercher (its category: --chemin)\n"
    "  --droits=PATH   category of the accounts' articles a_NAME (ecriture; default chemin)\n"
    "  --total=100000   registrations (inscription)\n"
    "  --intervalle=MS   messages: one send per pair every MS ms instead of a closed loop\n"
    "  --compte=NAME --requete=TEXT   one request by one account (une)\n"
    "  --requete=TEXT   the request of the requete mix, sent again and again (a one-reply\n"
    "    command; its reply is calibrated like ls's)\n"
    "  --reference   replies are not checked (reference server)\n";

struct Options {
  std::string mix;
  int port = 12241;
  int connexions = 100;
  double duree = 5;
  double echauffement = 1;
  std::string comptes = "u";
  int nbComptes = 100;
  int decalage = 0;
  std::string motDePasse = "mdp";
  std::string chemin = "root/lecture";
  std::string nom = "doc1k";
  std::string mots = "école projet";
  std::string droits;  // category of the accounts' own articles (write mix); default chemin
  long total = 100000;
  double intervalle = 0;  // messages: ms between two sends of a pair (0: closed loop)
  std::string compte;
  std::string requete;
  bool reference = false;
};

bool lireOptions(int argc, char** argv, Options& o) {
  auto arguments = boucle::arguments(argc, argv, true);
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
  lire("decalage", o.decalage);
  lire("motdepasse", o.motDePasse);
  lire("chemin", o.chemin);
  lire("nom", o.nom);
  lire("mots", o.mots);
  lire("droits", o.droits);
  lire("total", o.total);
  lire("intervalle", o.intervalle);
  lire("compte", o.compte);
  lire("requete", o.requete);
  lire("reference", o.reference);
  if (!v.empty()) {
    std::fprintf(stderr, "option inconnue : --%s\n", v.begin()->first.c_str());
    return false;
  }
  return !o.mix.empty() && o.connexions > 0 && o.nbComptes > 0;
}

// The digest text of a password: the five SHA-1 words in "%x".
std::string digest(const std::string& motDePasse) {
  SHA1 sha;
  sha << motDePasse.c_str();
  unsigned mots[5];
  sha.Result(mots);
  char texte[48];
  std::snprintf(texte, sizeof texte, "%x%x%x%x%x", mots[0], mots[1], mots[2], mots[3], mots[4]);
  return texte;
}

std::string nomCompte(const Options& o, int i) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%05d", (i + o.decalage) % o.nbComptes);
  return o.comptes + texte;
}

// One client connection to 127.0.0.1 with a receive time-out, so that a reply that never
// comes is an error and not a hang.
class Connexion {
 public:
  Connexion() = default;
  ~Connexion() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connexion(const Connexion&) = delete;
  Connexion& operator=(const Connexion&) = delete;

  void fermer() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool ouvrir(int port) {
    for (int essai = 0; essai < 50; ++essai) {
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const int oui = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
        delai(5000);
        return true;
      }
      ::close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void delai(int millisecondes) {
    const timeval t{millisecondes / 1000, (millisecondes % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }

  bool envoyer(std::string_view texte) {
    return ::send(fd_, texte.data(), texte.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(texte.size());
  }

  // One read: the reply of a short answer. False on time-out or close.
  bool recevoirUneFois(std::string& texte) {
    char tampon[65536];
    const ssize_t n = ::recv(fd_, tampon, sizeof tampon, 0);
    if (n <= 0) return false;
    texte.assign(tampon, static_cast<std::size_t>(n));
    return true;
  }

  // Exactly `taille` bytes (a reply whose length is known).
  bool recevoirExactement(std::size_t taille, std::string& texte) {
    texte.resize(taille);
    std::size_t recu = 0;
    while (recu < taille) {
      const ssize_t n = ::recv(fd_, texte.data() + recu, taille - recu, 0);
      if (n <= 0) return false;
      recu += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Everything that arrives until `silence` ms pass without data (calibration only).
  bool recevoirJusquauSilence(std::string& texte, int silence) {
    texte.clear();
    if (!recevoirUneFois(texte)) return false;
    char tampon[65536];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, silence) <= 0) return true;
      const ssize_t n = ::recv(fd_, tampon, sizeof tampon, 0);
      if (n <= 0) return true;
      texte.append(tampon, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
};

// What one connection measured.
struct Mesures {
  std::vector<uint32_t> latences;  // nanoseconds, one per counted operation
  long erreurs = 0;
};

// Times an operation: counted when it started inside the measurement window.
class Fenetre {
 public:
  void fixer(long long debut, long long fin) {
    debut_.store(debut);
    fin_.store(fin);
  }
  bool finie() const { return nanosecondes() >= fin_.load(); }
  void noter(Mesures& m, long long depart, long long arrivee) const {
    if (depart < debut_.load() || depart >= fin_.load()) return;
    const long long d = arrivee - depart;
    m.latences.push_back(static_cast<uint32_t>(std::min<long long>(d, UINT32_MAX)));
  }
  double secondes() const { return static_cast<double>(fin_.load() - debut_.load()) / 1e9; }

 private:
  std::atomic<long long> debut_{0};
  std::atomic<long long> fin_{0};
};

struct Contexte {
  Options o;
  std::string digestMotDePasse;
  Fenetre fenetre;
  // The calibrated reply of a mix whose request never changes.
  std::string reponseAttendue;
  std::atomic<bool> echecPreparation{false};
};

// The constant request of the single-reply mixes, or "" for the others.
std::string requeteConstante(const Contexte& c, const std::string& compte) {
  const Options& o = c.o;
  if (o.mix == "ls") return "04#ls#" + o.chemin;
  if (o.mix == "find") return "08#find#" + o.chemin + "#" + o.nom;
  if (o.mix == "findR") return "09#findR#" + o.chemin + "#" + o.nom;
  if (o.mix == "who") return "03#who";
  if (o.mix == "absent") return "22#send#personne_absente#x";
  if (o.mix == "ident") return "00#" + compte + "#" + c.digestMotDePasse;
  if (o.mix == "requete") return o.requete;
  return {};
}

bool identifier(Contexte& c, Connexion& cx, const std::string& compte, bool inscrire) {
  std::string r;
  const std::string requete =
      std::string(inscrire ? "01#" : "00#") + compte + "#" + c.digestMotDePasse;
  if (!cx.envoyer(requete) || !cx.recevoirUneFois(r)) return false;
  return r.size() >= 1 && r[0] == 't';
}

// One request whose reply is the calibrated text.
bool requeteSimple(Contexte& c, Connexion& cx, const std::string& requete, std::string& r) {
  if (!cx.envoyer(requete)) return false;
  if (!cx.recevoirExactement(c.reponseAttendue.size(), r)) return false;
  return r == c.reponseAttendue;
}

// The reading exchange: request, length, acknowledgement, text.
bool lecture(Contexte& c, Connexion& cx, const std::string& requete, std::string& r) {
  (void)c;
  if (!cx.envoyer(requete) || !cx.recevoirUneFois(r)) return false;
  if (r.empty() || r.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::size_t longueur = std::strtoul(r.c_str(), nullptr, 10);
  if (!cx.envoyer("ok")) return false;
  return longueur == 0 || cx.recevoirExactement(longueur, r);
}

// A request with a short reply that must be `attendu` (unless the server is the reference).
bool requeteCourte(Contexte& c, Connexion& cx, const std::string& requete,
                   const std::string& attendu, std::string& r) {
  if (!cx.envoyer(requete) || !cx.recevoirUneFois(r)) return false;
  return c.o.reference || r == attendu;
}

void boucleLecture(Contexte& c, Connexion& cx, int i, Mesures& m) {
  const std::string compte = nomCompte(c.o, i);
  const std::string constante = requeteConstante(c, compte);
  // cat, chercher and liens: the reading exchange.
  const std::string requeteCat = c.o.mix == "chercher"
                                     ? "40#chercher#" + c.o.chemin + "#" + c.o.mots
                                 : c.o.mix == "liens" ? "53#liens#" + c.o.chemin + "#" + c.o.nom
                                                      : "24#cat#" + c.o.chemin + "#" + c.o.nom;
  std::string r;
  while (!c.fenetre.finie()) {
    const long long depart = nanosecondes();
    const bool ok =
        constante.empty() ? lecture(c, cx, requeteCat, r) : requeteSimple(c, cx, constante, r);
    if (!ok) {
      ++m.erreurs;
      cx.recevoirJusquauSilence(r, 50);
      continue;
    }
    c.fenetre.noter(m, depart, nanosecondes());
  }
}

// mkCat then rmCat of a fresh name in the mix's category, then mdArtD on the account's
// own article there (named "a_" + account).
void boucleEcriture(Contexte& c, Connexion& cx, int i, Mesures& m) {
  const std::string compte = nomCompte(c.o, i);
  const std::string& chemin = c.o.chemin;
  const std::string& articles = c.o.droits.empty() ? chemin : c.o.droits;
  const std::string droits = "14#mdArtD#" + articles + "#a_" + compte + "#1#1#1#1#1#1#1#1#1";
  std::string r;
  for (long k = 0; !c.fenetre.finie(); ++k) {
    const std::string nom = "n" + std::to_string(i) + "_" + std::to_string(k);
    const std::string etapes[3][2] = {
        {"05#mkCat#" + chemin + "#" + nom, "Catégorie créée."},
        {"10#rmCat#" + chemin + "#" + nom, nom + " est bien supprimé"},
        {droits, "Article modifiée."},
    };
    for (const auto& etape : etapes) {
      const long long depart = nanosecondes();
      if (!requeteCourte(c, cx, etape[0], etape[1], r)) {
        ++m.erreurs;
        if (m.erreurs < 3) std::fprintf(stderr, "reply to %s: %s\n", etape[0].c_str(), r.c_str());
        continue;
      }
      c.fenetre.noter(m, depart, nanosecondes());
    }
  }
}

// Messages between the pairs (2k, 2k+1): the even connection sends its clock to the odd
// one and waits until the odd one has received it; the latency is the delivery's.
struct Paire {
  std::atomic<long> livres{0};
};

void boucleEnvoi(Contexte& c, Connexion& cx, int i, Paire& paire, Mesures& m) {
  const std::string destinataire = nomCompte(c.o, i + 1);
  std::string r;
  const long long periode = static_cast<long long>(c.o.intervalle * 1e6);
  long long prochain = nanosecondes();
  for (long envoyes = 0; !c.fenetre.finie();) {
    if (periode > 0) {
      prochain += periode;
      const long long attente = prochain - nanosecondes();
      if (attente > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(attente));
    }
    const std::string requete = "22#send#" + destinataire + "#" + std::to_string(nanosecondes());
    if (!requeteCourte(c, cx, requete, "Message bien envoyé.", r)) {
      ++m.erreurs;
      continue;
    }
    ++envoyes;
    // Waits for the delivery (bounded: a lost message is an error after one second).
    const long long limite = nanosecondes() + 1'000'000'000LL;
    while (paire.livres.load() < envoyes && nanosecondes() < limite) {
      const long vu = paire.livres.load();
      if (vu < envoyes) paire.livres.wait(vu);
    }
    if (paire.livres.load() < envoyes) {
      ++m.erreurs;
      envoyes = paire.livres.load();
    }
  }
}

void boucleReception(Contexte& c, Connexion& cx, Paire& paire, Mesures& m) {
  cx.delai(200);
  std::string r;
  while (!c.fenetre.finie()) {
    if (!cx.recevoirUneFois(r)) continue;
    const long long arrivee = nanosecondes();
    const auto deuxPoints = r.rfind(" : ");
    if (r.rfind("98#[", 0) != 0 || deuxPoints == std::string::npos) {
      ++m.erreurs;
    } else {
      c.fenetre.noter(m, std::atoll(r.c_str() + deuxPoints + 3), arrivee);
    }
    paire.livres.fetch_add(1);
    paire.livres.notify_all();
  }
  // Wakes a sender that still waits.
  paire.livres.fetch_add(1'000'000);
  paire.livres.notify_all();
}

void imprimer(const Contexte& c, std::vector<Mesures>& mesures, int connexions) {
  std::vector<uint32_t> toutes;
  long erreurs = 0;
  for (auto& m : mesures) {
    toutes.insert(toutes.end(), m.latences.begin(), m.latences.end());
    erreurs += m.erreurs;
  }
  const std::size_t n = toutes.size();
  const boucle::Percentiles p = boucle::percentiles(toutes);
  std::printf(
      "mix=%s connexions=%d duree=%.2f operations=%zu debit=%.1f p50_us=%.1f p90_us=%.1f "
      "p99_us=%.1f max_us=%.1f erreurs=%ld reponse_octets=%zu\n",
      c.o.mix.c_str(), connexions, c.fenetre.secondes(), n,
      static_cast<double>(n) / c.fenetre.secondes(), p.p50, p.p90, p.p99, p.max, erreurs,
      c.reponseAttendue.size());
}

// Runs `travail(i, connexion, mesures)` on every connection after all are identified.
template <typename Travail>
int lancer(Contexte& c, bool inscrire, Travail travail) {
  const int n = c.o.connexions;
  std::vector<Mesures> mesures(static_cast<std::size_t>(n));
  std::barrier prets(n + 1);
  std::barrier partis(n + 1);
  std::barrier finis(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      Connexion cx;
      // A server still freeing the slots of an earlier run answers "complet": retry.
      bool ok = false;
      for (int essai = 0; essai < 100 && !ok; ++essai) {
        if (essai > 0) {
          cx.fermer();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ok = cx.ouvrir(c.o.port) && identifier(c, cx, nomCompte(c.o, i), inscrire);
      }
      if (!ok) c.echecPreparation.store(true);
      prets.arrive_and_wait();
      // Connection 0 calibrates the reply of a constant request.
      if (i == 0 && ok && !c.echecPreparation.load()) {
        const std::string requete = requeteConstante(c, nomCompte(c.o, 0));
        if (!requete.empty() &&
            (!cx.envoyer(requete) || !cx.recevoirJusquauSilence(c.reponseAttendue, 200))) {
          c.echecPreparation.store(true);
        }
      }
      partis.arrive_and_wait();
      if (ok && !c.echecPreparation.load()) travail(i, cx, mesures[static_cast<std::size_t>(i)]);
      // Every connection stays open until all are done: a closing one would change the
      // replies of the others' last requests (the list of `who`).
      finis.arrive_and_wait();
    });
  }
  prets.arrive_and_wait();
  if (c.echecPreparation.load()) std::fprintf(stderr, "some connections failed to identify\n");
  const long long debut = nanosecondes() + static_cast<long long>(c.o.echauffement * 1e9);
  c.fenetre.fixer(debut, debut + static_cast<long long>(c.o.duree * 1e9));
  partis.arrive_and_wait();
  for (auto& t : threads) t.join();
  if (c.echecPreparation.load()) {
    std::printf("mix=%s erreurs=preparation\n", c.o.mix.c_str());
    return 1;
  }
  imprimer(c, mesures, n);
  return 0;
}

// Registration of `total` fresh accounts in a row over the connections; the figure is
// the time of the first and of the last thousand.
int inscriptions(Contexte& c) {
  const int n = c.o.connexions;
  const long total = c.o.total;
  std::vector<long long> debuts(static_cast<std::size_t>(total)),
      fins(static_cast<std::size_t>(total));
  std::atomic<long> suivant{0};
  std::atomic<long> erreurs{0};
  std::vector<std::thread> threads;
  const long long t0 = nanosecondes();
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&] {
      Connexion cx;
      if (!cx.ouvrir(c.o.port)) {
        erreurs.fetch_add(1);
        return;
      }
      for (long k; (k = suivant.fetch_add(1)) < total;) {
        debuts[static_cast<std::size_t>(k)] = nanosecondes();
        if (!identifier(c, cx, c.o.comptes + std::to_string(k), true)) erreurs.fetch_add(1);
        fins[static_cast<std::size_t>(k)] = nanosecondes();
      }
    });
  }
  for (auto& t : threads) t.join();
  const double secondes = static_cast<double>(nanosecondes() - t0) / 1e9;
  const long tranche = std::min(1000L, total);
  const auto duree = [&](long de) {
    long long d = debuts[static_cast<std::size_t>(de)], f = 0;
    for (long k = de; k < de + tranche; ++k) {
      d = std::min(d, debuts[static_cast<std::size_t>(k)]);
      f = std::max(f, fins[static_cast<std::size_t>(k)]);
    }
    return static_cast<double>(f - d) / 1e6;
  };
  const double premiers = duree(0), derniers = duree(total - tranche);
  std::printf(
      "mix=inscription connexions=%d total=%ld duree=%.2f debit=%.1f premiers_ms=%.1f "
      "derniers_ms=%.1f rapport=%.2f erreurs=%ld\n",
      n, total, secondes, static_cast<double>(total) / secondes, premiers, derniers,
      derniers / premiers, erreurs.load());
  return 0;
}

// One request by one account; prints the time of its reply (the save command).
int une(Contexte& c) {
  Connexion cx;
  const std::string compte = c.o.compte.empty() ? nomCompte(c.o, 0) : c.o.compte;
  if (!cx.ouvrir(c.o.port) || !identifier(c, cx, compte, false)) {
    std::printf("mix=une erreurs=identification\n");
    return 1;
  }
  cx.delai(600000);
  std::string r;
  const long long depart = nanosecondes();
  const bool ok = cx.envoyer(c.o.requete) && cx.recevoirUneFois(r);
  const double ms = static_cast<double>(nanosecondes() - depart) / 1e6;
  std::printf("mix=une duree_ms=%.1f reponse=%s\n", ms, ok ? r.c_str() : "(aucune)");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Contexte c;
  if (!lireOptions(argc, argv, c.o)) {
    std::fputs(kAide, stderr);
    return 2;
  }
  c.digestMotDePasse = digest(c.o.motDePasse);
  const std::string& mix = c.o.mix;
  if (mix == "inscription") return inscriptions(c);
  if (mix == "une") return une(c);
  if (mix == "ls" || mix == "cat" || mix == "find" || mix == "findR" || mix == "chercher" ||
      mix == "liens" || mix == "who" || mix == "absent" || mix == "ident" || mix == "requete") {
    return lancer(c, false, [&](int i, Connexion& cx, Mesures& m) { boucleLecture(c, cx, i, m); });
  }
  if (mix == "ecriture") {
    return lancer(c, false, [&](int i, Connexion& cx, Mesures& m) { boucleEcriture(c, cx, i, m); });
  }
  if (mix == "messages") {
    if (c.o.connexions % 2 != 0) ++c.o.connexions;
    std::vector<Paire> paires(static_cast<std::size_t>(c.o.connexions / 2));
    return lancer(c, false, [&](int i, Connexion& cx, Mesures& m) {
      Paire& p = paires[static_cast<std::size_t>(i / 2)];
      if (i % 2 == 0) {
        Mesures envoi;  // the sender's own round trips are not the figure
        boucleEnvoi(c, cx, i, p, envoi);
        m.erreurs += envoi.erreurs;
      } else {
        boucleReception(c, cx, p, m);
      }
    });
  }
  if (mix == "repos") {
    // Identified and silent for the whole duration; "pret" once every connection is in.
    return lancer(c, false, [&](int i, Connexion&, Mesures&) {
      if (i == 0) {
        std::printf("pret\n");
        std::fflush(stdout);
      }
      while (!c.fenetre.finie()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
  }
  std::fputs(kAide, stderr);
  return 2;
}

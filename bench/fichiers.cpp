// The attached files' figures, against a server already running on 127.0.0.1:12241 (see
// bench/fichiers.sh, which runs it in namespaces of its own):
//   --debit: the upload (41) and the download (43) of a 16 MiB file through the protocol,
//     beside a plain TCP copy of the same bytes over loopback in the same run (a thread of
//     this program reads what the other end sends), each the median of --tours rounds;
//   --image=CATEGORIE: as u00000 (bench_donnees' accounts), a 200 KiB PNG "photo.png"
//     attached to CATEGORIE and an article "illustre" there that shows it (bench/web.sh's
//     page-and-image figure);
//   --memoire=PID: 20 uploads of 16 MiB at once, the server's (PID) resident memory
//     sampled every 5 ms meanwhile; its peak beside the total of the uploads.
// Prints lines "cle=valeur ...".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocol/protocole.h"

namespace {

using Horloge = std::chrono::steady_clock;
constexpr std::size_t kTaille = 16u << 20;
constexpr std::size_t kMorceau = std::size_t{256} * 1024;

int connecter(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

bool toutEnvoyer(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One reply: what one read brings (the protocol's replies are short and alone).
std::string reponse(int fd) {
  char tampon[4096];
  const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
  return n > 0 ? std::string(tampon, static_cast<std::size_t>(n)) : std::string();
}

bool lireExactement(int fd, std::size_t taille, std::vector<char>& tampon) {
  while (taille > 0) {
    const ssize_t n = ::recv(fd, tampon.data(), std::min(taille, tampon.size()), 0);
    if (n <= 0) return false;
    taille -= static_cast<std::size_t>(n);
  }
  return true;
}

// An identified connection of an account that exists (00).
int identifie(const std::string& nom, const std::string& motDePasse) {
  const int fd = connecter(12241);
  toutEnvoyer(fd, "00#" + nom + "#" + protocole::texteDigest(motDePasse));
  const std::string r = reponse(fd);
  if (!r.starts_with("t")) {
    std::fprintf(stderr, "identification de %s : %s\n", nom.c_str(), r.c_str());
    std::exit(1);
  }
  return fd;
}

int inscrit(const std::string& nom) {
  const int fd = connecter(12241);
  toutEnvoyer(fd, "01#" + nom + "#" + protocole::texteDigest("pw-" + nom));
  const std::string r = reponse(fd);
  if (!r.starts_with("t")) {
    std::fprintf(stderr, "inscription de %s : %s\n", nom.c_str(), r.c_str());
    std::exit(1);
  }
  return fd;
}

// joindre of `octets` under `nom` in root; true on "Fichier ... joint.".
bool televerser(int fd, const std::string& nom, const std::string& octets) {
  toutEnvoyer(fd, "41#joindre#root#" + nom);
  if (reponse(fd) != "#t") return false;
  // The length message is read whole by joindre: no pause is needed after it.
  toutEnvoyer(fd, protocole::messageLongueur(octets.size()));
  for (std::size_t i = 0; i < octets.size(); i += kMorceau) {
    if (!toutEnvoyer(fd, std::string_view(octets).substr(i, kMorceau))) return false;
  }
  return reponse(fd).ends_with(" joint.");
}

bool telecharger(int fd, const std::string& nom, std::vector<char>& tampon) {
  toutEnvoyer(fd, "43#lireFichier#root#" + nom);
  const std::string longueur = reponse(fd);
  toutEnvoyer(fd, "ok");
  return lireExactement(fd, std::strtoull(longueur.c_str(), nullptr, 10), tampon);
}

double secondes(Horloge::time_point debut) {
  return std::chrono::duration<double>(Horloge::now() - debut).count();
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The plain TCP copy: a listener on 127.0.0.1:12300 that reads kTaille bytes then
// answers one byte (as the upload's final reply), or sends kTaille bytes (the download).
double copieTcp(bool versServeur, const std::string& octets) {
  const int ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int oui = 1;
  ::setsockopt(ecoute, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(12300);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ecoute, 1) != 0) {
    std::perror("bind");
    std::exit(1);
  }
  std::thread autre([&] {
    const int c = ::accept(ecoute, nullptr, nullptr);
    std::vector<char> tampon(kMorceau);
    if (versServeur) {
      lireExactement(c, octets.size(), tampon);
      toutEnvoyer(c, "k");
    } else {
      for (std::size_t i = 0; i < octets.size(); i += kMorceau) {
        toutEnvoyer(c, std::string_view(octets).substr(i, kMorceau));
      }
    }
    ::close(c);
  });
  const int fd = connecter(12300);
  const auto debut = Horloge::now();
  std::vector<char> tampon(kMorceau);
  if (versServeur) {
    for (std::size_t i = 0; i < octets.size(); i += kMorceau) {
      toutEnvoyer(fd, std::string_view(octets).substr(i, kMorceau));
    }
    reponse(fd);
  } else {
    lireExactement(fd, octets.size(), tampon);
  }
  const double s = secondes(debut);
  autre.join();
  ::close(fd);
  ::close(ecoute);
  return s;
}

long residentKo(int pid) {
  std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
  std::string ligne;
  while (std::getline(statut, ligne)) {
    if (ligne.starts_with("VmRSS:")) return std::strtol(ligne.c_str() + 6, nullptr, 10);
  }
  return -1;
}

std::string octetsDe(std::size_t taille, unsigned graine) {
  std::string s(taille, '\0');
  unsigned x = graine * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int tours = 3;
  int pid = -1;
  bool debit = false;
  std::string categorieImage;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--debit") debit = true;
    if (a.starts_with("--tours=")) tours = std::atoi(argv[i] + 8);
    if (a.starts_with("--memoire=")) pid = std::atoi(argv[i] + 10);
    if (a.starts_with("--image=")) categorieImage = std::string(a.substr(8));
  }
  if (debit) {
    const std::string octets = octetsDe(kTaille, 1);
    const int fd = inscrit("debit");
    std::vector<char> tampon(kMorceau);
    std::vector<double> envoi, lecture, tcpEnvoi, tcpLecture;
    for (auto* v : {&envoi, &lecture, &tcpEnvoi, &tcpLecture}) {
      v->reserve(static_cast<std::size_t>(tours));
    }
    for (int t = 0; t < tours; ++t) {
      tcpEnvoi.push_back(copieTcp(true, octets));
      auto debut = Horloge::now();
      if (!televerser(fd, "f" + std::to_string(t) + ".bin", octets)) return 1;
      envoi.push_back(secondes(debut));
      tcpLecture.push_back(copieTcp(false, octets));
      debut = Horloge::now();
      if (!telecharger(fd, "f" + std::to_string(t) + ".bin", tampon)) return 1;
      lecture.push_back(secondes(debut));
    }
    const double mio = static_cast<double>(kTaille) / (1 << 20);
    std::printf(
        "televersement_mio_s=%.0f tcp_envoi_mio_s=%.0f rapport_televersement=%.2f "
        "telechargement_mio_s=%.0f tcp_lecture_mio_s=%.0f rapport_telechargement=%.2f\n",
        mio / mediane(envoi), mio / mediane(tcpEnvoi), mediane(tcpEnvoi) / mediane(envoi),
        mio / mediane(lecture), mio / mediane(tcpLecture), mediane(tcpLecture) / mediane(lecture));
  }
  if (!categorieImage.empty()) {
    const int fd = identifie("u00000", "mdp");
    const std::string image = "\x89PNG\r\n\x1a\n" + octetsDe(200 * 1024 - 8, 7);
    toutEnvoyer(fd, "41#joindre#" + categorieImage + "#photo.png");
    if (reponse(fd) != "#t") return 1;
    toutEnvoyer(fd, protocole::messageLongueur(image.size()));
    toutEnvoyer(fd, image);
    if (!reponse(fd).ends_with(" joint.")) return 1;
    const std::string texte = "xxxxxxxxxxxxxxxx une photo :\n\n![la photo](photo.png)\n";
    toutEnvoyer(fd, "11#mkArt#" + categorieImage + "#illustre");
    if (reponse(fd) != "#t") return 1;
    toutEnvoyer(fd, std::to_string(texte.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    toutEnvoyer(fd, texte);
    const std::string fin = reponse(fd);
    std::printf("image=%zu article=%s\n", image.size(), fin.c_str());
  }
  if (pid > 0) {
    constexpr int kParalleles = 20;
    std::vector<int> connexions;
    connexions.reserve(kParalleles);
    for (int i = 0; i < kParalleles; ++i) connexions.push_back(inscrit("m" + std::to_string(i)));
    const long avant = residentKo(pid);
    std::atomic<long> pic{avant};
    std::atomic<bool> fini{false};
    std::thread mesure([&] {
      while (!fini) {
        pic = std::max(pic.load(), residentKo(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    std::atomic<int> reussis{0};
    std::vector<std::thread> fils;
    fils.reserve(kParalleles);
    const auto debut = Horloge::now();
    for (int i = 0; i < kParalleles; ++i) {
      fils.emplace_back([&, i] {
        // Each its own bytes: twenty contents, none shared.
        const std::string octets = octetsDe(kTaille, static_cast<unsigned>(i) + 100);
        if (televerser(connexions[static_cast<std::size_t>(i)], "p" + std::to_string(i) + ".bin",
                       octets)) {
          ++reussis;
        }
      });
    }
    for (auto& f : fils) f.join();
    const double duree = secondes(debut);
    fini = true;
    mesure.join();
    const double total = kParalleles * static_cast<double>(kTaille) / 1024;
    std::printf(
        "paralleles=%d reussis=%d duree_s=%.2f rss_avant_mio=%.1f rss_pic_mio=%.1f "
        "total_mio=%.0f pic_sur_total=%.3f\n",
        kParalleles, reussis.load(), duree, avant / 1024.0, pic.load() / 1024.0, total / 1024,
        (pic.load() - avant) / total);
  }
  return 0;
}

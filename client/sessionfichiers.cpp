// The attached files' commands: the upload streams the local file's bytes (any value)
// in pieces, the download writes the bytes read as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "client/session.h"
#include "client/textesclient.h"
#include "common/fichieratomique.h"
#include "protocol/codes.h"
#include "protocol/echanges.h"
#include "protocol/protocole.h"

namespace {

using namespace textesclient;
using std::string;

// Pieces of an upload read from the local file: large, so that a big file goes at the
// speed of the connection, and one at a time, so that memory holds one piece.
constexpr std::size_t kMorceauEnvoi = std::size_t{256} * 1024;

string nomDeBase(const string& chemin) {
  const std::size_t barre = chemin.rfind('/');
  return barre == string::npos ? chemin : chemin.substr(barre + 1);
}

}  // namespace

void Session::joindre(const Arguments& a) {
  const int fd = ::open(a[0].c_str(), O_RDONLY | O_CLOEXEC);
  struct stat etat {};
  if (fd < 0 || ::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
    if (fd >= 0) ::close(fd);
    affichage_.phrase(string(kFichierIllisible) + a[0] + ".");
    return;
  }
  const Chemin::Cible cible = chemin_.cible(a.size() == 2 ? a[1] : nomDeBase(a[0]));
  if (!envoyer(codes::kJoindre, {cible.categorie, cible.nom})) {
    ::close(fd);
    return;
  }
  echanges::Deroulement creation = echanges::Deroulement::creation();
  if (!derouler(creation)) {
    ::close(fd);
    return;
  }
  if (!creation.fini()) {
    // The padded length, which joindre reads whole (no pause is needed after it), then
    // the bytes as they are read.
    bool ok =
        connexion_.envoyer(protocole::messageLongueur(static_cast<std::size_t>(etat.st_size)));
    const auto tampon = std::make_unique<char[]>(kMorceauEnvoi);
    for (off_t reste = etat.st_size; ok && reste > 0;) {
      const ssize_t n = ::read(fd, tampon.get(), kMorceauEnvoi);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const std::size_t utiles = static_cast<std::size_t>(std::min<off_t>(n, reste));
      ok = connexion_.envoyer(std::string_view(tampon.get(), utiles));
      reste -= static_cast<off_t>(utiles);
    }
    ::close(fd);
    if (!ok) {
      serveurParti();
      return;
    }
    creation.televerse();
    if (!derouler(creation)) return;
  } else {
    ::close(fd);
  }
  affichage_.reponse(creation.resultat());
}

void Session::fichiers(const Arguments& a) {
  const string chemin = a.empty() ? chemin_.texte() : chemin_.texte(chemin_.resoudre(a[0]));
  lireTexte(codes::kFichiers, {chemin});
}

void Session::telecharger(const Arguments& a) {
  const Chemin::Cible cible = chemin_.cible(a[0]);
  const string destination = a.size() == 2 ? a[1] : cible.nom;
  if (!envoyer(codes::kLireFichier, {cible.categorie, cible.nom})) return;
  string octets;
  if (!recevoirTexte(&octets)) return;
  if (!ecrireFichierAtomique(destination, octets)) {
    affichage_.phrase(string(kFichierNonEcrit) + destination + ".");
    return;
  }
  affichage_.phrase(cible.nom + " : " + std::to_string(octets.size()) + string(kOctetsEcrits) +
                    destination + ".");
}

void Session::rmFichier(const Arguments& a) { surCible(codes::kRmFichier, a[0]); }

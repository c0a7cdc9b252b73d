// The article commands: the exchanges in which texts travel after the request.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "client/commandesclient.h"
#include "client/session.h"
#include "client/textesclient.h"
#include "protocol/echanges.h"

namespace {

using namespace textesclient;
using std::string;

enum Code {
  kMkArt = 11,
  kMdArt = 12,
  kRmArt = 13,
  kMdArtD = 14,
  kCat = 24,
  kHistorique = 35,
  kCatRevision = 36,
  kDiff = 37,
  kRestaurer = 38,
  kModifications = 39,
};

constexpr std::string_view kForcer = "-a";
// The start of the server's replies to an upload that its inactivity delay cut; the
// server then closes the connection.
constexpr std::string_view kDelaiDepasse = "Délai dépassé : ";
constexpr int kIdentification = 0;

bool lireFichier(const string& chemin, string* contenu) {
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return false;
  std::ostringstream tout;
  tout << fichier.rdbuf();
  if (fichier.bad()) return false;
  *contenu = tout.str();
  return true;
}

// Writes `texte` to a new private file (mode 0600) in $TMPDIR or /tmp; its path, or
// empty with `*erreur` set.
string garderDansUnFichier(const string& texte, string* erreur) {
  const char* dossier = std::getenv("TMPDIR");
  string chemin = string(dossier != nullptr && *dossier != '\0' ? dossier : "/tmp") +
                  "/wikiclient-texte-XXXXXX";
  const int fd = ::mkstemp(chemin.data());
  if (fd < 0) {
    *erreur = std::strerror(errno);
    return {};
  }
  std::size_t ecrits = 0;
  while (ecrits < texte.size()) {
    const ssize_t n = ::write(fd, texte.data() + ecrits, texte.size() - ecrits);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *erreur = std::strerror(errno);
      ::close(fd);
      return {};
    }
    ecrits += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    *erreur = std::strerror(errno);
    return {};
  }
  return chemin;
}

}  // namespace

// The reply "#t" invites the text; anything glued after it is the next message.
bool Session::attendreInvitation() {
  string reponse, reste;
  if (!attendreReponse(&reponse)) return false;
  if (!echanges::estInvitation(reponse, &reste)) {
    affichage_.reponse(reponse);
    return false;
  }
  if (!reste.empty()) connexion_.remettre(Message{Message::Genre::kReponse, reste});
  return true;
}

// The server's side of a text: its length, our acknowledgement, then that many bytes.
bool Session::recevoirTexte(string* texte) {
  string reponse;
  std::size_t longueur = 0;
  if (!attendreReponse(&reponse)) return false;
  if (!echanges::longueurAnnoncee(reponse, &longueur)) {
    affichage_.reponse(reponse);
    return false;
  }
  if (!connexion_.envoyer(echanges::kAccuse)) {
    serveurParti();
    return false;
  }
  const auto etat = connexion_.octets(longueur, texte, delaiReponse_);
  if (etat == Connexion::Attente::kFermee) serveurParti();
  if (etat == Connexion::Attente::kDelai) affichage_.phrase(kPasDeReponse);
  return etat == Connexion::Attente::kRecu;
}

// False when a send failed: the connection is gone, but what the server said before it
// closed may still be read.
bool Session::televerser(const string& texte) {
  const std::vector<string> messages = echanges::messagesTeleversement(texte);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i == 1) std::this_thread::sleep_for(echanges::kPauseApresLongueur);
    if (!connexion_.envoyer(messages[i])) return false;
  }
  return true;
}

bool Session::reponseDejaArrivee(string* reponse) {
  connexion_.lireDisponible();
  Message message;
  while (connexion_.aDesMessages() &&
         connexion_.prochainMessage(&message, std::chrono::milliseconds(0)) ==
             Connexion::Attente::kRecu) {
    if (message.genre == Message::Genre::kReponse) {
      *reponse = std::move(message.texte);
      return true;
    }
    affichage_.arrivee(message);
  }
  return false;
}

void Session::finirTeleversement(const string& texte, const string& source) {
  string reponse;
  // A server whose deadline passed while the user edited has answered already, and a
  // text sent now would reach a closed connection.
  bool repondu = reponseDejaArrivee(&reponse);
  if (!repondu) {
    const bool envoye = televerser(texte);
    repondu = envoye ? attendreReponse(&reponse) : reponseDejaArrivee(&reponse);
    if (!envoye && !repondu) serveurParti();
  }
  if (!repondu) return;
  affichage_.reponse(reponse);
  if (reponse.starts_with(kDelaiDepasse)) reprendreApresDelai(texte, source);
}

void Session::reprendreApresDelai(const string& texte, const string& source) {
  string erreur;
  string chemin = source.empty() ? garderDansUnFichier(texte, &erreur) : source;
  if (chemin.empty()) {
    affichage_.phrase(string(kTexteNonGarde) + erreur + ".");
  } else {
    affichage_.phrase(string(kTexteGarde) + chemin + ".");
  }
  connexion_.fermer();
  if (!connexion_.rouvrir(&erreur)) {
    affichage_.phrase(string(kReconnexionImpossible) + erreur);
    utilisateur_.clear();
    echec_ = true;
    return;
  }
  string reponseIdentification;
  if (!utilisateur_.empty() &&
      requete(kIdentification, {utilisateur_, digest_}, &reponseIdentification) &&
      reponseIdentification.starts_with("t")) {
    affichage_.phrase(string(kReconnecte) + utilisateur_ + ".");
    return;
  }
  affichage_.phrase(string(kReconnexionImpossible) + string(kIdentificationRefusee));
  utilisateur_.clear();
}

// The edited text, without the zero bytes the server cannot take.
bool Session::texteAEnvoyer(const string& initial, string* texte) {
  if (!editeur_.editer(initial, texte)) {
    affichage_.phrase(kEditeurEchec);
    *texte = initial;
  }
  if (echanges::retirerOctetsNuls(texte)) affichage_.phrase(kOctetsNulsRetires);
  return true;
}

void Session::lireTexte(int code, const Arguments& champs) {
  string texte;
  if (envoyer(code, champs) && recevoirTexte(&texte)) affichage_.reponse(texte);
}

void Session::cat(const Arguments& a) {
  const Chemin::Cible cible = chemin_.cible(a[0]);
  lireTexte(kCat, {cible.categorie, cible.nom});
}

// ---- History ----

void Session::historique(const Arguments& a) {
  const Chemin::Cible cible = chemin_.cible(a[0]);
  lireTexte(kHistorique, {cible.categorie, cible.nom});
}

void Session::catRevision(const Arguments& a) {
  const Chemin::Cible cible = chemin_.cible(a[0]);
  lireTexte(kCatRevision, {cible.categorie, cible.nom, a[1]});
}

void Session::diff(const Arguments& a) {
  const Chemin::Cible cible = chemin_.cible(a[0]);
  lireTexte(kDiff, {cible.categorie, cible.nom, a[1], a[2]});
}

void Session::restaurer(const Arguments& a) { surCible(kRestaurer, a[0], {a[1]}); }

void Session::modifications(const Arguments& a) { lireTexte(kModifications, a); }

void Session::mkArt(const Arguments& a) {
  string texte;
  const bool depuisFichier = a.size() == 2;
  if (depuisFichier) {
    if (!lireFichier(a[1], &texte)) {
      affichage_.phrase(string(kFichierIllisible) + a[1] + ".");
      return;
    }
    if (texte.find('\0') != string::npos) {
      affichage_.phrase(kOctetNul);
      return;
    }
  }
  const Chemin::Cible cible = chemin_.cible(a[0]);
  if (!envoyer(kMkArt, {cible.categorie, cible.nom}) || !attendreInvitation()) return;
  if (!depuisFichier) texteAEnvoyer("", &texte);
  finirTeleversement(texte, depuisFichier ? a[1] : string());
}

void Session::mdArt(const Arguments& a) {
  Arguments suite(a.begin() + 1, a.end());
  const bool forcer = !suite.empty() && suite.back() == kForcer;
  if (forcer) suite.pop_back();
  if (suite.size() > 1) {
    affichage_.phrase(string(kMauvaisNombre) + commandeClient("mdArt")->usage);
    return;
  }
  const Chemin::Cible cible = chemin_.cible(a[0]);
  const string nouveau = suite.empty() ? cible.nom : suite[0];
  Arguments champs = {cible.categorie, cible.nom, nouveau};
  if (forcer) champs.emplace_back(kForcer);
  if (!envoyer(kMdArt, champs) || !attendreInvitation()) return;
  if (nouveau == cible.nom) {
    string actuel, texte;
    if (!recevoirTexte(&actuel)) return;
    texteAEnvoyer(actuel, &texte);
    finirTeleversement(texte, {});
    return;
  }
  string reponse;
  if (attendreReponse(&reponse)) affichage_.reponse(reponse);
}

void Session::rmArt(const Arguments& a) {
  if (a.size() == 2 && a[1] != kForcer) {
    affichage_.phrase(string(kMauvaisNombre) + commandeClient("rmArt")->usage);
    return;
  }
  surCible(kRmArt, a[0], a.size() == 2 ? Arguments{string(kForcer)} : Arguments{});
}

void Session::mdArtD(const Arguments& a) { droits(kMdArtD, a); }

// The article commands: the exchanges in which texts travel after the request.
#include <cstdlib>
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

bool lireFichier(const string& chemin, string* contenu) {
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return false;
  std::ostringstream tout;
  tout << fichier.rdbuf();
  if (fichier.bad()) return false;
  *contenu = tout.str();
  return true;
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

bool Session::televerser(const string& texte) {
  const std::vector<string> messages = echanges::messagesTeleversement(texte);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i == 1) std::this_thread::sleep_for(echanges::kPauseApresLongueur);
    if (!connexion_.envoyer(messages[i])) {
      serveurParti();
      return false;
    }
  }
  return true;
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
  string reponse;
  if (televerser(texte) && attendreReponse(&reponse)) affichage_.reponse(reponse);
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
    if (!televerser(texte)) return;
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

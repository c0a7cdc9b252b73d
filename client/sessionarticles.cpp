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
#include "protocol/phrases.h"

namespace {

using namespace textesclient;
using std::string;

// Request codes for the commands below, handed to envoyer directly or through lireTexte, surCible
// and droits. The numbers belong to the protocol, so changing one changes what the server is asked
// to do.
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
  kCorbeille = 48,
  kRetablir = 49,
  kDeplacer = 51,
};

// Accepted as the last typed argument of mdArt and rmArt, and sent on to the server unchanged as
// an extra field.
constexpr std::string_view kForcer = "-a";

// Reads the file as raw bytes. When it cannot be opened, `*contenu` is left as it was.
bool lireFichier(const string& chemin, string* contenu) {
  std::ifstream fichier(chemin, std::ios::binary);
  if (!fichier) return false;
  std::ostringstream tout;
  // An empty file inserts nothing, which sets the fail bit of `tout`; that bit is not consulted,
  // so an empty file gives an empty text and true.
  tout << fichier.rdbuf();
  if (fichier.bad()) return false;
  *contenu = tout.str();
  return true;
}

// Writes `texte` to a new private file (mode 0600) in $TMPDIR or /tmp; its path, or
// empty with `*erreur` set.
string garderDansUnFichier(const string& texte, string* erreur) {
  const char* dossier = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset; otherwise the path would start at the root
  // directory.
  string chemin = string(dossier != nullptr && *dossier != '\0' ? dossier : "/tmp") +
                  "/wikiclient-texte-XXXXXX";
  // mkstemp replaces the six X in place, hence the writable data(); from here on `chemin` holds
  // the real path.
  const int fd = ::mkstemp(chemin.data());
  if (fd < 0) {
    *erreur = std::strerror(errno);
    return {};
  }
  std::size_t ecrits = 0;
  // write may take only part of the text, so the loop resumes at `ecrits` until the whole of it is
  // written.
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
  // A failing close counts as a failure to keep the text, since some file systems report a write
  // error only there.
  if (::close(fd) != 0) {
    *erreur = std::strerror(errno);
    return {};
  }
  return chemin;
}

}  // namespace

// Drives an exchange until it ends or wants the text to upload. False when the server
// went away or did not answer in time (already said), or, with `envoiEchoue`, when a
// send failed (set, nothing said: what the server sent before it closed may be read).
bool Session::derouler(echanges::Deroulement& deroulement, bool* envoiEchoue) {
  using Genre = echanges::Deroulement::Etape::Genre;
  // Each turn asks the exchange for its next step, carries it out, and feeds what was received
  // back with recu before asking again.
  for (;;) {
    echanges::Deroulement::Etape etape = deroulement.suivante();
    switch (etape.genre) {
      case Genre::kEnvoyer:
        if (!connexion_.envoyer(etape.texte)) {
          if (envoiEchoue != nullptr) {
            *envoiEchoue = true;
          } else {
            serveurParti();
          }
          return false;
        }
        break;
      case Genre::kPause:
        std::this_thread::sleep_for(echanges::kPauseApresLongueur);
        break;
      case Genre::kAttendreReponse: {
        string reponse;
        if (!attendreReponse(&reponse)) return false;
        deroulement.recu(std::move(reponse));
        break;
      }
      case Genre::kPreparerLecture:  // the connection reads text bytes when asked
        break;
      case Genre::kLireTexte: {
        string texte;
        const auto etat = connexion_.octets(etape.octets, &texte, delaiReponse_);
        // A closed connection and a passed deadline each get their own sentence here, so the
        // caller only has to return.
        if (etat == Connexion::Attente::kFermee) serveurParti();
        if (etat == Connexion::Attente::kDelai) affichage_.phrase(kPasDeReponse);
        if (etat != Connexion::Attente::kRecu) return false;
        deroulement.recu(std::move(texte));
        break;
      }
      case Genre::kRemettre:
        connexion_.remettre(Message{Message::Genre::kReponse, std::move(etape.texte)});
        break;
      // Both ends return true; the caller tells them apart with fini(), as mkArt and mdArt do
      // before they ask for a text.
      case Genre::kDemanderTexte:
      case Genre::kFini:
        return true;
    }
  }
}

// A reading exchange: the text, or false once the refusal is shown.
bool Session::recevoirTexte(string* texte) {
  echanges::Deroulement lecture = echanges::Deroulement::lecture();
  if (!derouler(lecture)) return false;
  // Without a text, resultat() holds the server's refusal. It is shown here, so callers must not
  // show it a second time.
  if (!lecture.texteLu()) {
    affichage_.reponse(lecture.resultat());
    return false;
  }
  *texte = lecture.resultat();
  return true;
}

// Takes in what is already there, then empties the queue with a zero timeout so that it does not
// wait for a reply. Messages met before the reply are shown rather than dropped, and the search
// stops at the first reply.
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

void Session::finirTeleversement(echanges::Deroulement& deroulement, const string& texte,
                                 const string& source) {
  string reponse;
  // A server whose deadline passed while the user edited has answered already, and a
  // text sent now would reach a closed connection.
  bool repondu = reponseDejaArrivee(&reponse);
  if (!repondu) {
    deroulement.televerser(texte);
    bool envoiEchoue = false;
    if (derouler(deroulement, &envoiEchoue)) {
      repondu = true;
      reponse = deroulement.resultat();
    } else if (envoiEchoue) {
      // A failed send does not prove that there is no answer: the server may have replied and then
      // closed. The reply is looked for first, and serveurParti speaks only when there is none.
      repondu = reponseDejaArrivee(&reponse);
      if (!repondu) serveurParti();
    }
  }
  // The user has already been told why by derouler or serveurParti, so nothing is added.
  if (!repondu) return;
  affichage_.reponse(reponse);
  // The server closes the connection after such a reply.
  if (reponse.starts_with(phrases::kPrefixeDelaiDepasse)) reprendreApresDelai(texte, source);
}

void Session::reprendreApresDelai(const string& texte, const string& source) {
  string erreur;
  // A text that came from a file is still in that file, so its path is given back and no copy is
  // made. Only text from the editor needs a new file.
  string chemin = source.empty() ? garderDansUnFichier(texte, &erreur) : source;
  if (chemin.empty()) {
    affichage_.phrase(string(kTexteNonGarde) + erreur + ".");
  } else {
    affichage_.phrase(string(kTexteGarde) + chemin + ".");
  }
  // The old connection is dropped before the new one is made, and the text is saved before either,
  // so a failed reconnection cannot lose it.
  connexion_.fermer();
  // This is the overload without arguments, which connects again, not the trash command of the
  // same name.
  retablir();
}

// The edited text, without the zero bytes the server cannot take.
bool Session::texteAEnvoyer(const string& initial, string* texte) {
  // When the editor fails, the starting text takes the place of the result and the function still
  // returns true, so the exchange already open with the server can go on to its end.
  if (!editeur_.editer(initial, texte)) {
    affichage_.phrase(kEditeurEchec);
    *texte = initial;
  }
  if (echanges::retirerOctetsNuls(texte)) affichage_.phrase(kOctetsNulsRetires);
  return true;
}

void Session::lireTexte(int code, const Arguments& champs) {
  string texte;
  // The && keeps recevoirTexte from waiting for the answer to a request that was not sent.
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

// The argument count must be checked before the call, since a[0] and a[1] are read directly; diff
// likewise needs three arguments.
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

// ---- Trash and moves ----

void Session::corbeille(const Arguments& a) {
  // Without an argument, "." is resolved, as if the user had typed it.
  lireTexte(kCorbeille, {chemin_.texte(chemin_.resoudre(a.empty() ? "." : a[0]))});
}

// Distinct from retablir() without arguments, which restores the connection.
void Session::retablir(const Arguments& a) { surCible(kRetablir, a[0]); }

void Session::deplacer(const Arguments& a) {
  // The destination is resolved on the client and sent as a path text, so the server does not
  // depend on how the user typed it.
  surCible(kDeplacer, a[0], {chemin_.texte(chemin_.resoudre(a[1]))});
}

void Session::mkArt(const Arguments& a) {
  string texte;
  const bool depuisFichier = a.size() == 2;
  if (depuisFichier) {
    // The file is read and checked before the request goes out, so a bad file leaves no exchange
    // half done on the server.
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
  if (!envoyer(kMkArt, {cible.categorie, cible.nom})) return;
  echanges::Deroulement creation = echanges::Deroulement::creation();
  if (!derouler(creation)) return;
  // Finished at this point means that the server ended the exchange without asking for a text, so
  // its reply is shown and the editor is not opened.
  if (creation.fini()) {
    affichage_.reponse(creation.resultat());
    return;
  }
  if (!depuisFichier) texteAEnvoyer("", &texte);
  finirTeleversement(creation, texte, depuisFichier ? a[1] : string());
}

void Session::mdArt(const Arguments& a) {
  // After the article come an optional new name and an optional "-a". For "x y -a", `suite` starts
  // as {y, -a}, then the flag is removed and {y} remains; for "x -a" it ends empty and the name
  // stays x.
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
  if (!envoyer(kMdArt, champs)) return;
  // The exchange is told whether the name stays the same, so this comparison must use the same
  // `nouveau` as the request.
  echanges::Deroulement edition = echanges::Deroulement::edition(nouveau == cible.nom);
  if (!derouler(edition)) return;
  if (edition.fini()) {
    affichage_.reponse(edition.resultat());
    return;
  }
  string texte;
  texteAEnvoyer(edition.texteActuel(), &texte);
  // The source is empty because the text came from the editor; after a deadline it must therefore
  // be saved to a new file.
  finirTeleversement(edition, texte, {});
}

void Session::rmArt(const Arguments& a) {
  // A second argument other than "-a" gets the usage sentence, and no request is sent.
  if (a.size() == 2 && a[1] != kForcer) {
    affichage_.phrase(string(kMauvaisNombre) + commandeClient("rmArt")->usage);
    return;
  }
  surCible(kRmArt, a[0], a.size() == 2 ? Arguments{string(kForcer)} : Arguments{});
}

void Session::mdArtD(const Arguments& a) { droits(kMdArtD, a); }

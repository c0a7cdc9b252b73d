// Files attached to categories: joindre, fichiers, lireFichier, rmFichier. The checks run
// under the shared server lock; the bytes travel and reach the disk with no server lock
// held; a change is recorded under the exclusive lock after checking again what another
// connection may have changed meanwhile, and replied to once its record is committed.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/noms.h"
#include "documents/actionsdisque.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "files/depot.h"
#include "files/tablefichiers.h"
#include "history/corbeille.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/verdict.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/journal.h"
#include "store/sqlite.h"

namespace {

using fichiers::Fiche;
using fichiers::TableFichiers;

constexpr const char* kLibelleRecvJoindre = "recv dans joindre";
constexpr const char* kLibelleRecvLireFichier = "recv dans lireFichier";
constexpr std::string_view kTableIllisible = "Table des fichiers illisible : ";
// The bytes of a file move in pieces of this size, to the disk and to the client: 20
// uploads at once hold 20 of them, whatever the files' sizes.
constexpr std::size_t kTailleMorceau = std::size_t{256} * 1024;

// A name a file may bear: no "/", then the rules of mkArt's names (no leading ".", only
// visible characters, one path component on one line), and an extension after a dot
// that is neither its first nor its last character.
Verdict verifierNomFichier(const std::string& nom) {
  if (nom.find('/') != std::string::npos) return Verdict::refus(phrases::kNomInvalide);
  if (nom.starts_with(".")) return Verdict::refus(phrases::kPremiereLettrePoint);
  if (!estNomVisible(nom)) return Verdict::refus(phrases::kNomInvisible);
  if (!estComposantDeChemin(nom) || !tientSurUneLigne(nom)) {
    return Verdict::refus(phrases::kNomInvalide);
  }
  const std::size_t point = nom.rfind('.');
  if (point == std::string::npos || point + 1 == nom.size()) {
    return Verdict::refus(phrases::kNomInvalide);
  }
  return Verdict::admis();
}

// The category a request names, once its right is checked: the category and its path,
// or the refusal.
struct CategorieVisee {
  std::shared_ptr<Categorie> categorie;
  std::string chemin;
  Verdict verdict = Verdict::admis();
};

CategorieVisee categorieVisee(Wiki& wiki, int slot, const std::string& chemin, Wiki::Droit droit,
                              bool pourEcrire) REQUIRES_SHARED(wiki.verrouServeur()) {
  CategorieVisee v;
  const auto noeud = wiki.extractionChemin(chemin);
  if (noeud == nullptr) {
    v.verdict = Verdict::refus(phrases::kCategorieIntrouvable);
    return v;
  }
  if (!noeud->estCategorie()) {
    v.verdict =
        Verdict::refus(pourEcrire ? phrases::kDansUnFichier : phrases::kCategorieIntrouvable);
    return v;
  }
  v.categorie = std::dynamic_pointer_cast<Categorie>(noeud);
  v.chemin = v.categorie->absoluteAdresse();
  if (!wiki.aLeDroit(droit, v.categorie.get(), wiki.getUtilisateur(slot))) {
    v.verdict = Verdict::refus(pourEcrire ? std::string(phrases::kDroitCreerArticle) +
                                                v.categorie->getNom() + "."
                                          : std::string(phrases::kLectureCategorieInterdite));
    v.categorie.reset();
  }
  return v;
}

// The category a reading names, with the read right; otherwise the refusal is sent.
std::optional<CategorieVisee> categorieLisible(Wiki& wiki, int slot, const std::string& chemin)
    EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnPartage);
  CategorieVisee visee = categorieVisee(wiki, slot, chemin, Wiki::Droit::kLecture, false);
  if (visee.verdict.estAdmis()) return visee;
  wiki.Envoyer(slot, visee.verdict.reponse());
  return std::nullopt;
}

// A query of the files' table on a read connection; a failure is reported on the console
// and the query's `defaut` returned.
template <class Requete, class Defaut>
auto lireTable(Wiki& wiki, Requete&& requete, Defaut defaut) -> decltype(requete(nullptr)) {
  try {
    const store::Journal::Lecture connexion = wiki.journal().lecture();
    return requete(connexion.db());
  } catch (const std::runtime_error& e) {
    console::ligne(std::string(kTableIllisible) + e.what());
    return defaut;
  }
}

// Reads exactly `taille` bytes from the client into `tampon`; false when the connection
// closed, failed or went silent (reported under `libelle`).
bool lireExactement(Wiki& wiki, int slot, char* tampon, std::size_t taille, const char* libelle) {
  std::size_t lus = 0;
  while (lus < taille) {
    const ssize_t n = outilsdoc::lireClient(wiki, slot, tampon + lus, taille - lus);
    if (n <= 0) {
      if (n == outilsdoc::kLectureEchouee) console::erreurSysteme(libelle);
      if (n == outilsdoc::kLectureExpiree) console::ligne(reponsesdoc::kDelaiDepasse);
      return false;
    }
    lus += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the upload's length message: padded with zero bytes to one request's size (as
// both clients send it), it is read whole, so that the bytes after it are the content's
// alone; digits alone in their read are the unpadded form of a client that pauses after
// them.
bool lireLongueur(Wiki& wiki, int slot, char* message) {
  const ssize_t n = outilsdoc::lireClient(wiki, slot, message, Wiki::kTailleRequete);
  if (n <= 0) {
    if (n == outilsdoc::kLectureEchouee) console::erreurSysteme(kLibelleRecvJoindre);
    if (n == outilsdoc::kLectureExpiree) console::ligne(reponsesdoc::kDelaiDepasse);
    return false;
  }
  const auto lus = static_cast<std::size_t>(n);
  if (lus == Wiki::kTailleRequete || message[lus - 1] != '\0') return true;
  return lireExactement(wiki, slot, message + lus, Wiki::kTailleRequete - lus, kLibelleRecvJoindre);
}

// Sends bytes of any value to the client, whole, without the console's trace.
bool envoyerOctets(int fd, const char* octets, std::size_t taille) {
  while (taille > 0) {
    const ssize_t n = ::send(fd, octets, taille, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    octets += n;
    taille -= static_cast<std::size_t>(n);
  }
  return true;
}

// The upload's announced length: its decimal digits, read as atoi reads them.
long long longueurAnnoncee(const char* message) {
  const long long longueur = std::strtoll(message, nullptr, 10);
  return longueur < 0 ? 0 : longueur;
}

}  // namespace

void Wiki::preparerFichiers() {
  try {
    depot_ = std::make_unique<fichiers::Depot>();
    {
      // The server serves nobody yet: the writing connection is free.
      sqlite3* db = journal_->ecriture();
      store::Transaction transaction(db);
      corbeille_->purger(db, static_cast<std::int64_t>(std::time(nullptr)));
      transaction.valider();
    }
    // The sweep below takes what the drop left unnamed.
    tableFichiers_.prendreLiberes();
    std::set<std::string> gardes;
    {
      const store::Journal::Lecture connexion = journal_->lecture();
      gardes = TableFichiers::empreintes(connexion.db());
    }
    depot_->nettoyer(gardes);
  } catch (const std::runtime_error& e) {
    console::ligne(e.what());
    console::vider();
    std::fflush(nullptr);
    ::_exit(1);
  }
}

void Wiki::reclamerSiOrphelin(const std::string& empreinte) {
  depot_->supprimerSiOrphelin(empreinte, [&] {
    return lireTable(
        *this, [&](sqlite3* db) { return TableFichiers::estReference(db, empreinte); }, true);
  });
}

void Wiki::reclamerFichiersLiberes() {
  actionsdisque::executer([this] {
    for (const std::string& empreinte : tableFichiers_.prendreLiberes()) {
      reclamerSiOrphelin(empreinte);
    }
  });
}

// --- joindre -------------------------------------------------------------------------

void Wiki::joindre(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  CategorieVisee visee;
  {
    Section section(*this, kEnPartage);
    Verdict verdict = verifierNomFichier(nom);
    if (verdict.estAdmis()) {
      visee = categorieVisee(*this, slot, champs[0], Droit::kEcriture, true);
      verdict = visee.verdict;
      if (verdict.estAdmis() && outilsdoc::cheminTropLong(visee.chemin, nom, 0)) {
        verdict = Verdict::refus(phrases::kNomInvalide);
      }
    }
    if (!verdict.estAdmis()) {
      Envoyer(slot, verdict.reponse());
      return;
    }
  }
  Envoyer(slot, reponsesdoc::kInvitationTexte);
  // The length message is exactly one request's size (digits, then zero bytes), so the
  // bytes after it are the content's alone.
  char message[kTailleRequete + 1] = {};
  if (!lireLongueur(*this, slot, message)) return;
  const long long longueur = longueurAnnoncee(message);
  const long long limite = getParametres().tailleMaxFichier;
  const auto tampon = std::make_unique<char[]>(kTailleMorceau);
  std::optional<fichiers::Depot::Televersement> televersement;
  if (longueur <= limite) televersement.emplace(*depot_);
  bool disque = !televersement || televersement->ouvert();
  // Every announced byte is read, kept or not, so that none is taken for a request.
  for (long long reste = longueur; reste > 0;) {
    const std::size_t taille = static_cast<std::size_t>(
        std::min<long long>(reste, static_cast<long long>(kTailleMorceau)));
    const ssize_t n = outilsdoc::lireClient(*this, slot, tampon.get(), taille);
    if (n <= 0) {
      if (n == outilsdoc::kLectureEchouee) console::erreurSysteme(kLibelleRecvJoindre);
      if (n == outilsdoc::kLectureExpiree) {
        console::ligne(reponsesdoc::kDelaiDepasse);
        Envoyer(slot, phrases::kFichierIncomplet);
      }
      return;
    }
    reste -= n;
    if (televersement && disque) {
      disque = televersement->ecrire(std::string_view(tampon.get(), static_cast<std::size_t>(n)));
    }
  }
  if (!televersement) {
    Envoyer(slot, std::string(phrases::kFichierTropVolumineux) + std::to_string(limite) +
                      std::string(phrases::kOctetsAuPlus));
    return;
  }
  fichiers::Contenu contenu;
  fichiers::Depot::Epingle epingle;
  if (!disque || !televersement->terminer(&contenu, &epingle)) {
    console::erreurSysteme(kLibelleRecvJoindre);
    Envoyer(slot, phrases::kFichierNonEcrit);
    return;
  }
  bool note = false;
  {
    Section section(*this, kEnExclusif);
    if (!outilsdoc::estDansArbre(*visee.categorie, *getHierarchieDoc())) {
      Envoyer(slot, phrases::kCategorieIntrouvable);
    } else if (!aLeDroit(Droit::kEcriture, visee.categorie.get(), getUtilisateur(slot))) {
      Envoyer(slot, std::string(phrases::kDroitCreerArticle) + visee.categorie->getNom() + ".");
    } else {
      store::Changement c;
      c.sorte = store::Sorte::kFichierJoint;
      c.categorie = true;
      c.chemin = visee.categorie->absoluteAdresse();
      c.nouveauNom = nom;
      c.auteur = getUtilisateur(slot)->getNom();
      c.empreinte = contenu.empreinte;
      c.taille = contenu.taille;
      c.type = contenu.type;
      noterChangement(std::move(c), *visee.categorie);
      note = true;
      Envoyer(slot, std::string(phrases::kFichier) + nom + std::string(phrases::kJoint));
    }
  }
  // The section's end committed the record (or failed it): the pin can go.
  epingle = {};
  if (!note) reclamerSiOrphelin(contenu.empreinte);
}

// --- fichiers ------------------------------------------------------------------------

void Wiki::fichiers(int slot, const Champs& champs) {
  const std::optional<CategorieVisee> visee = categorieLisible(*this, slot, champs[0]);
  if (!visee) return;
  const std::vector<Fiche> fiches = lireTable(
      *this, [&](sqlite3* db) { return TableFichiers::liste(db, visee->chemin); },
      std::vector<Fiche>{});
  if (fiches.empty()) {
    Envoyer(slot, phrases::kAucunFichier);
    return;
  }
  std::string liste;
  for (const Fiche& f : fiches) liste += TableFichiers::ligne(f);
  outilsdoc::envoyerTexteLu(*this, slot, liste, kLibelleRecvLireFichier);
}

// --- lireFichier ---------------------------------------------------------------------

void Wiki::lireFichier(int slot, const Champs& champs) {
  const std::optional<CategorieVisee> visee = categorieLisible(*this, slot, champs[0]);
  if (!visee) return;
  const std::optional<Fiche> fiche = lireTable(
      *this, [&](sqlite3* db) { return TableFichiers::trouver(db, visee->chemin, champs[1]); },
      std::optional<Fiche>{});
  // An open descriptor keeps the bytes readable even if the file is removed meanwhile.
  const int fd = fiche ? depot_->ouvrir(fiche->empreinte) : -1;
  struct stat etat {};
  if (fd < 0 || ::fstat(fd, &etat) != 0) {
    if (fd >= 0) ::close(fd);
    Envoyer(slot, phrases::kFichierIntrouvable);
    return;
  }
  Envoyer(slot, std::to_string(etat.st_size));
  char accuse[kTailleRequete];
  const ssize_t lus = outilsdoc::lireClient(*this, slot, accuse, sizeof accuse);
  if (lus == outilsdoc::kLectureExpiree) console::ligne(reponsesdoc::kDelaiDepasse);
  if (lus == outilsdoc::kLectureEchouee) console::erreurSysteme(kLibelleRecvLireFichier);
  const auto tampon = std::make_unique<char[]>(kTailleMorceau);
  for (off_t reste = etat.st_size; reste > 0;) {
    const ssize_t n =
        ::read(fd, tampon.get(), static_cast<std::size_t>(std::min<off_t>(reste, kTailleMorceau)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !envoyerOctets(getSocket(slot), tampon.get(), static_cast<std::size_t>(n))) {
      break;
    }
    reste -= n;
  }
  ::close(fd);
}

// --- rmFichier -----------------------------------------------------------------------

void Wiki::rmFichier(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  CategorieVisee visee;
  {
    Section section(*this, kEnPartage);
    const auto noeud = extractionChemin(champs[0]);
    if (noeud == nullptr || !noeud->estCategorie()) {
      Envoyer(slot, phrases::kCategorieIntrouvable);
      return;
    }
    visee.categorie = std::dynamic_pointer_cast<Categorie>(noeud);
    visee.chemin = visee.categorie->absoluteAdresse();
  }
  struct Lu {
    std::optional<Fiche> fiche;
    std::vector<std::string> versions;
  };
  const Lu lu = lireTable(
      *this,
      [&](sqlite3* db) {
        return Lu{TableFichiers::trouver(db, visee.chemin, nom),
                  TableFichiers::versions(db, visee.chemin, nom)};
      },
      Lu{});
  if (!lu.fiche) {
    Envoyer(slot, phrases::kFichierIntrouvable);
    return;
  }
  std::uint64_t sequence = 0;
  {
    Section section(*this, kEnExclusif);
    const Utilisateur* utilisateur = getUtilisateur(slot);
    if (!outilsdoc::estDansArbre(*visee.categorie, *getHierarchieDoc())) {
      Envoyer(slot, phrases::kCategorieIntrouvable);
    } else if (!aLeDroit(Droit::kSuppression, visee.categorie.get(), utilisateur) &&
               lu.fiche->proprietaire != utilisateur->getNom()) {
      Envoyer(slot, std::string(phrases::kDroitSupprimer) + nom + ".");
    } else {
      store::Changement c;
      c.sorte = store::Sorte::kFichierSupprime;
      c.categorie = true;
      c.chemin = visee.categorie->absoluteAdresse();
      c.nouveauNom = nom;
      c.auteur = utilisateur->getNom();
      noterChangement(std::move(c), *visee.categorie);
      sequence = journal().dernierNote();
    }
  }
  if (sequence == 0) return;
  // The reply waits for the commit, then for the contents that no other file holds to
  // go, so that it is sent once the disk has given them back.
  try {
    journal().valider(sequence);
  } catch (const store::ErreurJournal&) {
    Envoyer(slot, phrases::kEchecEcriture);
    return;
  }
  for (const std::string& empreinte : lu.versions) reclamerSiOrphelin(empreinte);
  Envoyer(slot, std::string(phrases::kFichier) + nom + std::string(phrases::kSupprime));
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(41, w.joindre(s, c));
COMMANDE_PAR_ETAPES(42, w.fichiers(s, c));
COMMANDE_PAR_ETAPES(43, w.lireFichier(s, c));
COMMANDE_PAR_ETAPES(44, w.rmFichier(s, c));

// The trash and the moves: corbeille (48), retablir (49), deplacer (51). The trash is read
// from wiki.db with no server lock held and filtered under the shared lock; a restore and
// a move change the tree under the exclusive lock in a batch, and never wait for an edit
// lock: a node being edited is refused.
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/noms.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "history/corbeille.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/textes.h"
#include "server/verdict.h"
#include "server/verrouedition.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/reprise.h"

namespace {

using outilsdoc::lireHistorique;
// Answers three commands on the document tree: listing what was removed from a category, putting
// one removed node back, and moving a node. Listing and restoring resolve the category under a
// short shared lock, query the trash, then lock again; in between they keep only its path, so each
// looks the category up afresh. Both changes run as a lambda given to changerEnLot, which fills a
// reply by reference and leaves early on a refusal. The reply goes out after the batch, once it is
// known whether the change was committed.
constexpr const char* kLibelleRecvCorbeille = "recv dans corbeille";

std::int64_t maintenant() { return static_cast<std::int64_t>(std::time(nullptr)); }

// "root/a/b" -> "root/a".
std::string parentDe(const std::string& chemin) {
  // A path without a slash has no parent and gives an empty string: "root" gives "".
  const std::size_t barre = chemin.rfind('/');
  return barre == std::string::npos ? std::string() : chemin.substr(0, barre);
}

// The category at `chemin` by its absolute path, or null.
Categorie* categorieSousVerrou(const Wiki& wiki, const std::string& chemin)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  // An article found at the path counts as absent, so callers have a single null case to handle.
  CategorieComposite* noeud = wiki.noeudSousVerrou(chemin);
  if (noeud == nullptr || !noeud->estCategorie()) return nullptr;
  return dynamic_cast<Categorie*>(noeud);
}

// The absolute path of the category a request names, or "" when there is none.
std::string cheminDeCategorie(Wiki& wiki, const std::string& champ) EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnPartage);
  const Categorie* c = categorieSousVerrou(wiki, champ);
  // The path is copied out because the pointer may only be used while the section holds the lock.
  return c != nullptr ? c->absoluteAdresse() : std::string();
}

// True when a node below `noeud` is being edited (its edit lock held).
bool dessousEnEdition(const CategorieComposite& noeud) {
  // The node's own lock is not looked at, only those of its descendants; an article has none, so
  // the answer is false.
  const auto* categorie = dynamic_cast<const Categorie*>(&noeud);
  if (categorie == nullptr) return false;
  for (const auto& e : categorie->getElements()) {
    if (e->estLock() || dessousEnEdition(*e)) return true;
  }
  return false;
}

}  // namespace

// --- corbeille -----------------------------------------------------------------------

void Wiki::corbeille(int slot, const Champs& champs) {
  const std::string chemin = cheminDeCategorie(*this, champs[0]);
  if (chemin.empty()) {
    Envoyer(slot, reponsesdoc::kCategorieIntrouvable);
    return;
  }
  const auto entrees = lireHistorique(*this, [&](sqlite3* db) {
    // Without a database the list is empty and the requester gets the same reply as for an empty
    // trash.
    return db == nullptr ? std::vector<history::EntreeCorbeille>{}
                         : corbeille_->lister(db, chemin, maintenant());
  });
  std::string liste;
  {
    // Only what the requester may read now: its former category's read right.
    Section section(*this, kEnPartage);
    for (const auto& e : entrees) {
      const std::string parent = parentDe(e.chemin);
      const Categorie* c = categorieSousVerrou(*this, parent);
      // A former category that is gone, or whose own path differs from the recorded one, hides the
      // entry: for "root/a/b" the category found must be exactly "root/a" and be readable.
      if (c != nullptr && c->absoluteAdresse() == parent &&
          aLeDroit(Droit::kLecture, c, getUtilisateur(slot))) {
        liste += history::Corbeille::ligne(e);
      }
    }
  }
  // Entries held back by the filter leave no trace: the reply is the same as when nothing was
  // removed.
  if (liste.empty()) liste = phrases::kCorbeilleVide;
  // Sent after the section has closed, because this exchange waits for the client's
  // acknowledgement.
  outilsdoc::envoyerTexteLu(*this, slot, liste, kLibelleRecvCorbeille);
}

// --- retablir ------------------------------------------------------------------------

void Wiki::retablir(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  const std::string chemin = cheminDeCategorie(*this, champs[0]);
  if (chemin.empty()) {
    Envoyer(slot, reponsesdoc::kCategorieIntrouvable);
    return;
  }
  const std::string place = outilsdoc::joindre(chemin, nom);
  const auto entree = lireHistorique(*this, [&](sqlite3* db) {
    return db == nullptr ? std::nullopt : corbeille_->entree(db, place, maintenant());
  });
  // Decoded before the exclusive lock is taken. A missing entry and contents that do not decode
  // both end as an empty optional, with one reply for both.
  const auto noeuds = entree ? store::decoderArbre(entree->contenu) : std::nullopt;
  if (!noeuds) {
    Envoyer(slot, phrases::kRienARetablir);
    return;
  }
  std::string reponse;
  changerEnLot([&]() REQUIRES(verrou_) {
    Categorie* conteneur = categorieSousVerrou(*this, chemin);
    // Checked again: the category may have been removed, renamed or moved while the trash was read
    // without a lock.
    if (conteneur == nullptr || conteneur->absoluteAdresse() != chemin) {
      reponse = reponsesdoc::kCategorieIntrouvable;
      return;
    }
    const Utilisateur* utilisateur = getUtilisateur(slot);
    const std::string& qui = utilisateur->getNom();
    // Its remover, its owner or the administrator, with the right to create there.
    if ((qui != entree->auteur && qui != entree->proprietaire && qui != nomAdministrateur_) ||
        !aLeDroit(Droit::kEcriture, conteneur, utilisateur)) {
      reponse = std::string(phrases::kDroitCreerArticle) + conteneur->getNom() + ".";
      return;
    }
    // The name may have been taken since the removal; the restore never replaces the present
    // element.
    if (conteneur->premierElement(nom) != nullptr) {
      reponse = phrases::kElementExiste;
      return;
    }
    if (!estNomVisible(nom)) {
      reponse = textes::kNomInvisible;
      return;
    }
    // The leading dot is tested apart because estNomDeNoeud leaves that rule to its callers.
    if (nom.starts_with(".") ||
        !outilsdoc::estNomDeNoeud(nom, getHierarchieDoc()->getCategorieRoot()->getNom()) ||
        !CategorieComposite::estNomStockable(nom, conteneur->getNom())) {
      reponse = reponsesdoc::kNomInvalide;
      return;
    }
    store::recreerArbre(*getHierarchieDoc(), *getHierarchieUtilisateur(), place, *noeuds);
    store::Changement changement;
    changement.sorte = store::Sorte::kRetablissement;
    changement.categorie = entree->categorie;
    changement.chemin = place;
    changement.texte = entree->contenu;
    // For a restore, the revision field carries the id of the trash entry that was put back.
    changement.revision = static_cast<int>(entree->id);
    changement.auteur = qui;
    noter(std::move(changement));
    reponse = nom + std::string(phrases::kRetabli);
  });
  // A failed commit replaces whatever reply the lambda prepared, so success is not announced for a
  // change that was not written.
  Envoyer(slot, dernierChangementConfirme() ? reponse : std::string(phrases::kEchecEcriture));
}

// --- deplacer ------------------------------------------------------------------------

void Wiki::deplacer(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  std::string reponse;
  changerEnLot([&]() REQUIRES(verrou_) {
    const Utilisateur* utilisateur = getUtilisateur(slot);
    const auto noeud = extractionChemin(outilsdoc::joindre(champs[0], nom));
    // A node without a parent, such as the root, cannot be moved and is answered as not found.
    if (noeud == nullptr || noeud->getParent() == nullptr) {
      reponse = nom + std::string(reponsesdoc::kNonTrouve);
      return;
    }
    // A move needs two rights: removal on the node itself, and writing in the destination, checked
    // further down.
    if (!aLeDroit(Droit::kSuppression, noeud.get(), utilisateur)) {
      reponse = std::string(reponsesdoc::kDroitSupprimer) + nom + ".";
      return;
    }
    Categorie* destination = categorieSousVerrou(*this, champs[2]);
    if (destination == nullptr) {
      reponse = reponsesdoc::kCategorieIntrouvable;
      return;
    }
    if (!aLeDroit(Droit::kEcriture, destination, utilisateur)) {
      reponse = std::string(phrases::kDroitCreerArticle) + destination->getNom() + ".";
      return;
    }
    // Climbs from the destination to the root, the destination included. Moving "root/a" into
    // "root/a/b" meets b, then a, and is refused; otherwise a would become its own ancestor and
    // the branch would be cut off from the root.
    for (const Categorie* c = destination; c != nullptr; c = c->getParent()) {
      if (c == noeud.get()) {
        reponse = phrases::kDansElleMeme;
        return;
      }
    }
    // This also refuses a move into the category the node is already in, since the search then
    // finds the node itself.
    if (destination->premierElement(noeud->getNom()) != nullptr) {
      reponse = phrases::kElementExiste;
      return;
    }
    if (!estNomVisible(noeud->getNom())) {
      reponse = textes::kNomInvisible;
      return;
    }
    // The longest tail the move drags along. A category "abc" holding only an article "de" gives
    // max(3, 5) = 5, as "/.abc" is longer than "/de".
    const std::size_t dessous = noeud->estCategorie()
                                    ? std::max(outilsdoc::longueurSousArbre(*noeud),
                                               outilsdoc::longueurFichierDroits(noeud->getNom()))
                                    : 0;
    if (!CategorieComposite::estNomStockable(noeud->getNom(), destination->getNom()) ||
        outilsdoc::cheminTropLong(destination->absoluteAdresse(), noeud->getNom(), dessous)) {
      reponse = reponsesdoc::kNomInvalide;
      return;
    }
    // Never waits: an editor may hold the lock for as long as he types.
    const VerrouEdition edition = VerrouEdition::essayer(noeud);
    // The node's own lock is held until the lambda ends. Nodes below are only looked at, but one
    // being edited is enough to refuse, since its path would change too.
    if (!edition.tenu() || dessousEnEdition(*noeud)) {
      reponse = nom + std::string(reponsesdoc::kEnCoursDeModification);
      return;
    }
    // Taken before the move, since the address follows the parent; noterDeplacement reads the new
    // one from the node afterwards.
    std::string ancien = noeud->absoluteAdresse();
    if (!getHierarchieDoc()->deplacerElement(noeud.get(), destination)) {
      reponse = reponsesdoc::kNomInvalide;
      return;
    }
    outilsdoc::noterDeplacement(*this, *noeud, std::move(ancien), utilisateur->getNom());
    reponse = nom + std::string(phrases::kDeplaceDans) + champs[2] + ".";
  });
  Envoyer(slot, dernierChangementConfirme() ? reponse : std::string(phrases::kEchecEcriture));
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(48, w.corbeille(s, c));
COMMANDE_PAR_ETAPES(49, w.retablir(s, c));
// This command does all its work inside one batch, whereas the two above also take the lock for
// separate steps and read the trash between them.
COMMANDE_EN_LOT(51, w.deplacer(s, c));

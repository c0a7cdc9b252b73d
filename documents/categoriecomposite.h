#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"

class Article;
class Categorie;
class CategorieComposite;
class LotEcritures;
class Utilisateur;

// The nine rights flags of a node, always in this order: write, read and delete for the
// owner (u), for the members of the owner's group (g) and for all others (o). All true
// for a new node.
struct struc_droits {
  bool deu = true;
  bool dlu = true;
  bool dsu = true;
  bool deg = true;
  bool dlg = true;
  bool dsg = true;
  bool deo = true;
  bool dlo = true;
  bool dso = true;
};

// The flags of a text of nine "0" or "1" in the order above (as mdCatD and the records of
// wiki.db write them); false, with `droits` unchanged, for any other text.
bool lireDroits(std::string_view texte, struc_droits* droits);

// One rights line read back from disk: the owner's name as stored and the node it
// belongs to, joined to an account later (HierarchieDoc::lierDocProprios). The node is
// observed, not owned: a record never keeps a removed node alive.
struct struc_catcomp_proprio {
  std::string proprio;
  std::weak_ptr<CategorieComposite> catcomp;
};

// The abstract node of the document tree: name, containing category, type mark, owner,
// rights and edit lock. Nodes live in std::shared_ptr (made by Categorie::creer and
// Article::creer); a category owns its children, the parent link is a weak reference,
// and the owner belongs to the user registry.
//
// Locking: every field (name, parent, owner, rights, and the subclasses' children and
// text) is guarded by the server-wide lock that the caller holds, shared to read and
// exclusive to change. The exception is the edit lock: lock(), unlock(), estLock(),
// getType() and setType() may be called by threads that do not hold the server lock
// (a command waits for a node lock only after releasing the server lock), so the type
// mark and the locked flag are atomics and the node mutex is a Mutex.
class CategorieComposite : public std::enable_shared_from_this<CategorieComposite> {
 public:
  CategorieComposite(const CategorieComposite&) = delete;
  CategorieComposite& operator=(const CategorieComposite&) = delete;
  virtual ~CategorieComposite();

  virtual std::string getNom() const;
  // The name without a copy (under the server lock, like the name itself).
  const std::string& nom() const { return nom_; }
  // Renames the node in memory only; the containing category's name index follows.
  // HierarchieDoc::renommerElement also moves the node on disk.
  virtual void setNom(std::string nom);
  // The node path: the names from the root down to this node joined by "/".
  virtual std::string absoluteAdresse() const;
  // The containing category, or null for the root and when the parent is gone.
  virtual Categorie* getParent() const;
  virtual std::shared_ptr<Categorie> getParentPartage() const;
  // Replaces the parent link only; no list of children changes.
  virtual void setParent(Categorie* parent);
  // The mark shown in listings, one character: "+", "a", "b" or "L" (locked).
  virtual std::string getType() const;
  virtual struc_droits getDroits() const;
  virtual Utilisateur* getProprietaire() const;
  // The owner's name to store: the account's name, or when the node has no account the
  // name read from disk (kept so that the link comes back with the account), or "".
  virtual std::string getNomProprietaire() const;
  virtual void setNomProprietaireStocke(std::string nom);
  virtual void changementDroits(bool deu, bool dlu, bool dsu, bool deg, bool dlg, bool dsg,
                                bool deo, bool dlo, bool dso);
  virtual void setDroits(const struc_droits& droits);
  // Length in bytes of the texts at or below this node (clamped to the int range).
  virtual int size() const = 0;
  // Saves this node and what is below it to disk (see Categorie and Article).
  virtual void enregistrerEnDurRecursif() = 0;
  // Reads this node back from disk, appending one record per rights line read.
  virtual void restaurerDuDurRecursif(std::vector<struc_catcomp_proprio>* liste) = 0;
  virtual void setAppartientA(Utilisateur* proprietaire);

  // Edit lock. lock() marks the node "L" and raises the flag before it waits for the
  // mutex; unlock() shows the resting mark again ("+", "a", or "b" for a denounced
  // article), lowers the flag and releases the mutex. Not recursive; the caller pairs
  // them on one thread. estLock() never waits. Thread safe without the server lock.
  // The lock is held across calls (by a guard's life), which the lock analysis does not
  // follow: these three are left out of it.
  virtual void lock() NO_THREAD_SAFETY_ANALYSIS;
  // lock() when the mutex is free at once; false, and nothing changed, otherwise.
  virtual bool try_lock() NO_THREAD_SAFETY_ANALYSIS;
  virtual void unlock() NO_THREAD_SAFETY_ANALYSIS;
  virtual bool estLock() const;
  // Sets the mark. "a", "b" and "+" also become the resting mark that unlock() restores;
  // while the node is locked it keeps showing "L". Thread safe.
  virtual void setType(std::string type);

  virtual bool estCategorie() const = 0;

  // Child name rules of the store: a name must be one path component (not empty, not
  // "." or "..", without "/" or NUL) to reach the file system at all.
  static bool estComposantValide(const std::string& nom);
  // True when `nom` may name a child of the category `nomParent` on disk: a valid
  // component that neither begins with ".~" (temporary files) nor is "." followed by
  // `nomParent` (that category's rights file).
  static bool estNomStockable(const std::string& nom, const std::string& nomParent);

  // The node's place on disk (its node path, relative to the working directory), built
  // only when every name on the way is a valid component: debug builds assert, release
  // builds refuse with false, so no path leaves root/.
  virtual bool cheminDisque(std::string& chemin) const;
  // The rights line its file holds (a category's own rights file), with its line break.
  std::string ligneDroitsDisque() const { return ligneDroits(); }

  // Forgets what the node and everything below it know of their files, so that the next
  // save writes them all (after a move on disk that failed).
  virtual void oublierEmpreintes() { empreinteDisque_ = 0; }

 protected:
  CategorieComposite(std::string nom, Categorie* parent, Utilisateur* proprietaire, char marque);

  // The rights line stored on disk, with its line break.
  std::string ligneDroits() const;
  // Reads a rights line: sets the flags and the stored owner name, and appends the
  // record to `liste`.
  void appliquerLigneDroits(const std::string& ligne, std::vector<struc_catcomp_proprio>* liste);

  // What a node knows of its file on disk (an article's file, a category's rights
  // file): a fingerprint of the bytes last read from it or written to it, 0 when unknown.
  // A whole-tree save skips the files whose content has not changed since.
  static std::uint64_t empreinte(std::string_view contenu);
  // A file of the batch whose new fingerprint the node takes once the batch is renamed.
  struct Confirmation {
    CategorieComposite* noeud;
    std::uint64_t empreinte;
  };
  // Adds `contenu` as the node's file at `chemin` to the batch unless the file already
  // holds it. False when the temporary file could not be written.
  bool ajouterSiChange(LotEcritures& lot, const std::string& chemin, const std::string& contenu,
                       std::vector<Confirmation>& confirmations);
  void setEmpreinteDisque(std::uint64_t e) { empreinteDisque_ = e; }

  // Whole-tree save and restore steps, the node's place on disk given.
  virtual void enregistrerDansLot(LotEcritures& lot, const std::string& chemin,
                                  std::vector<Confirmation>& confirmations) = 0;
  virtual void restaurerDepuis(const std::string& chemin,
                               std::vector<struc_catcomp_proprio>* liste) = 0;

  friend class Categorie;

 private:
  void lierParent(Categorie* parent);
  // The parent while it is in the tree's keeping, else null. Read under the server lock:
  // a node is freed only at the end of an exclusive section, so the pointer stays valid
  // for the caller's section even if the parent's last holder lets it go meanwhile.
  Categorie* parentEnVie() const;
  // The parent link as last set, for walks over nodes known to be in a tree (whose
  // parent is then alive): no read of the shared count that other threads write.
  const Categorie* parentDansLArbre() const { return parentBrut_; }
  // Shows "L" and raises the locked flag.
  void marquerVerrou();

  // Guarded by the server lock.
  std::string nom_;
  std::weak_ptr<Categorie> parent_;
  // The same parent as a plain pointer: the walks up the tree read it without touching
  // the shared counts that every thread would otherwise write.
  Categorie* parentBrut_ = nullptr;
  Utilisateur* proprietaire_ = nullptr;
  std::string nomProprietaireStocke_;
  struc_droits droits_;
  std::uint64_t empreinteDisque_ = 0;

  // Edit lock state, thread safe on its own: the shown mark in the low byte and the
  // resting mark in the high byte, changed together.
  std::atomic<std::uint16_t> marques_;
  std::atomic<bool> verrouille_{false};
  Mutex verrou_;
};

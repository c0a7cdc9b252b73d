#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/groupecomposite.h"
#include "common/mutex.h"

class Groupe;

// The record of one user account: a leaf of the group tree whose name is the pseudonym
// and whose parent is the user's group.
//
// Message key: a positive number derived from the name alone (the first 62 bits of the
// SHA-1 digest of the name, see `cleDepuisNom`), so it is the same at every start of the
// server and a message queued for a user before a restart reaches that user, and no
// other one, afterwards. The registry makes keys distinct among the users alive: on a
// collision it derives again from the name and a counter and passes the key to the
// constructor that takes one.
//
// Contract: the history is guarded by a mutex of the record, so any thread may append
// to it or copy it; so is the stored password field, which a save may upgrade while
// others read it (accounts/motdepasse.h). The connected flag is atomic. Every other field is
// guarded by the server-wide lock that the caller holds.
class Utilisateur : public GroupeComposite {
 public:
  // Enters the record into `groupe` (when given) as `Groupe::addElement` does; not
  // connected, no pending group, empty history, key `cleDepuisNom(nom, 0)`.
  Utilisateur(std::string nom, Groupe* groupe, std::string motDePasse, std::string ip, int port);
  // The same with a key chosen by the caller (positive).
  Utilisateur(std::string nom, Groupe* groupe, std::string motDePasse, std::string ip, int port,
              long cleMessage);
  ~Utilisateur() override = default;

  // The key derived from `nom` and `essai` (0 for the first try): positive, never 0.
  static long cleDepuisNom(std::string_view nom, unsigned essai);

  // The stored password field (accounts/motdepasse.h). Thread safe.
  virtual std::string getMotDePasse() const EXCLUDES(verrouMotDePasse_);
  // Replaces the stored field. Thread safe.
  void setMotDePasse(std::string motDePasse) EXCLUDES(verrouMotDePasse_);
  // Replaces the stored field by `nouveau` only when it is still `ancien` (the upgrade
  // of a field to its hash, which another thread may have made meanwhile); true when
  // replaced. Thread safe.
  bool remplacerMotDePasse(const std::string& ancien, std::string nouveau)
      EXCLUDES(verrouMotDePasse_);
  virtual Groupe* getGroupe() const;
  // Replaces the group only: no member list changes.
  virtual void setGroupe(Groupe* groupe);
  virtual std::string getIp() const;
  virtual int getPort() const;
  virtual void setIp(std::string ip);
  virtual void setPort(int port);
  // The group whose waiting list holds the user, or null.
  virtual Groupe* estEnAttentePourRejoindreGroupe() const;
  // Sets the pending group (null clears it).
  virtual void mettreEnAttentePourRejoindreGroupe(Groupe* groupe);
  virtual bool estConnecte() const;
  virtual void setConnecte(bool connecte);
  // Appends a copy of the request text to the history. Thread safe. Returns the number
  // of entries not yet written to the history file.
  virtual std::size_t ajoutHistorique(std::string texte);
  // A copy of the history not yet written to the history file, in order of arrival
  // (the file holds the rest). Thread safe.
  virtual std::vector<std::string> getHistorique() const;
  // Calls `ecrire` with the entries recorded since the last successful write (possibly
  // none); when it returns true those entries are written and leave the memory, so a
  // long session costs no more memory than its entries since the last write. Two
  // writers of the same history run one after the other, so each entry is written once;
  // appends go on meanwhile. Thread safe. Returns what `ecrire` returned.
  virtual bool ecrireNouvellesEntrees(
      const std::function<bool(std::span<const std::string>)>& ecrire);
  // Runs `f` while no writer of the history runs: the file (appended in place) is whole
  // and still meanwhile, for a backup to take it. Thread safe.
  void pendantEcritureHistorique(const std::function<void()>& f) const;
  virtual long getCleMessage() const;

 private:
  friend class Groupe;
  friend class HierarchieUtilisateur;

  mutable Mutex verrouMotDePasse_;  // taken alone
  std::string motDePasse_ GUARDED_BY(verrouMotDePasse_);
  std::string ip_;
  int port_;
  Groupe* enAttente_ = nullptr;
  std::atomic<bool> connecte_{false};
  const long cleMessage_;
  // The groups this user owns, kept by `Groupe::setProprietaire` for the name look-ups.
  std::vector<Groupe*> groupesPossedes_;

  // Serialises the writers of the history, so that each entry is written once. Taken
  // before verrouHistorique_.
  mutable Mutex ecriture_;
  // The entries not yet written.
  mutable Mutex verrouHistorique_ ACQUIRED_AFTER(ecriture_);
  std::vector<std::string> historique_ GUARDED_BY(verrouHistorique_);
};

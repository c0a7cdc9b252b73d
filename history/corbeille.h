#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/changement.h"
#include "store/sqlite.h"

namespace history {

// One removed node that the trash keeps.
struct EntreeCorbeille {
  std::int64_t id = 0;
  std::int64_t date = 0;
  std::string auteur;  // who removed it
  std::string chemin;  // its path when removed (renames and moves of the categories above
                       // it since then carried through)
  bool categorie = false;
  std::string proprietaire;
  std::string contenu;  // what it was (store::encoderArbre)
};

// What another feature keeps of a removed node beside its trash entry (the attached files
// of a removed category), told in the transaction that makes the entry, brings it back or
// drops it.
class AnnexeCorbeille {
 public:
  virtual ~AnnexeCorbeille() = default;
  // The node removed by `suppression` is kept as entry `entree`.
  virtual void mettreDeCote(sqlite3* db, const store::Changement& suppression,
                            std::int64_t entree) = 0;
  // Entry `entree` comes back at `retablissement.chemin`.
  virtual void rendre(sqlite3* db, const store::Changement& retablissement,
                      std::int64_t entree) = 0;
  // Entry `entree` is gone for good (its kept days are past).
  virtual void oublier(sqlite3* db, std::int64_t entree) = 0;
};

// The trash: every removal recorded with what the node was is kept in wiki.db, in the
// removal's own transaction, for `jours` days; a restore takes its entry out. The
// queries run on any connection and never write. Not synchronised, as the history.
class Corbeille : public store::Observateur {
 public:
  explicit Corbeille(int jours) : jours_(jours) {}

  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // A feature whose data follows the entries; before any change is recorded.
  void ajouterAnnexe(AnnexeCorbeille& annexe) { annexes_.push_back(&annexe); }
  // Drops the entries past the kept days at `maintenant`, with what the annexes keep of
  // them. On the writing connection, inside a transaction.
  void purger(sqlite3* db, std::int64_t maintenant);

  // The entries removed from `chemin` or below it at `maintenant` minus the kept days or
  // later, newest first, without their contents.
  std::vector<EntreeCorbeille> lister(sqlite3* db, const std::string& chemin,
                                      std::int64_t maintenant) const;
  // The newest entry of the node removed at `chemin` that is still kept.
  std::optional<EntreeCorbeille> entree(sqlite3* db, const std::string& chemin,
                                        std::int64_t maintenant) const;

  // "AAAA-MM-JJ HH:MM:SS | remover | kind | path\n".
  static std::string ligne(const EntreeCorbeille& entree);

 private:
  std::int64_t limite(std::int64_t maintenant) const;

  int jours_;
  std::unique_ptr<store::CacheInstructions> cache_;
  std::vector<AnnexeCorbeille*> annexes_;
};

}  // namespace history

#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/mutex.h"
#include "history/corbeille.h"
#include "store/changement.h"

// The table of the attached files in wiki.db, kept by an observer of the confirmed
// changes in the transaction of each record, so that it holds exactly what was confirmed:
//   fichiers(id, chemin, nom, empreinte, taille, date, proprietaire, type, actuel)
// one row per version of a file (`actuel` = 1 for the present one) of the category at
// `chemin`; a renamed or moved category takes its files' rows along. A removed category's
// rows go to the trash with it, as an annex of its entry:
//   fichiers_corbeille(id, entree, dessous, nom, empreinte, taille, date, proprietaire,
//                      type, actuel)
// `dessous` being the category's path below the removed node ("" for the node itself,
// "/d" for its sub-category d), so that the renames above the entry need not touch them;
// a restore puts them back under the node's place, an entry past its kept days drops them.
// A content is kept while a row of either table names it.
namespace fichiers {

struct Fiche {
  std::string nom;
  std::string empreinte;
  std::int64_t taille = 0;
  std::int64_t date = 0;
  std::string proprietaire;
  std::string type;
};

class TableFichiers : public store::Observateur, public history::AnnexeCorbeille {
 public:
  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // The trash's annex (called by its observer, which runs before this one: a removed
  // category's rows are set aside before enregistrer takes them out of `fichiers`).
  void mettreDeCote(sqlite3* db, const store::Changement& suppression,
                    std::int64_t entree) override;
  void rendre(sqlite3* db, const store::Changement& retablissement, std::int64_t entree) override;
  void oublier(sqlite3* db, std::int64_t entree) override;

  // The contents that the entries dropped since the last call left unnamed by any row,
  // for the server to remove from the depot once the drop is committed.
  std::vector<std::string> prendreLiberes() EXCLUDES(verrou_);

  // Queries on a read connection (they throw std::runtime_error on a failed statement).
  // The present files of a category, by name.
  static std::vector<Fiche> liste(sqlite3* db, const std::string& chemin);
  static std::optional<Fiche> trouver(sqlite3* db, const std::string& chemin,
                                      const std::string& nom);
  // The contents of every version of a present file.
  static std::vector<std::string> versions(sqlite3* db, const std::string& chemin,
                                           const std::string& nom);
  // True when a version of some file, present or in the trash, holds this content.
  static bool estReference(sqlite3* db, const std::string& empreinte);
  // Every content some version holds, present or in the trash.
  static std::set<std::string> empreintes(sqlite3* db);

  // The line of `fichiers`'s listing: "NAME | size | AAAA-MM-JJ HH:MM:SS | owner | type\n".
  static std::string ligne(const Fiche& fiche);

 private:
  Mutex verrou_;  // taken alone
  std::set<std::string> liberes_ GUARDED_BY(verrou_);
};

}  // namespace fichiers

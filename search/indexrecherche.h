#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"
#include "store/changement.h"
#include "store/sqlite.h"

// The full-text index of the article texts, in wiki.db beside the durable records.
//
// Two tables: `recherche`, an FTS5 table (tokenizer unicode61 without diacritics, so case
// and accents are ignored) holding each article's name and text, and `recherche_chemins`,
// a plain table giving each FTS row's node path (the row id is shared). A category's
// rename rewrites the paths below it by an index range over `recherche_chemins` and
// leaves the FTS rows alone; a removal takes the range of the subtree.
// `recherche_etat` holds one row once a build from the tree has started: its version and
// whether the build ended (`complet`). Rows are written in rowid order.
namespace search {

enum class EtatIndex {
  kAbsent,     // no table, no state row, or an index of another version
  kIncomplet,  // a build from the tree started and did not end (its rows are right)
  kEndommage,  // tables there but unreadable, or FTS5's integrity check fails
  kIntact,
};

// The observer that keeps the index in step with every confirmed change. Each call runs
// inside the caller's transaction on the writing connection; a failed statement throws.
class IndexRecherche : public store::Observateur {
 public:
  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // While a build from the tree runs beside the live changes: the new paths of the nodes
  // renamed meanwhile, for the build to read again (a node renamed before the build
  // reached it has no rows to take to its new path). Thread safe.
  void suivreRenommages(bool oui);
  std::vector<std::string> prendreRenommes();

  // The state row alone (no count, nothing read of the index): what a start needs to
  // decide whether a build is due. A table that cannot be read: kEndommage.
  static EtatIndex etatRapide(sqlite3* db);

  // What state the index is in on `db` (reads only). The quick check reads the tables'
  // layout, the index's structure and the counts of paths and texts, which must agree
  // with each other and with `articles` (the articles of the tree; -1: not compared).
  // `complete`: also runs FTS5's integrity check, which reads the whole index and all
  // the texts (seconds for 100,000 articles).
  static EtatIndex etat(sqlite3* db, bool complete, long long articles = -1);

 private:
  store::CacheInstructions preparees_;
  Mutex renommesVerrou_;
  bool suivre_ GUARDED_BY(renommesVerrou_) = false;
  std::vector<std::string> renommes_ GUARDED_BY(renommesVerrou_);
};

// A build from the tree in chunks, each in a transaction of the caller's, beside the live
// changes that the observer writes in their own: `ajouter` writes an article's rows only
// when its path has none (a row there is the observer's, at least as new as the tree the
// caller read), `terminer` marks the index complete.
class Construction {
 public:
  // Drops the tables and makes them empty, with the state row of a build that has not
  // ended. Inside the caller's transaction.
  static void recommencer(sqlite3* db);

  explicit Construction(sqlite3* db);
  ~Construction();
  Construction(const Construction&) = delete;
  Construction& operator=(const Construction&) = delete;

  // True when the article's rows were written (its path had none).
  bool ajouter(std::string_view chemin, std::string_view texte);
  void terminer();

 private:
  struct Instructions;
  sqlite3* db_;
  std::unique_ptr<Instructions> instructions_;
};

// Remakes the index from scratch: the constructor drops the tables and creates them
// empty, `ajouter` adds one article, `terminer` marks the index complete. The caller
// holds a transaction around the whole (nothing is kept half-built).
class Reconstruction {
 public:
  explicit Reconstruction(sqlite3* db);
  ~Reconstruction();
  Reconstruction(const Reconstruction&) = delete;
  Reconstruction& operator=(const Reconstruction&) = delete;

  // `chemin`: the article's node path ("root/cours/notes"); `texte`: its text.
  void ajouter(std::string_view chemin, std::string_view texte);
  void terminer();

 private:
  struct Instructions;
  sqlite3* db_;
  std::unique_ptr<Instructions> instructions_;
};

}  // namespace search

#pragma once

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "search/instruction.h"
#include "store/changement.h"

// The full-text index of the article texts, in wiki.db beside the durable records.
//
// Two tables: `recherche`, an FTS5 table (tokenizer unicode61 without diacritics, so case
// and accents are ignored) holding each article's name and text, and `recherche_chemins`,
// a plain table giving each FTS row's node path (the row id is shared). A category's
// rename rewrites the paths below it by an index range over `recherche_chemins` and
// leaves the FTS rows alone; a removal takes the range of the subtree.
// `recherche_etat` holds one row once the index is complete (built from the tree).
namespace search {

enum class EtatIndex {
  kAbsent,     // no table, or never built from the tree
  kEndommage,  // tables there but unreadable, or FTS5's integrity check fails
  kIntact,
};

// The observer that keeps the index in step with every confirmed change. Each call runs
// inside the caller's transaction on the writing connection; a failed statement throws.
class IndexRecherche : public store::Observateur {
 public:
  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // What state the index is in on `db` (reads only). The quick check reads the tables'
  // layout, the index's structure and the counts of paths and texts, which must agree
  // with each other and with `articles` (the articles of the tree; -1: not compared).
  // `complete`: also runs FTS5's integrity check, which reads the whole index and all
  // the texts (seconds for 100,000 articles).
  static EtatIndex etat(sqlite3* db, bool complete, long long articles = -1);

 private:
  Preparees preparees_;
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

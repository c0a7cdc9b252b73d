#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/changement.h"
#include "store/sqlite.h"

// The links between pages, in wiki.db beside the durable records: one row of `liens`
// per article (`source`, its node path) and page its text links to (`cible`, a node path,
// which may name no node), read from the text by liens::extraire, with the ways the text
// writes it (`formes`: by a name in the article's own category, which follows the article
// when the article or a category above it is renamed or moved; by a path, which stays as
// written since the text still names it). Keyed by target, then source: an article's
// backlinks are one index range in path order; an index on `source` finds an article's
// own rows.
namespace liens {

// The observer that keeps the table in step with every confirmed change. Each call runs
// inside the caller's transaction on the writing connection; a failed statement throws.
class TableLiens : public store::Observateur {
 public:
  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // True when creerSchema made the table (it had none): the caller fills it from the
  // tree with `ecrire`.
  bool nouvelle() const { return nouvelle_; }

  // The article at `chemin` now has `texte`: its rows are replaced by the text's links.
  void ecrire(sqlite3* db, std::string_view chemin, std::string_view texte);
  // The node at `ancien` (and everything below it) is now at `nouveau`: a rename, or a
  // move to another category.
  void deplacer(sqlite3* db, std::string_view ancien, std::string_view nouveau);
  // The node at `chemin` and everything below it are gone: their own links go too (the
  // links to them stay, since the texts that hold them still do).
  void supprimer(sqlite3* db, std::string_view chemin);

  // The node paths of the articles whose text links to `cible`, in path order. Reads only;
  // any connection to wiki.db.
  static std::vector<std::string> sources(sqlite3* db, std::string_view cible);

 private:
  store::CacheInstructions preparees_;
  bool nouvelle_ = false;
};

}  // namespace liens

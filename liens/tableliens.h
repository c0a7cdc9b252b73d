#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/mutex.h"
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
  void apresValidation() override { generation_.fetch_add(1); }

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
  // The same, kept from a recent read (`lire`, which gives what `sources` gives) while the
  // table has not changed since. The table's generation moves when a change alters it and
  // again once that change's transaction is committed, before it is confirmed: an answer
  // read while a change was being written is dropped at its commit, so nobody is given a
  // list older than a change confirmed to him. Thread safe.
  std::vector<std::string> sourcesRetenues(std::string_view cible,
                                           const std::function<std::vector<std::string>()>& lire)
      EXCLUDES(verrou_);

 private:
  // The table is about to change: every answer kept so far is stale.
  void changer() { generation_.fetch_add(1); }

  store::CacheInstructions preparees_;
  bool nouvelle_ = false;

  struct Retenue {
    std::uint64_t generation = 0;
    std::vector<std::string> sources;
  };
  // The answers kept hold at most this many paths in all, then start over.
  static constexpr std::size_t kCheminsRetenusMax = 1 << 16;
  std::atomic<std::uint64_t> generation_{0};
  Mutex verrou_;  // taken alone
  std::unordered_map<std::string, Retenue> retenues_ GUARDED_BY(verrou_);
  std::size_t cheminsRetenus_ GUARDED_BY(verrou_) = 0;
};

}  // namespace liens

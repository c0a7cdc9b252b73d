#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"
#include "search/recherche.h"
#include "store/sqlite.h"

// The Recherche of each reading connection, kept for the next searches on it. The
// connections come from a reading pool of the database file (a search takes a free one,
// or opens one more), or, for a program with a pool of its own (the server's journal),
// are given with each search.
namespace search {

// Process-wide SQLite settings for many threads reading at once: no global count of the
// memory in use, which every allocation of every connection would otherwise lock (it
// made ten concurrent searches four times slower). Call before any connection opens;
// later calls change nothing.
void reglerProcessus();

class Lecteurs {
 public:
  // `fichier`: the database (wiki.db); nothing is opened before the first search. Empty:
  // only the connections given to chercher(db, ...) are used.
  explicit Lecteurs(std::string fichier = "");
  ~Lecteurs();
  Lecteurs(const Lecteurs&) = delete;
  Lecteurs& operator=(const Lecteurs&) = delete;

  // Recherche::chercher on a free connection. Thread safe. Throws std::runtime_error when
  // the database cannot be opened or read.
  std::vector<Trouve> chercher(std::string_view categorie, std::string_view mots,
                               const Filtre& lisibles, std::size_t sauter = 0,
                               std::size_t* total = nullptr);
  // The same on `db`, a reading connection that the caller holds for the call: its
  // Recherche (and its reading settings) are made the first time it is seen and kept for
  // the next searches on it. The connections given must stay open while this object
  // lives. Thread safe (each connection used by one thread at a time).
  std::vector<Trouve> chercher(sqlite3* db, std::string_view categorie, std::string_view mots,
                               const Filtre& lisibles, std::size_t sauter = 0,
                               std::size_t* total = nullptr);

 private:
  // Forgets the Recherche of a connection about to close.
  void oublier(sqlite3* db);

  // Null without a file. Declared first: the Recherche of its connections go before it.
  const std::unique_ptr<store::PoolLecture> pool_;
  Mutex mutex_;
  std::map<sqlite3*, std::unique_ptr<Recherche>> parConnexion_ GUARDED_BY(mutex_);
};

}  // namespace search

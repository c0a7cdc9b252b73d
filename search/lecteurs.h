#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"
#include "search/recherche.h"

// Reading connections to the database file, each with its Recherche, shared by the
// threads that answer searches: a search takes a free one, or opens one more. Or, for a
// program whose connections come from a pool of its own (the server's journal), the
// Recherche of each connection it is given.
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
                               const Filtre& lisibles);
  // The same on `db`, a reading connection that the caller holds for the call: its
  // Recherche (and its reading settings) are made the first time it is seen and kept for
  // the next searches on it. The connections given must stay open while this object
  // lives. Thread safe (each connection used by one thread at a time).
  std::vector<Trouve> chercher(sqlite3* db, std::string_view categorie, std::string_view mots,
                               const Filtre& lisibles);

 private:
  struct Lecteur;
  std::unique_ptr<Lecteur> prendre();
  void rendre(std::unique_ptr<Lecteur> lecteur);

  const std::string fichier_;
  Mutex mutex_;
  std::vector<std::unique_ptr<Lecteur>> libres_ GUARDED_BY(mutex_);
  std::map<sqlite3*, std::unique_ptr<Recherche>> parConnexion_ GUARDED_BY(mutex_);
};

}  // namespace search

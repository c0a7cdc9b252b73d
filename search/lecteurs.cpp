#include "search/lecteurs.h"

#include "store/sqlite.h"

namespace search {

namespace {

// How long a read waits for a lock of the database (a checkpoint, a recovery).
constexpr int kAttenteMs = 5000;
// Reads go through a mapping of the file (no copy per page read) and keep 16 MiB of
// pages each (the doclists of the frequent words stay in memory).
constexpr const char* kReglages =
    "PRAGMA query_only = 1; PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -16384; "
    "PRAGMA temp_store = MEMORY";

}  // namespace

void reglerProcessus() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

Lecteurs::Lecteurs(std::string fichier)
    : pool_(fichier.empty() ? nullptr
                            : std::make_unique<store::PoolLecture>(
                                  std::move(fichier), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                  kReglages, kAttenteMs)) {}

Lecteurs::~Lecteurs() = default;

void Lecteurs::oublier(sqlite3* db) {
  const MutexLock garde(mutex_);
  parConnexion_.erase(db);
}

std::vector<Trouve> Lecteurs::chercher(sqlite3* db, std::string_view categorie,
                                       std::string_view mots, const Filtre& lisibles,
                                       std::size_t sauter, std::size_t* total) {
  Recherche* recherche = nullptr;
  {
    const MutexLock garde(mutex_);
    auto& place = parConnexion_[db];
    if (!place) {
      // A read-only connection takes these too (they only change how it reads).
      sqlite3_exec(db, kReglages, nullptr, nullptr, nullptr);
      place = std::make_unique<Recherche>(db);
    }
    recherche = place.get();
  }
  return recherche->chercher(categorie, mots, lisibles, sauter, total);
}

std::vector<Trouve> Lecteurs::chercher(std::string_view categorie, std::string_view mots,
                                       const Filtre& lisibles, std::size_t sauter,
                                       std::size_t* total) {
  store::PoolLecture::Connexion connexion = pool_->prendre();
  try {
    return chercher(connexion.db(), categorie, mots, lisibles, sauter, total);
  } catch (...) {
    // A connection whose search failed is closed, not reused.
    oublier(connexion.db());
    connexion.jeter();
    throw;
  }
}

}  // namespace search

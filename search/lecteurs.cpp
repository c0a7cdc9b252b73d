#include "search/lecteurs.h"

#include <stdexcept>

#include "search/instruction.h"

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

struct Lecteurs::Lecteur {
  explicit Lecteur(const std::string& fichier) {
    if (sqlite3_open_v2(fichier.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string message = db != nullptr ? sqlite3_errmsg(db) : "mémoire";
      sqlite3_close(db);
      throw std::runtime_error(fichier + " : " + message);
    }
    sqlite3_busy_timeout(db, kAttenteMs);
    try {
      executer(db, kReglages);
      recherche = std::make_unique<Recherche>(db);
    } catch (...) {
      sqlite3_close(db);
      throw;
    }
  }
  ~Lecteur() {
    recherche.reset();
    sqlite3_close(db);
  }
  Lecteur(const Lecteur&) = delete;
  Lecteur& operator=(const Lecteur&) = delete;

  sqlite3* db = nullptr;
  std::unique_ptr<Recherche> recherche;
};

void reglerProcessus() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

Lecteurs::Lecteurs(std::string fichier) : fichier_(std::move(fichier)) {}

Lecteurs::~Lecteurs() = default;

std::unique_ptr<Lecteurs::Lecteur> Lecteurs::prendre() {
  {
    const MutexLock garde(mutex_);
    if (!libres_.empty()) {
      auto lecteur = std::move(libres_.back());
      libres_.pop_back();
      return lecteur;
    }
  }
  return std::make_unique<Lecteur>(fichier_);
}

void Lecteurs::rendre(std::unique_ptr<Lecteur> lecteur) {
  const MutexLock garde(mutex_);
  libres_.push_back(std::move(lecteur));
}

std::vector<Trouve> Lecteurs::chercher(sqlite3* db, std::string_view categorie,
                                       std::string_view mots, const Filtre& lisibles) {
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
  return recherche->chercher(categorie, mots, lisibles);
}

std::vector<Trouve> Lecteurs::chercher(std::string_view categorie, std::string_view mots,
                                       const Filtre& lisibles) {
  auto lecteur = prendre();
  // A connection whose search failed is closed, not reused.
  auto trouves = lecteur->recherche->chercher(categorie, mots, lisibles);
  rendre(std::move(lecteur));
  return trouves;
}

}  // namespace search

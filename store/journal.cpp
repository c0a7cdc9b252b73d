#include "store/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "common/console.h"
#include "documents/actionsdisque.h"

namespace store {

namespace {

constexpr std::size_t kEchecsRetenus = 1024;
constexpr int kDelaiOccupeMs = 10000;

std::string phraseIllisible(const std::string& raison) {
  return std::string(kIllisible) + raison + std::string(kIllisibleFin);
}

// A prepared statement that finalizes itself.
class Requete {
 public:
  Requete(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw ErreurJournal(sqlite3_errmsg(db));
    }
  }
  ~Requete() { sqlite3_finalize(stmt_); }
  Requete(const Requete&) = delete;
  Requete& operator=(const Requete&) = delete;

  void lier(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void lierTexte(int i, std::string_view texte) {
    sqlite3_bind_text64(stmt_, i, texte.data(), texte.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  void lier(int i, std::string_view octets) {
    sqlite3_bind_blob64(stmt_, i, octets.data(), octets.size(), SQLITE_TRANSIENT);
  }
  // True while a row comes; throws on an error.
  bool pas() {
    const int r = sqlite3_step(stmt_);
    if (r == SQLITE_ROW) return true;
    if (r == SQLITE_DONE) return false;
    throw ErreurJournal(sqlite3_errmsg(db_));
  }
  void executer() {
    while (pas()) {
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t entier(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string_view octets(int i) const {
    const void* p = sqlite3_column_blob(stmt_, i);
    const int n = sqlite3_column_bytes(stmt_, i);
    return p == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(p), n);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Flushes a file written at once, then its directory (which holds its name).
void synchroniser(const std::string& chemin) {
  const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const int r = ::fsync(fd);
    ::close(fd);
    if (r != 0) throw ErreurJournal("fsync " + chemin);
  }
  const std::size_t barre = chemin.rfind('/');
  const std::string repertoire = barre == std::string::npos ? "." : chemin.substr(0, barre);
  const int dir = ::open(repertoire.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const int r = ::fsync(dir);
    ::close(dir);
    if (r != 0) throw ErreurJournal("fsync " + repertoire);
  }
}

}  // namespace

Journal::Journal(const std::string& chemin) : chemin_(chemin) {
  try {
    if (sqlite3_open_v2(chemin.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      throw ErreurJournal(db_ != nullptr ? sqlite3_errmsg(db_) : "sqlite3_open");
    }
    sqlite3_busy_timeout(db_, kDelaiOccupeMs);
    std::int64_t version = 0;
    {
      Requete r(db_, "PRAGMA user_version");
      if (r.pas()) version = r.entier(0);
    }
    if (version > kVersionSchema) throw ErreurJournal(std::string(kVersionInconnue));
    if (version == 0) {
      // Freed pages go back to the file system after a save (incremental vacuum): the
      // file stays as large as what it holds. Set before any table exists.
      executer("PRAGMA auto_vacuum = INCREMENTAL");
    }
    {
      Requete r(db_, "PRAGMA journal_mode = WAL");
      if (!r.pas() || r.octets(0) != "wal") throw ErreurJournal("journal_mode WAL refusé");
    }
    executer("PRAGMA synchronous = FULL");
    if (version == 0) {
      executer("BEGIN IMMEDIATE");
      executer(
          "CREATE TABLE IF NOT EXISTS changements (sequence INTEGER PRIMARY KEY, donnees BLOB "
          "NOT NULL)");
      executer("CREATE TABLE IF NOT EXISTS etat (cle TEXT PRIMARY KEY, valeur INTEGER NOT NULL)");
      executer("INSERT OR IGNORE INTO etat VALUES ('enregistre', 0), ('disque', 0)");
      executer("PRAGMA user_version = 1");
      executer("COMMIT");
    }
    std::int64_t maximum = lireEtat("enregistre");
    {
      Requete r(db_, "SELECT max(sequence) FROM changements");
      if (r.pas()) maximum = std::max(maximum, r.entier(0));
    }
    prochaine_ = static_cast<std::uint64_t>(maximum) + 1;
    valide_ = prochaine_ - 1;
    disque_ = static_cast<std::uint64_t>(lireEtat("disque"));
  } catch (const ErreurJournal& e) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    throw ErreurJournal(phraseIllisible(e.what()));
  }
}

Journal::~Journal() {
  sqlite3_finalize(insertion_);
  sqlite3_finalize(marqueDisque_);
  for (sqlite3* l : lectures_) sqlite3_close_v2(l);
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void Journal::executer(const char* sql) {
  char* erreur = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &erreur) != SQLITE_OK) {
    const std::string message = erreur != nullptr ? erreur : sqlite3_errmsg(db_);
    sqlite3_free(erreur);
    throw ErreurJournal(message);
  }
}

std::int64_t Journal::lireEtat(const char* cle) {
  Requete r(db_, "SELECT valeur FROM etat WHERE cle = ?1");
  r.lierTexte(1, cle);
  return r.pas() ? r.entier(0) : 0;
}

void Journal::ajouterObservateur(Observateur& observateur) {
  std::lock_guard<std::mutex> garde(commitVerrou_);
  executer("BEGIN IMMEDIATE");
  try {
    observateur.creerSchema(db_);
    executer("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  observateurs_.push_back(&observateur);
}

std::uint64_t Journal::noter(Contenu contenu) {
  std::lock_guard<std::mutex> garde(attenteVerrou_);
  const std::uint64_t sequence = prochaine_++;
  attente_.push_back({sequence, std::move(contenu)});
  return sequence;
}

void Journal::noterSynchronisation(std::string chemin) {
  std::lock_guard<std::mutex> garde(attenteVerrou_);
  if (std::find(synchronisations_.begin(), synchronisations_.end(), chemin) ==
      synchronisations_.end()) {
    synchronisations_.push_back(std::move(chemin));
  }
}

void Journal::noterAction(std::function<void()> action) {
  std::lock_guard<std::mutex> garde(attenteVerrou_);
  actions_.emplace_back(prochaine_ - 1, std::move(action));
}

std::uint64_t Journal::noterLot(Lot lot) {
  std::lock_guard<std::mutex> garde(attenteVerrou_);
  std::uint64_t dernier = 0;
  for (Contenu& contenu : lot.contenus) {
    dernier = prochaine_++;
    attente_.push_back({dernier, std::move(contenu)});
  }
  for (auto& action : lot.actions) actions_.emplace_back(prochaine_ - 1, std::move(action));
  return dernier;
}

std::uint64_t Journal::dernierNote() const {
  std::lock_guard<std::mutex> garde(attenteVerrou_);
  return prochaine_ - 1;
}

std::uint64_t Journal::committer() {
  std::vector<Attente> lot;
  std::vector<std::string> synchronisations;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> actions;
  std::uint64_t dernier;
  {
    std::lock_guard<std::mutex> garde(attenteVerrou_);
    lot.swap(attente_);
    synchronisations.swap(synchronisations_);
    actions.swap(actions_);
    dernier = prochaine_ - 1;
  }
  try {
    for (const std::string& chemin : synchronisations) synchroniser(chemin);
    if (!lot.empty()) {
      executer("BEGIN IMMEDIATE");
      try {
        const auto preparer = [this](sqlite3_stmt*& stmt, const char* sql) {
          if (stmt == nullptr && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                                    nullptr) != SQLITE_OK) {
            throw ErreurJournal(sqlite3_errmsg(db_));
          }
        };
        const auto executerPrepare = [this](sqlite3_stmt* stmt) {
          const int r = sqlite3_step(stmt);
          sqlite3_reset(stmt);
          sqlite3_clear_bindings(stmt);
          if (r != SQLITE_DONE) throw ErreurJournal(sqlite3_errmsg(db_));
        };
        preparer(insertion_, "INSERT INTO changements (sequence, donnees) VALUES (?1, ?2)");
        preparer(marqueDisque_, "UPDATE etat SET valeur = ?1 WHERE cle = 'disque'");
        for (const Attente& a : lot) {
          const std::string octets = encoder(a.contenu);
          sqlite3_bind_int64(insertion_, 1, static_cast<std::int64_t>(a.sequence));
          sqlite3_bind_blob64(insertion_, 2, octets.data(), octets.size(), SQLITE_STATIC);
          executerPrepare(insertion_);
          if (const auto* c = std::get_if<Changement>(&a.contenu)) {
            for (Observateur* o : observateurs_) o->enregistrer(db_, *c);
          }
        }
        // The actions of the batches before this one have all run.
        sqlite3_bind_int64(marqueDisque_, 1, static_cast<std::int64_t>(disque_));
        executerPrepare(marqueDisque_);
        executer("COMMIT");
      } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
  } catch (const std::exception& e) {
    console::ligne(std::string("wiki.db : ") + e.what());
    if (!lot.empty()) {
      std::lock_guard<std::mutex> etat(etatVerrou_);
      if (echecs_.size() >= kEchecsRetenus) echecs_.erase(echecs_.begin());
      echecs_.emplace_back(lot.front().sequence, lot.back().sequence);
    }
  }
  // The changes stand in memory whatever the commit did: their disk side follows, each
  // directory it touched flushed once.
  {
    const actionsdisque::Synchronisation synchronisation;
    for (auto& [sequence, action] : actions) action();
  }
  disque_ = dernier;
  return dernier;
}

void Journal::prendreRole(std::unique_lock<std::mutex>& etat) {
  attenteCommit_.wait(etat, [this] { return !enCours_; });
  enCours_ = true;
}

void Journal::valider(std::uint64_t sequence) {
  std::unique_lock<std::mutex> etat(etatVerrou_);
  for (;;) {
    if (sequence != 0 && sequence <= valide_) break;
    if (enCours_) {
      attenteCommit_.wait(etat);
      continue;
    }
    enCours_ = true;
    etat.unlock();
    std::uint64_t fait;
    {
      std::lock_guard<std::mutex> role(commitVerrou_);
      fait = committer();
    }
    etat.lock();
    valide_ = std::max(valide_, fait);
    enCours_ = false;
    attenteCommit_.notify_all();
    if (sequence == 0) return;
  }
  for (const auto& [premier, dernier] : echecs_) {
    if (sequence >= premier && sequence <= dernier) {
      throw ErreurJournal("wiki.db : le changement n'a pas pu être écrit");
    }
  }
}

Journal::Reprise Journal::lireReprise() {
  std::lock_guard<std::mutex> garde(commitVerrou_);
  Reprise reprise;
  try {
    const std::int64_t enregistre = lireEtat("enregistre");
    reprise.disque = static_cast<std::uint64_t>(lireEtat("disque"));
    Requete r(db_,
              "SELECT sequence, donnees FROM changements WHERE sequence > ?1 ORDER BY sequence");
    r.lier(1, enregistre);
    while (r.pas()) {
      const auto sequence = static_cast<std::uint64_t>(r.entier(0));
      std::optional<Contenu> contenu = decoder(r.octets(1));
      if (!contenu) {
        console::ligne(std::string(kTronque) + std::to_string(sequence) + ".");
        ++reprise.tronques;
        continue;
      }
      reprise.enregistrements.push_back({sequence, std::move(*contenu)});
    }
  } catch (const ErreurJournal& e) {
    throw ErreurJournal(phraseIllisible(e.what()));
  }
  return reprise;
}

Journal::Sauvegarde::Sauvegarde(Journal& journal) : journal_(journal) {
  {
    std::unique_lock<std::mutex> etat(journal_.etatVerrou_);
    journal_.prendreRole(etat);
  }
  journal_.commitVerrou_.lock();
  const std::uint64_t fait = journal_.committer();
  std::lock_guard<std::mutex> etat(journal_.etatVerrou_);
  journal_.valide_ = std::max(journal_.valide_, fait);
}

Journal::Sauvegarde::~Sauvegarde() {
  journal_.commitVerrou_.unlock();
  std::lock_guard<std::mutex> etat(journal_.etatVerrou_);
  journal_.enCours_ = false;
  journal_.attenteCommit_.notify_all();
}

void Journal::Sauvegarde::marquer(const std::vector<Contenu>& gardes) {
  Journal& j = journal_;
  std::uint64_t marque;
  std::uint64_t premiere;
  {
    std::lock_guard<std::mutex> garde(j.attenteVerrou_);
    marque = j.prochaine_ - 1;
    premiere = j.prochaine_;
    j.prochaine_ += gardes.size();
  }
  j.executer("BEGIN IMMEDIATE");
  try {
    Requete supprimer(j.db_, "DELETE FROM changements WHERE sequence <= ?1");
    supprimer.lier(1, static_cast<std::int64_t>(marque));
    supprimer.executer();
    Requete inserer(j.db_, "INSERT INTO changements (sequence, donnees) VALUES (?1, ?2)");
    std::uint64_t sequence = premiere;
    for (const Contenu& c : gardes) {
      inserer.lier(1, static_cast<std::int64_t>(sequence++));
      inserer.lier(2, encoder(c));
      inserer.executer();
    }
    Requete etat(j.db_, "UPDATE etat SET valeur = ?1 WHERE cle IN ('enregistre', 'disque')");
    etat.lier(1, static_cast<std::int64_t>(marque));
    etat.executer();
    j.executer("COMMIT");
  } catch (...) {
    sqlite3_exec(j.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  j.disque_ = premiere + gardes.size() - 1;
  {
    std::lock_guard<std::mutex> etat(j.etatVerrou_);
    j.valide_ = std::max(j.valide_, j.disque_);
  }
  // The removed records leave the file: its size follows what is still needed.
  sqlite3_exec(j.db_, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
  sqlite3_exec(j.db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

Journal::Exclusivite::Exclusivite(Journal& journal) : journal_(journal) {
  {
    std::lock_guard<std::mutex> etat(journal_.etatVerrou_);
    if (journal_.enCours_) return;
    journal_.enCours_ = true;
  }
  // Whoever has the role holds commitVerrou_ only while it has it: free now.
  journal_.commitVerrou_.lock();
  obtenue_ = true;
}

Journal::Exclusivite::~Exclusivite() {
  if (!obtenue_) return;
  journal_.commitVerrou_.unlock();
  std::lock_guard<std::mutex> etat(journal_.etatVerrou_);
  journal_.enCours_ = false;
  journal_.attenteCommit_.notify_all();
}

bool Journal::Exclusivite::aJour() const {
  std::lock_guard<std::mutex> garde(journal_.attenteVerrou_);
  return journal_.attente_.empty();
}

void Journal::Exclusivite::committerAttente() {
  const std::uint64_t fait = journal_.committer();
  std::lock_guard<std::mutex> etat(journal_.etatVerrou_);
  journal_.valide_ = std::max(journal_.valide_, fait);
}

Journal::Lecture::~Lecture() {
  if (db_ == nullptr) return;
  std::lock_guard<std::mutex> garde(journal_.lecturesVerrou_);
  journal_.lectures_.push_back(db_);
}

Journal::Lecture Journal::lecture() {
  {
    std::lock_guard<std::mutex> garde(lecturesVerrou_);
    if (!lectures_.empty()) {
      sqlite3* db = lectures_.back();
      lectures_.pop_back();
      return Lecture(*this, db);
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(chemin_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "sqlite3_open";
    sqlite3_close_v2(db);
    throw ErreurJournal(phraseIllisible(message));
  }
  sqlite3_busy_timeout(db, kDelaiOccupeMs);
  return Lecture(*this, db);
}

}  // namespace store

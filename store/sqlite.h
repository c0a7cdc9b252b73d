#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/mutex.h"

// The one layer over SQLite that the journal, the history and the search index share:
// a prepared statement, a cache of the statements that run at every change, a
// transaction guard and a pool of reading connections. Every failure throws ErreurSql
// with what failed and SQLite's message, so a failed statement inside an observer rolls
// its batch back.
namespace store {

class ErreurSql : public std::runtime_error {
 public:
  // what(): `quoi` (a statement, a step), then SQLite's message `raison`.
  ErreurSql(std::string_view quoi, std::string raison)
      : std::runtime_error(std::string(quoi) + " : " + raison), raison_(std::move(raison)) {}
  // SQLite's message alone.
  const std::string& raison() const { return raison_; }

 private:
  std::string raison_;
};

// Throws ErreurSql: `quoi`, then SQLite's last message on `db`.
[[noreturn]] void echec(sqlite3* db, std::string_view quoi);

// Runs statements without results (several may be given, separated by ";").
void executer(sqlite3* db, const char* sql);

// True when `db` holds a table (or index) named `nom`.
bool tableExiste(sqlite3* db, std::string_view nom);

class Instruction;
// Binds ?1, ?2 and ?3 of a statement that selects a subtree by node path: the node itself
// (?1) and every path in [?2, ?3), that is every path that starts with the node's followed
// by "/" ("0" follows "/" in every encoding order).
Instruction& lierSousArbre(Instruction& instruction, std::string_view chemin);

// A prepared statement, finalized with its scope; or one that a CacheInstructions keeps,
// reset and cleared at the end of the scope instead.
class Instruction {
 public:
  Instruction(sqlite3* db, std::string_view sql);
  Instruction(sqlite3* db, sqlite3_stmt* gardee) : db_(db), stmt_(gardee), possede_(false) {}
  ~Instruction();
  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;

  // Parameters count from 1. Texts and blobs are bound as their bytes (copied by SQLite),
  // never interpreted; an empty one is bound as such, not as NULL.
  Instruction& lier(int i, std::string_view texte);
  Instruction& lier(int i, std::int64_t valeur);
  Instruction& lierBlob(int i, std::string_view octets);
  // A blob bound without a copy: `octets` must live until the statement is reset.
  Instruction& lierBlobSansCopie(int i, std::string_view octets);

  // One step: true while a row is there, false once done.
  bool pas();
  // Runs the statement to its end, then makes it ready to run again (bindings kept).
  void executer();
  // Clears the bindings and makes it ready to run again.
  void reprendre();

  std::int64_t entier(int colonne) const { return sqlite3_column_int64(stmt_, colonne); }
  // The bytes of a text or blob column, valid until the next step or reset.
  std::string_view texte(int colonne) const;
  bool estNul(int colonne) const { return sqlite3_column_type(stmt_, colonne) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool possede_ = true;
};

// Statements prepared once on one connection and kept: a preparation costs more than
// the statement. One Instruction uses a statement at a time; moving to another
// connection finalizes those of the former one. Not synchronised (one thread writes).
class CacheInstructions {
 public:
  CacheInstructions() = default;
  ~CacheInstructions() { vider(); }
  CacheInstructions(const CacheInstructions&) = delete;
  CacheInstructions& operator=(const CacheInstructions&) = delete;

  // The statement of `sql` (a text that lives as long as the program) on `db`.
  Instruction obtenir(sqlite3* db, const char* sql);

 private:
  void vider();

  sqlite3* db_ = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> instructions_;
};

// A transaction for a scope: begun by the constructor (`debut`: "BEGIN IMMEDIATE" to
// write, "BEGIN" to read one snapshot), committed by valider(), rolled back when the scope
// ends otherwise (an exception).
class Transaction {
 public:
  explicit Transaction(sqlite3* db, const char* debut = "BEGIN IMMEDIATE");
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // COMMIT; throws ErreurSql when it fails (then rolled back at the end of the scope).
  void valider();

 private:
  sqlite3* db_;
};

// Reading connections to one database file, opened on demand and kept for the next
// reader. A connection is taken for a scope (Connexion) by one thread at a time. Thread
// safe.
class PoolLecture {
 public:
  // `drapeaux`: sqlite3_open_v2's; `reglages`: statements run on each connection opened
  // (may be null); `attenteMs`: how long a read waits for a lock of the database.
  PoolLecture(std::string fichier, int drapeaux, const char* reglages, int attenteMs);
  ~PoolLecture();
  PoolLecture(const PoolLecture&) = delete;
  PoolLecture& operator=(const PoolLecture&) = delete;

  // A connection taken from the pool, given back when the handle goes.
  class Connexion {
   public:
    Connexion(Connexion&& autre) noexcept
        : pool_(autre.pool_), db_(std::exchange(autre.db_, nullptr)) {}
    Connexion& operator=(Connexion&&) = delete;
    ~Connexion();
    sqlite3* db() const { return db_; }
    // Closes it instead of giving it back (after a failure whose state it may keep).
    void jeter();

   private:
    friend class PoolLecture;
    Connexion(PoolLecture& pool, sqlite3* db) : pool_(pool), db_(db) {}
    PoolLecture& pool_;
    sqlite3* db_;
  };
  // A free connection, or a new one. Throws ErreurSql with SQLite's message when the file
  // cannot be opened.
  Connexion prendre();

  const std::string& fichier() const { return fichier_; }

 private:
  void rendre(sqlite3* db);

  const std::string fichier_;
  const int drapeaux_;
  const char* const reglages_;
  const int attenteMs_;
  Mutex verrou_;
  std::vector<sqlite3*> libres_ GUARDED_BY(verrou_);
};

}  // namespace store

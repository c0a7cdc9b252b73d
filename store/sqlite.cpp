/*
 * Wraps SQLite's C calls in scoped objects and turns a failed call into an ErreurSql that carries
 * the connection's message. A statement is prepared, bound with lier, stepped with pas and read
 * with texte, then finalized, or only reset when a CacheInstructions keeps it. A PoolLecture lends
 * a connection through a Connexion, whose destructor hands it back under verrou_. Cleanup in the
 * destructors ignores SQLite's result codes, since it may run while an exception unwinds.
 */
#include "store/sqlite.h"

namespace store {

// Call it right after the failing call: another call on the same connection can replace the
// message.
void echec(sqlite3* db, std::string_view quoi) { throw ErreurSql(quoi, sqlite3_errmsg(db)); }

void executer(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases it; SQLite may leave `message` null, for
    // example when memory runs out.
    const std::string texte = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw ErreurSql(sql, texte);
  }
}

Instruction::Instruction(sqlite3* db, std::string_view sql) : db_(db) {
  // The size is passed, so `sql` needs no final zero. Only the first statement of the text is
  // compiled.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    echec(db, sql);
  }
}

Instruction::~Instruction() {
  if (possede_) {
    sqlite3_finalize(stmt_);
  } else {
    // The reset also ends the read that an unfinished SELECT holds open; clearing keeps one
    // borrower's values from reaching the next.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Instruction& Instruction::lier(int i, std::string_view texte) {
  // A null data pointer would bind NULL: an empty text is bound from a valid pointer.
  const char* donnees = texte.empty() ? "" : texte.data();
  // The copy lets callers bind temporaries, as lierSousArbre does. SQLite refuses a binding on a
  // statement stepped but not yet reset.
  if (sqlite3_bind_text64(stmt_, i, donnees, texte.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK) {
    echec(db_, "liaison");
  }
  return *this;
}

Instruction& Instruction::lier(int i, std::int64_t valeur) {
  if (sqlite3_bind_int64(stmt_, i, valeur) != SQLITE_OK) echec(db_, "liaison");
  return *this;
}

Instruction& Instruction::lierBlob(int i, std::string_view octets) {
  if (sqlite3_bind_blob64(stmt_, i, octets.empty() ? "" : octets.data(), octets.size(),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
    echec(db_, "liaison");
  }
  return *this;
}

Instruction& Instruction::lierBlobSansCopie(int i, std::string_view octets) {
  if (sqlite3_bind_blob64(stmt_, i, octets.empty() ? "" : octets.data(), octets.size(),
                          SQLITE_STATIC) != SQLITE_OK) {
    echec(db_, "liaison");
  }
  return *this;
}

bool Instruction::pas() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The connection's error code stays that of the step (the journal reads it).
  echec(db_, sqlite3_sql(stmt_));
}

void Instruction::executer() {
  while (pas()) {
  }
  sqlite3_reset(stmt_);
}

void Instruction::reprendre() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string_view Instruction::texte(int colonne) const {
  // Null stands for NULL and for an empty blob alike; estNul tells them apart.
  const void* donnees = sqlite3_column_blob(stmt_, colonne);
  if (donnees == nullptr) return {};
  return {static_cast<const char*>(donnees),
          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, colonne))};
}

Instruction CacheInstructions::obtenir(sqlite3* db, const char* sql) {
  if (db != db_) {
    vider();
    db_ = db;
  }
  for (const auto& [texte, stmt] : instructions_) {
    // Compares addresses, not characters: the same SQL held at two addresses is prepared twice.
    if (texte == sql) return Instruction(db, stmt);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    echec(db, sql);
  }
  instructions_.emplace_back(sql, stmt);
  return Instruction(db, stmt);
}

void CacheInstructions::vider() {
  for (const auto& [texte, stmt] : instructions_) sqlite3_finalize(stmt);
  instructions_.clear();
}

Transaction::Transaction(sqlite3* db, const char* debut) : db_(db) { executer(db, debut); }

Transaction::~Transaction() {
  if (db_ != nullptr) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::valider() {
  // `db_` is cleared only after COMMIT succeeds, so the destructor still rolls back when it
  // throws.
  executer(db_, "COMMIT");
  db_ = nullptr;
}

PoolLecture::PoolLecture(std::string fichier, int drapeaux, const char* reglages, int attenteMs)
    : fichier_(std::move(fichier)),
      drapeaux_(drapeaux),
      reglages_(reglages),
      attenteMs_(attenteMs) {}

PoolLecture::~PoolLecture() {
  // Closes only the idle connections; a Connexion still alive would return to a destroyed pool, so
  // the pool must outlive its handles.
  const MutexLock garde(verrou_);
  for (sqlite3* db : libres_) sqlite3_close_v2(db);
}

PoolLecture::Connexion PoolLecture::prendre() {
  {
    // The lock is released before a file is opened, so a slow opening does not hold up other
    // readers. Nothing caps the number of connections.
    const MutexLock garde(verrou_);
    if (!libres_.empty()) {
      sqlite3* db = libres_.back();
      libres_.pop_back();
      return Connexion(*this, db);
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(fichier_.c_str(), &db, drapeaux_, nullptr) != SQLITE_OK) {
    // A failed opening usually still yields a handle, which holds the message and must be closed.
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "sqlite3_open";
    sqlite3_close_v2(db);
    throw ErreurSql(fichier_, message);
  }
  sqlite3_busy_timeout(db, attenteMs_);
  if (reglages_ != nullptr) {
    // No Connexion owns `db` yet, so a failing setting must close it here.
    try {
      executer(db, reglages_);
    } catch (...) {
      sqlite3_close_v2(db);
      throw;
    }
  }
  return Connexion(*this, db);
}

void PoolLecture::rendre(sqlite3* db) {
  const MutexLock garde(verrou_);
  libres_.push_back(db);
}

PoolLecture::Connexion::~Connexion() {
  if (db_ != nullptr) pool_.rendre(db_);
}

// Nulling `db_` stops the destructor from giving the closed connection back.
void PoolLecture::Connexion::jeter() { sqlite3_close_v2(std::exchange(db_, nullptr)); }

bool tableExiste(sqlite3* db, std::string_view nom) {
  Instruction chercher(db, "SELECT 1 FROM sqlite_schema WHERE name = ?1");
  chercher.lier(1, nom);
  return chercher.pas();
}

Instruction& lierSousArbre(Instruction& instruction, std::string_view chemin) {
  const std::string base(chemin);
  // For "a/b" the range runs from "a/b/" to "a/b0": "a/b/c" falls inside, "a/bc" and "a/b-c"
  // outside.
  return instruction.lier(1, chemin).lier(2, base + "/").lier(3, base + "0");
}

}  // namespace store

/*
 * Wraps SQLite statements so that a failed prepare, bind or step becomes an exception and the end
 * of a scope releases the statement. A caller binds values with chained calls, then steps with
 * ligne and reads columns, or runs to the end with executer; reprendre comes before binding again.
 * A Requete owns its statement or borrows one from CacheRequetes, which keeps them prepared until
 * the connection changes or the cache is destroyed.
 */
#include "history/requete.h"

#include <stdexcept>

namespace history {

namespace {

[[noreturn]] void echec(sqlite3* db, const char* quoi) {
  throw std::runtime_error(std::string(quoi) + ": " + sqlite3_errmsg(db));
}

}  // namespace

Requete::Requete(sqlite3* db, const char* sql) : db_(db) {
  // On failure the throw leaves the constructor, so the destructor does not run; SQLite has set
  // stmt_ to null by then and nothing leaks.
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) echec(db, "prepare");
}

Requete::Requete(sqlite3* db, sqlite3_stmt* preparee) : db_(db), stmt_(preparee), possede_(false) {}

Requete::~Requete() {
  if (possede_) {
    sqlite3_finalize(stmt_);
  } else {
    // A borrowed statement goes back idle and without parameters, so the next Requete on it can
    // bind at once and inherits no old value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Requete& Requete::lier(int indice, std::int64_t valeur) {
  if (sqlite3_bind_int64(stmt_, indice, valeur) != SQLITE_OK) echec(db_, "bind");
  return *this;
}

Requete& Requete::lier(int indice, std::string_view texte) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need only last for this call.
  if (sqlite3_bind_text64(stmt_, indice, texte.data(), texte.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    echec(db_, "bind");
  }
  return *this;
}

Requete& Requete::lierBlob(int indice, std::string_view octets) {
  // A zero-length blob is bound as such, not as NULL.
  if (sqlite3_bind_blob64(stmt_, indice, octets.empty() ? "" : octets.data(), octets.size(),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
    echec(db_, "bind");
  }
  return *this;
}

bool Requete::ligne() {
  const int r = sqlite3_step(stmt_);
  if (r == SQLITE_ROW) return true;
  if (r == SQLITE_DONE) return false;
  echec(db_, "step");
}

void Requete::executer() {
  while (ligne()) {
  }
}

void Requete::reprendre() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Requete::entier(int colonne) const { return sqlite3_column_int64(stmt_, colonne); }

std::string Requete::texte(int colonne) const {
  const void* octets = sqlite3_column_blob(stmt_, colonne);
  const int taille = sqlite3_column_bytes(stmt_, colonne);
  // NULL and a zero-length blob both give a null pointer here, hence an empty string; estNul tells
  // them apart.
  if (octets == nullptr) return {};
  return std::string(static_cast<const char*>(octets), static_cast<std::size_t>(taille));
}

bool Requete::estNul(int colonne) const {
  return sqlite3_column_type(stmt_, colonne) == SQLITE_NULL;
}

CacheRequetes::~CacheRequetes() { vider(); }

void CacheRequetes::vider() {
  for (const auto& [sql, stmt] : preparees_) sqlite3_finalize(stmt);
  preparees_.clear();
}

sqlite3_stmt* CacheRequetes::obtenir(sqlite3* db, const char* sql) {
  if (db != db_) {
    vider();
    db_ = db;
  }
  for (const auto& [texte, stmt] : preparees_) {
    // This compares addresses, not contents: the same SQL text at two addresses is prepared twice.
    if (texte == sql) return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    echec(db, "prepare");
  }
  preparees_.emplace_back(sql, stmt);
  return stmt;
}

void executerSql(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string texte = message != nullptr ? message : "exec";
    sqlite3_free(message);
    throw std::runtime_error(texte);
  }
}

}  // namespace history

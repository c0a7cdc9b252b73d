/*
 * Wraps SQLite's C calls: a statement is prepared or borrowed, bound with lier, stepped with pas
 * and read by column, and a failing prepare, bind or step throws through echec. The possede_ flag
 * chooses at destruction between finalizing and resetting, which lets Preparees hand out one
 * statement many times. Views returned by texte point into SQLite's memory, so use or copy them
 * before the next step or reset.
 */
#include "search/instruction.h"

namespace search {

void echec(sqlite3* db, std::string_view quoi) {
  throw std::runtime_error(std::string(quoi) + " : " + sqlite3_errmsg(db));
}

Instruction::Instruction(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    echec(db, sql);
  }
}

Instruction::~Instruction() {
  if (possede_) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Instruction& Instruction::lier(int i, std::string_view texte) {
  // A null data pointer would bind NULL: an empty text is bound from a valid pointer.
  const char* donnees = texte.empty() ? "" : texte.data();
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

bool Instruction::pas() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::string sql = sqlite3_sql(stmt_);
  // Ends the failed run; sqlite3_reset reports the step's error again, so echec still reads the
  // right message.
  sqlite3_reset(stmt_);
  echec(db_, sql);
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
  const auto* donnees = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, colonne));
  if (donnees == nullptr) return {};
  // The length is asked after the text, so it counts the bytes of the UTF-8 form.
  return {donnees, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, colonne))};
}

Instruction Preparees::obtenir(sqlite3* db, const char* sql) {
  if (db != db_) {
    vider();
    db_ = db;
  }
  for (const auto& [texte, stmt] : instructions_) {
    // Compares addresses, not characters: equal text at another address is prepared as a further
    // entry.
    if (texte == sql) return Instruction(db, stmt);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    echec(db, sql);
  }
  instructions_.emplace_back(sql, stmt);
  return Instruction(db, stmt);
}

void Preparees::vider() {
  for (const auto& [texte, stmt] : instructions_) sqlite3_finalize(stmt);
  instructions_.clear();
}

void executer(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied into a string because sqlite3_free releases the message before the throw.
    const std::string texte = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw std::runtime_error(std::string(sql) + " : " + texte);
  }
}

}  // namespace search

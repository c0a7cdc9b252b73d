#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A prepared SQLite statement, finalized with its scope. Every failure throws
// std::runtime_error with SQLite's message, which rolls back an observer's transaction.
namespace history {

class Requete {
 public:
  Requete(sqlite3* db, const char* sql);
  // A statement prepared once and kept (CacheRequetes): reset, not finalized, at the end
  // of the scope.
  Requete(sqlite3* db, sqlite3_stmt* preparee);
  ~Requete();
  Requete(const Requete&) = delete;
  Requete& operator=(const Requete&) = delete;

  // Parameters count from 1. Texts are bound as their bytes, never interpreted.
  Requete& lier(int indice, std::int64_t valeur);
  Requete& lier(int indice, std::string_view texte);
  Requete& lierBlob(int indice, std::string_view octets);

  // Steps once: true when a row is ready, false when the statement is done.
  bool ligne();
  // Steps to the end (for a statement that returns no row).
  void executer();
  // Makes the statement ready to run again with new parameters.
  void reprendre();

  std::int64_t entier(int colonne) const;
  std::string texte(int colonne) const;
  bool estNul(int colonne) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool possede_ = true;
};

// Statements prepared once on one connection and reused, for the writer's statements
// that run at every change. A statement is used by one Requete at a time. Moving to
// another connection finalizes those of the former one. Not synchronised.
class CacheRequetes {
 public:
  CacheRequetes() = default;
  ~CacheRequetes();
  CacheRequetes(const CacheRequetes&) = delete;
  CacheRequetes& operator=(const CacheRequetes&) = delete;

  // The statement of `sql` (a text that lives as long as the program) on `db`.
  sqlite3_stmt* obtenir(sqlite3* db, const char* sql);

 private:
  void vider();

  sqlite3* db_ = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> preparees_;
};

// Runs statements that take no parameter (schema, transactions).
void executerSql(sqlite3* db, const char* sql);

}  // namespace history

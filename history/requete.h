#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

// A prepared SQLite statement, finalized with its scope. Every failure throws
// std::runtime_error with SQLite's message, which rolls back an observer's transaction.
namespace history {

class Requete {
 public:
  Requete(sqlite3* db, const char* sql);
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
};

// Runs statements that take no parameter (schema, transactions).
void executerSql(sqlite3* db, const char* sql);

}  // namespace history

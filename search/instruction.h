#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A prepared SQLite statement that finalizes itself, with the few calls the index makes.
// Every failure throws std::runtime_error with SQLite's message, so a failed statement
// inside an observer rolls its batch back.
namespace search {

class Instruction {
 public:
  Instruction(sqlite3* db, std::string_view sql);
  // A statement kept by Preparees: reset and cleared, not finalized, at the end.
  Instruction(sqlite3* db, sqlite3_stmt* gardee) : db_(db), stmt_(gardee), possede_(false) {}
  ~Instruction();
  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;

  // Binds a text (copied by SQLite) or an integer at position `i` (from 1).
  Instruction& lier(int i, std::string_view texte);
  Instruction& lier(int i, std::int64_t valeur);
  // One step: true while a row is there, false once done.
  bool pas();
  // Runs the statement to its end, then makes it ready to run again.
  void executer();
  // Clears the bindings and makes it ready to run again.
  void reprendre();

  std::int64_t entier(int colonne) const { return sqlite3_column_int64(stmt_, colonne); }
  std::string_view texte(int colonne) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool possede_ = true;
};

// The statements that run at every change, prepared once on the writing connection and
// kept: a preparation costs more than the statement. One Instruction uses a statement at
// a time; a statement of another connection is finalized first. Not synchronised (the
// observers run on the one thread that commits).
class Preparees {
 public:
  Preparees() = default;
  ~Preparees() { vider(); }
  Preparees(const Preparees&) = delete;
  Preparees& operator=(const Preparees&) = delete;

  // The statement of `sql` (a text that lives as long as the program) on `db`.
  Instruction obtenir(sqlite3* db, const char* sql);

 private:
  void vider();

  sqlite3* db_ = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> instructions_;
};

// Runs statements without results (several may be given, separated by ";").
void executer(sqlite3* db, const char* sql);

// The text of a failure: `quoi` and SQLite's last message on `db`.
[[noreturn]] void echec(sqlite3* db, std::string_view quoi);

}  // namespace search

#pragma once

struct sqlite3;
class Wiki;

// The search index at start-up, on wiki.db's writing connection.
namespace indexarbre {

// The database that holds the index, in the data directory.
inline constexpr const char* kFichierBase = "wiki.db";

// Builds the index from the document tree when `db` has none (a first start, or a
// database of an older program) or a damaged one, with a console line, in one
// transaction; does nothing when it is intact. Runs before any connection is served
// (it takes the server lock shared). Throws std::runtime_error when the database cannot
// be written.
void preparer(sqlite3* db, Wiki& wiki);

// Opens `fichier` (made when missing, in WAL mode), creates the index's tables when they
// are missing, then `preparer`. Reports a failure on the console: the server then runs
// with searches that find nothing.
void preparerFichier(const char* fichier, Wiki& wiki);

}  // namespace indexarbre

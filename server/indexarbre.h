#pragma once

#include <string_view>

struct sqlite3;
class Wiki;

// The search index at start-up, on wiki.db's writing connection.
namespace indexarbre {

inline constexpr std::string_view kIndexImpossible =
    "Index de recherche impossible à préparer dans wiki.db : ";

// Builds the index from the document tree when `db` has none (a first start, or a
// database of an older program), a damaged one, or one whose count of articles differs
// from the tree's, with a console line, in one transaction; does nothing when it is
// intact. Runs before any connection is served, on the still server (it takes the server
// lock shared). Throws std::runtime_error when the database cannot be written.
void preparer(sqlite3* db, Wiki& wiki);

}  // namespace indexarbre

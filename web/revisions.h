#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/html.h"

// Reading the listings of the history and of the search (docs/protocol.md gives their
// layout) into what the pages show. Like the other readers, they take any text and never
// throw; a line that does not have the layout is left out.
namespace revisions {

// One line of "historique": "N | AAAA-MM-JJ HH:MM:SS | author | size".
struct Revision {
  std::string numero;
  std::string date;
  std::string auteur;
  std::string taille;
};
std::vector<Revision> lireHistorique(std::string_view texte);

// One line of "modifications": "AAAA-MM-JJ HH:MM:SS | author | action | node path".
struct Modification {
  std::string date;
  std::string auteur;
  std::string action;
  std::string chemin;
};
std::vector<Modification> lireModifications(std::string_view texte);

// One line of a unified diff, by its first character.
struct LigneDiff {
  enum class Genre { kEntete, kContexte, kAjout, kRetrait };
  Genre genre = Genre::kContexte;
  std::string texte;  // the whole line, its first character included
};
std::vector<LigneDiff> lireDiff(std::string_view texte);

// One line of "chercher": "node path | extract".
struct Trouve {
  std::string chemin;
  std::string extrait;
};
std::vector<Trouve> lireResultats(std::string_view texte);

// The extract with each word the server put between « and » in a <mark>: every piece is
// escaped first, the markers alone become markup. A « without its » stays as text.
Html surligner(std::string_view extrait);

// True when the text is a revision number (decimal digits, at most 9 of them).
bool estNumero(std::string_view texte);

}  // namespace revisions

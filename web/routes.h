#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "web/asio.h"

// The form of the addresses one row of the route table serves.
struct Motif {
  enum class Forme {
    kExacte,  // the address itself ("/connexion")
    kNoeud,   // the prefix ("/wiki/") then a node path, decoded into names
    kReste,   // the prefix ("/action/") then any text (a command's name)
  };
  http::verb methode = http::verb::get;
  std::string_view chemin;  // the address, or its prefix
  Forme forme = Forme::kExacte;
  std::size_t nomsMin = 1;  // kNoeud: the fewest names the path holds (2: an article's)
  // kNoeud: the answer to a path that does not decode, or is too short.
  http::status siInvalide = http::status::not_found;
};

// Where a request goes: the row that serves it, or why none does.
struct Aiguillage {
  enum class Issue {
    kTrouvee,   // `rang` serves it
    kInvalide,  // `rang`'s prefix, but a path that names no node (its siInvalide)
    kMethode,   // rows serve the address, not with this method: 405, `permises` the Allow
    kAbsente,   // nothing serves it: 404
  };
  Issue issue = Issue::kAbsente;
  std::size_t rang = 0;
  std::vector<std::string> noms;  // kNoeud: the node path's names
  std::string_view reste;         // kReste: what follows the prefix
  std::string permises;
};

// The row of `motifs` that serves `methode` on `chemin` (HEAD already made GET), the first
// one when several do.
Aiguillage aiguiller(const std::vector<Motif>& motifs, http::verb methode, std::string_view chemin);

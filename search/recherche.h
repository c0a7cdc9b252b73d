#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Searches of the full-text index (see IndexRecherche), on a reading connection.
namespace search {

// Articles a search gives at most.
inline constexpr std::size_t kResultatsMax = 50;

// One article found: its node path and the extract of its text (see extrait.h).
struct Trouve {
  std::string chemin;
  std::string extrait;
};

// Keeps, of the node paths it is given, those the requester may see: returns one flag per
// path, in order. Called with a page of paths at a time, so the caller takes its lock
// once per page.
using Filtre = std::function<std::vector<bool>(const std::vector<std::string>& chemins)>;

// The search of one connection. Not thread safe: one object per connection, used by one
// thread at a time. The connection must outlive it.
class Recherche {
 public:
  // Finds the index's tokenizer on `db`; throws
  // std::runtime_error when FTS5 is missing.
  explicit Recherche(sqlite3* db);
  ~Recherche();
  Recherche(const Recherche&) = delete;
  Recherche& operator=(const Recherche&) = delete;

  // The articles at or below the category `categorie` (a node path) whose name or text
  // holds every word of `mots` (see requete.h), the most relevant first (bm25, the name
  // weighing more than the text), kept by `lisibles`, at most kResultatsMax, after the
  // first `sauter` of them. `total` given: every match is filtered and *total is how
  // many were kept (the search then costs as many matches as there are). The whole
  // search reads one snapshot of the database. Throws std::runtime_error on a failed read.
  std::vector<Trouve> chercher(std::string_view categorie, std::string_view mots,
                               const Filtre& lisibles, std::size_t sauter = 0,
                               std::size_t* total = nullptr);

  // How many words the index's tokenizer finds in `texte`.
  int nombreJetons(std::string_view texte) const;

 private:
  struct Etat;
  std::unique_ptr<Etat> etat_;
};

// The lines of a reply: "node path | extract\n" for each article, in order.
std::string lignes(const std::vector<Trouve>& trouves);

}  // namespace search

#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/phrases.h"
#include "store/changement.h"
#include "store/sqlite.h"

namespace history {

using phrases::kRevisionIntrouvable;

// What the history keeps, from the settings file (revisions_max, modifications_jours).
struct Reglages {
  int revisionsMax = 0;         // revisions kept per article; 0: all
  int modificationsJours = 90;  // days a recent change is kept
};

// An article as it stands in the tree: what revision 1 is for an article that no stored
// revision knows yet (one that predates the history).
struct Actuel {
  std::string texte;
  std::string proprietaire;
  std::int64_t date = 0;  // its file's time, seconds since the epoch
};

// One line of the recent changes, with what its node is now.
struct Modification {
  std::int64_t id = 0;  // increasing with time: the next page starts below the last id
  std::int64_t date = 0;
  std::string auteur;
  std::string action;        // "création", "renommage en NEW", ...
  std::string chemin;        // the node's path when the change was made
  std::string cheminActuel;  // its path now (the last one, when removed)
  bool categorie = false;
  bool vivant = true;  // false when the node has been removed since
};

// The revision history of the articles and the recent changes of the tree, kept in
// wiki.db. Each node (category or article) has an identity of its own that follows its
// renames, so a rename moves its history along; a removed node keeps its identity and
// its revisions, and a node created again at the same path and of the same kind continues
// them. Texts are stored zlib-compressed when that is shorter.
//
// The observer side runs on the database's writing connection inside the batch's
// transaction; the queries run on any connection (a reader's) and never write, so an
// article without stored revisions answers with `Actuel` as its revision 1. Not
// synchronised: one connection is used by one thread at a time.
class Historique : public store::Observateur {
 public:
  // Gives the article at `chemin` as it was before its first recorded change when the
  // history does not hold it yet (an article that predates it), or nullopt when unknown
  // (its first recorded text then becomes revision 1). Called from `enregistrer`, with
  // the path before the change.
  using Origine = std::function<std::optional<Actuel>(const std::string& chemin)>;

  explicit Historique(Reglages reglages, Origine origine = {});
  ~Historique() override;
  Historique(Historique&&) = default;
  Historique& operator=(Historique&&) = default;

  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // The listing of the article at `chemin`, newest first, one line per revision:
  // "N | AAAA-MM-JJ HH:MM:SS | author | size\n" (local time).
  std::string historique(sqlite3* db, const std::string& chemin, const Actuel& actuel) const;
  // The text of revision `numero` (decimal digits); nullopt when it is not a number or
  // the article has no such revision.
  std::optional<std::string> texteRevision(sqlite3* db, const std::string& chemin,
                                           const Actuel& actuel, const std::string& numero) const;
  // The unified diff of revision `a` against revision `b` (see differenceUnifiee);
  // nullopt when either does not exist.
  std::optional<std::string> difference(sqlite3* db, const std::string& chemin,
                                        const Actuel& actuel, const std::string& a,
                                        const std::string& b) const;
  // Up to `nombre` recent changes older than id `avant`, newest first (0: from the
  // newest). The caller filters them by what the requester may read.
  std::vector<Modification> modifications(sqlite3* db, std::int64_t avant, int nombre) const;

  // "AAAA-MM-JJ HH:MM:SS | author | action | path\n".
  static std::string ligneModification(const Modification& modification);
  // A revision number as a request gives it: decimal digits only, at least 1; 0 for
  // anything else.
  static std::int64_t numeroRevision(const std::string& champ);
  // The K of modifications: 1 to 1000, anything else 50.
  static int nombreDemande(const std::string& champ);
  // "AAAA-MM-JJ HH:MM:SS" in the server's local time.
  static std::string dateLocale(std::int64_t date);

 private:
  struct Noeud {
    std::int64_t id = 0;
    std::int64_t derniere = 0;  // highest revision number; 0: none stored
  };

  // The node in the tree at `chemin`, or one created for it (an existing node that the
  // history did not know yet).
  Noeud noeudVivant(sqlite3* db, const std::string& chemin, bool categorie);
  // A new live node at `chemin`.
  Noeud nouveauNoeud(sqlite3* db, const std::string& chemin, bool categorie);
  // The node a creation at `chemin` gets: the last removed one of that kind at that path,
  // brought back, or a new one.
  Noeud noeudCree(sqlite3* db, const std::string& chemin, bool categorie);
  // An article's node with its text from before the history (Origine) stored as
  // revision 1 when it has none yet.
  Noeud articleAvecOrigine(sqlite3* db, const std::string& chemin);
  // The node of a rename, a removal or a rights change; an article that predates the
  // history gets its text from before as revision 1 at its first change of any kind,
  // while that text is still where Origine finds it.
  std::int64_t noeudDuChangement(sqlite3* db, const store::Changement& changement);
  void ajouterRevision(sqlite3* db, Noeud& noeud, std::string_view texte, const std::string& auteur,
                       std::int64_t date);
  void renommer(sqlite3* db, const store::Changement& changement, std::int64_t id);
  void supprimer(sqlite3* db, const store::Changement& changement, std::int64_t id);
  void noterModification(sqlite3* db, const store::Changement& changement, std::int64_t id,
                         const std::string& action);

  // A statement of the writer, prepared once on its connection.
  store::Instruction preparee(sqlite3* db, const char* sql);

  Reglages reglages_;
  Origine origine_;
  // The writer's statements (enregistrer runs on one connection, one batch at a time).
  std::unique_ptr<store::CacheInstructions> cache_;
  // Change date of the last removal of the changes past the delay.
  std::int64_t elagage_ = INT64_MIN;
};

}  // namespace history

#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/changement.h"

// The table of the attached files in wiki.db, kept by an observer of the confirmed
// changes in the transaction of each record, so that it holds exactly what was confirmed:
//   fichiers(id, chemin, nom, empreinte, taille, date, proprietaire, type, actuel)
// one row per version of a file (`actuel` = 1 for the present one) of the category at
// `chemin`; a removed category takes its files' rows with it, a renamed one moves them.
namespace fichiers {

struct Fiche {
  std::string nom;
  std::string empreinte;
  std::int64_t taille = 0;
  std::int64_t date = 0;
  std::string proprietaire;
  std::string type;
};

class TableFichiers : public store::Observateur {
 public:
  void creerSchema(sqlite3* db) override;
  void enregistrer(sqlite3* db, const store::Changement& changement) override;

  // Queries on a read connection (they throw std::runtime_error on a failed statement).
  // The present files of a category, by name.
  static std::vector<Fiche> liste(sqlite3* db, const std::string& chemin);
  static std::optional<Fiche> trouver(sqlite3* db, const std::string& chemin,
                                      const std::string& nom);
  // The contents of every version of a file.
  static std::vector<std::string> versions(sqlite3* db, const std::string& chemin,
                                           const std::string& nom);
  // True when a version of some file holds this content.
  static bool estReference(sqlite3* db, const std::string& empreinte);
  // Every content some version holds.
  static std::set<std::string> empreintes(sqlite3* db);

  // The line of `fichiers`'s listing: "NAME | size | AAAA-MM-JJ HH:MM:SS | owner | type\n".
  static std::string ligne(const Fiche& fiche);
};

}  // namespace fichiers

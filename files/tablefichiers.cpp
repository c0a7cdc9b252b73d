/*
 * Turns recorded changes into row updates on two tables, the live files and the trash, over the
 * caller's connection. Joining a file demotes the current version and adds a new one; a removed
 * category's rows are copied to the trash first, from where a restore moves them back and a
 * forgotten entry deletes them. Only that last step looks for contents that no row names any more;
 * they gather in a set behind a mutex until a caller takes them. The queries are static and touch
 * no member.
 */
#include "files/tablefichiers.h"

#include <string>

#include "history/historique.h"
#include "store/sqlite.h"

namespace fichiers {

namespace {

using Requete = store::Instruction;

// The columns of a version of a file, in both tables, and their names for a copy from one
// to the other.
constexpr const char* kColonnesVersion = R"(
  nom TEXT NOT NULL,
  empreinte TEXT NOT NULL,
  taille INTEGER NOT NULL,
  date INTEGER NOT NULL,
  proprietaire TEXT NOT NULL,
  type TEXT NOT NULL,
  actuel INTEGER NOT NULL
)";
// The same list serves the INSERT and the SELECT of a copy, so each value lands in its own column;
// a NOT NULL column added above must be added here too, or the copies fail.
constexpr const char* kChampsVersion = "nom, empreinte, taille, date, proprietaire, type, actuel";

std::string schema() {
  return std::string(
             "CREATE TABLE IF NOT EXISTS fichiers(id INTEGER PRIMARY KEY, chemin TEXT NOT NULL,") +
         kColonnesVersion +
         ");\n"
         "CREATE INDEX IF NOT EXISTS fichiers_chemin ON fichiers(chemin, nom, actuel);\n"
         "CREATE INDEX IF NOT EXISTS fichiers_empreinte ON fichiers(empreinte);\n"
         "CREATE TABLE IF NOT EXISTS fichiers_corbeille(id INTEGER PRIMARY KEY, entree INTEGER "
         "NOT NULL, dessous TEXT NOT NULL," +
         kColonnesVersion +
         ");\n"
         "CREATE INDEX IF NOT EXISTS fichiers_corbeille_entree ON fichiers_corbeille(entree);\n"
         "CREATE INDEX IF NOT EXISTS fichiers_corbeille_empreinte ON "
         "fichiers_corbeille(empreinte);\n";
}

Fiche lireFiche(const Requete& r) {
  return {std::string(r.texte(0)), std::string(r.texte(1)), r.entier(2), r.entier(3),
          std::string(r.texte(4)), std::string(r.texte(5))};
}

constexpr const char* kColonnes = "SELECT nom, empreinte, taille, date, proprietaire, type ";

}  // namespace

void TableFichiers::creerSchema(sqlite3* db) { store::executer(db, schema().c_str()); }

void TableFichiers::enregistrer(sqlite3* db, const store::Changement& c) {
  using store::Sorte;
  switch (c.sorte) {
    case Sorte::kFichierJoint: {
      {
        // The old current row is cleared before the insert; the other way round, this would clear
        // the new version as well and leave the file with none present.
        Requete r(db,
                  "UPDATE fichiers SET actuel = 0 WHERE chemin = ?1 AND nom = ?2 AND actuel = 1");
        r.lier(1, c.chemin).lier(2, c.nouveauNom).executer();
      }
      Requete r(db,
                "INSERT INTO fichiers(chemin, nom, empreinte, taille, date, proprietaire, type, "
                "actuel) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)");
      r.lier(1, c.chemin).lier(2, c.nouveauNom).lier(3, c.empreinte).lier(4, c.taille);
      r.lier(5, c.date).lier(6, c.auteur).lier(7, c.type).executer();
      break;
    }
    case Sorte::kFichierSupprime: {
      Requete r(db, "DELETE FROM fichiers WHERE chemin = ?1 AND nom = ?2");
      r.lier(1, c.chemin).lier(2, c.nouveauNom).executer();
      break;
    }
    case Sorte::kSuppression: {
      if (!c.categorie) break;
      // The category's own files and those of every category below it (the trash set
      // them aside first when it keeps the node).
      Requete r(db, "DELETE FROM fichiers WHERE chemin = ?1 OR (chemin >= ?2 AND chemin < ?3)");
      // '0' is the character right after '/', so for "a" the range from "a/" up to "a0" holds
      // "a/b" and "a/b/c" but neither "ab" nor "a-b".
      r.lier(1, c.chemin).lier(2, c.chemin + "/").lier(3, c.chemin + "0").executer();
      break;
    }
    case Sorte::kRenommage:
    case Sorte::kDeplacement: {
      // A category renamed or moved takes its files and those below it along (an
      // article's path names no row).
      const std::string nouveau = store::cheminApres(c);
      // One statement covers every version, past ones included, so a file's history stays under
      // the same path as its present row.
      Requete r(db,
                "UPDATE fichiers SET chemin = ?4 || substr(chemin, ?5) WHERE chemin = ?1 OR "
                "(chemin >= ?2 AND chemin < ?3)");
      r.lier(1, c.chemin).lier(2, c.chemin + "/").lier(3, c.chemin + "0").lier(4, nouveau);
      r.lier(5, static_cast<std::int64_t>(c.chemin.size()) + 1).executer();
      break;
    }
    case Sorte::kCreationCategorie:
    case Sorte::kCreationArticle:
    case Sorte::kTexte:
    case Sorte::kDroits:
    case Sorte::kRestauration:
    case Sorte::kRetablissement:  // the trash's annex: rendre
      break;
  }
}

void TableFichiers::mettreDeCote(sqlite3* db, const store::Changement& c, std::int64_t entree) {
  if (!c.categorie) return;
  // In the order of the rows, so that a restore gives the versions back in theirs.
  const std::string champs = kChampsVersion;
  // The ids are not copied: the trash numbers its rows afresh, and the ordered insert is what
  // carries the sequence of versions over. actuel is copied, so the present version is still known
  // after a restore.
  Requete r(db, ("INSERT INTO fichiers_corbeille(entree, dessous, " + champs +
                 ") SELECT ?1, substr(chemin, ?2), " + champs +
                 " FROM fichiers WHERE chemin = ?3 OR (chemin >= ?4 AND chemin < ?5) ORDER BY id")
                    .c_str());
  r.lier(1, entree).lier(2, static_cast<std::int64_t>(c.chemin.size()) + 1).lier(3, c.chemin);
  r.lier(4, c.chemin + "/").lier(5, c.chemin + "0").executer();
}

void TableFichiers::rendre(sqlite3* db, const store::Changement& c, std::int64_t entree) {
  {
    const std::string champs = kChampsVersion;
    // The path is rebuilt from the place this change names, by plain concatenation: under "x", ""
    // gives "x" and "/d" gives "x/d".
    Requete r(db, ("INSERT INTO fichiers(chemin, " + champs + ") SELECT ?2 || dessous, " + champs +
                   " FROM fichiers_corbeille WHERE entree = ?1 ORDER BY id")
                      .c_str());
    r.lier(1, entree).lier(2, c.chemin).executer();
  }
  Requete r(db, "DELETE FROM fichiers_corbeille WHERE entree = ?1");
  r.lier(1, entree).executer();
}

void TableFichiers::oublier(sqlite3* db, std::int64_t entree) {
  std::vector<std::string> contenus;
  {
    // Read before the delete, which takes away the record of what this entry held.
    Requete r(db, "SELECT DISTINCT empreinte FROM fichiers_corbeille WHERE entree = ?1");
    r.lier(1, entree);
    while (r.pas()) contenus.emplace_back(r.texte(0));
  }
  if (contenus.empty()) return;
  {
    Requete r(db, "DELETE FROM fichiers_corbeille WHERE entree = ?1");
    r.lier(1, entree).executer();
  }
  std::vector<std::string> liberes;
  for (std::string& empreinte : contenus) {
    // Asked after the entry's rows are gone, so only other rows count: a content also held by a
    // live file or another entry is not released.
    if (!estReference(db, empreinte)) liberes.push_back(std::move(empreinte));
  }
  // Taken once the queries are done, so no statement runs under the mutex.
  MutexLock garde(verrou_);
  liberes_.insert(liberes.begin(), liberes.end());
}

std::vector<std::string> TableFichiers::prendreLiberes() {
  // Copy and clear share one lock, so a content that oublier adds in between cannot be lost.
  MutexLock garde(verrou_);
  std::vector<std::string> liberes(liberes_.begin(), liberes_.end());
  liberes_.clear();
  return liberes;
}

std::vector<Fiche> TableFichiers::liste(sqlite3* db, const std::string& chemin) {
  Requete r(db,
            (std::string(kColonnes) + "FROM fichiers WHERE chemin = ?1 AND actuel = 1 ORDER BY nom")
                .c_str());
  r.lier(1, chemin);
  std::vector<Fiche> fiches;
  while (r.pas()) fiches.push_back(lireFiche(r));
  return fiches;
}

// enregistrer clears the former current row at each join, so the first row found is taken as the
// present version.
std::optional<Fiche> TableFichiers::trouver(sqlite3* db, const std::string& chemin,
                                            const std::string& nom) {
  Requete r(db,
            (std::string(kColonnes) + "FROM fichiers WHERE chemin = ?1 AND nom = ?2 AND actuel = 1")
                .c_str());
  r.lier(1, chemin).lier(2, nom);
  if (!r.pas()) return std::nullopt;
  return lireFiche(r);
}

// Past versions count too. Recording the file's removal deletes these rows, so a caller that wants
// the list has to ask first.
std::vector<std::string> TableFichiers::versions(sqlite3* db, const std::string& chemin,
                                                 const std::string& nom) {
  Requete r(db, "SELECT DISTINCT empreinte FROM fichiers WHERE chemin = ?1 AND nom = ?2");
  r.lier(1, chemin).lier(2, nom);
  std::vector<std::string> empreintes;
  while (r.pas()) empreintes.emplace_back(r.texte(0));
  return empreintes;
}

bool TableFichiers::estReference(sqlite3* db, const std::string& empreinte) {
  Requete r(db,
            "SELECT EXISTS(SELECT 1 FROM fichiers WHERE empreinte = ?1) OR "
            "EXISTS(SELECT 1 FROM fichiers_corbeille WHERE empreinte = ?1)");
  r.lier(1, empreinte);
  return r.pas() && r.entier(0) != 0;
}

std::set<std::string> TableFichiers::empreintes(sqlite3* db) {
  // The trash is included because a restore needs its contents; a set without them, given to
  // Depot::nettoyer, would have them removed.
  Requete r(db, "SELECT empreinte FROM fichiers UNION SELECT empreinte FROM fichiers_corbeille");
  std::set<std::string> toutes;
  while (r.pas()) toutes.emplace(r.texte(0));
  return toutes;
}

std::string TableFichiers::ligne(const Fiche& f) {
  return f.nom + " | " + std::to_string(f.taille) + " | " +
         history::Historique::dateLocale(f.date) + " | " + f.proprietaire + " | " + f.type + "\n";
}

}  // namespace fichiers

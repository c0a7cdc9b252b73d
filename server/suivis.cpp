/*
 * Keeps who follows which path, and which notices wait for absent users. Follows live both in two
 * mirrored maps (path to users, user to paths) and in a table of wiki.db. Once charger has filled
 * the maps from the table, neither side updates the other, so each change must be given to both.
 * Notices live in the database alone: enregistrerSuivi stores them and moves each user's delivery
 * mark, enAttente reads what lies past that mark, and nettoyer drops what is delivered or too old.
 */
#include "server/suivis.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>

namespace {

using store::Instruction;

// The primary key of suivis finds rows by user; the index on chemin serves renames and removals,
// which search by path alone.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS suivis ("
    "  utilisateur TEXT NOT NULL,"
    "  chemin TEXT NOT NULL,"
    "  PRIMARY KEY (utilisateur, chemin)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS suivis_chemin ON suivis (chemin);"
    "CREATE TABLE IF NOT EXISTS suivis_avis ("
    "  id INTEGER PRIMARY KEY,"
    "  date INTEGER NOT NULL,"
    "  texte TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS suivis_avis_date ON suivis_avis (date);"
    "CREATE TABLE IF NOT EXISTS suivis_attente ("
    "  utilisateur TEXT NOT NULL,"
    "  avis INTEGER NOT NULL,"
    "  PRIMARY KEY (utilisateur, avis)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS suivis_vus ("
    "  utilisateur TEXT PRIMARY KEY,"
    "  jusqua INTEGER NOT NULL) WITHOUT ROWID;";

// The rows of the node at ?1 and of the nodes below it ('0' follows '/').
#define SOUS_CHEMIN "(chemin = ?1 OR (chemin >= ?1 || '/' AND chemin < ?1 || '0'))"

constexpr std::int64_t kIntervalleNettoyage = 3600;  // seconds

// cheminsDe returns a reference, so a user without follows needs a set that outlives the call.
const std::set<std::string> kAucun;

}  // namespace

// A zero or negative delay becomes one day, so the age limit computed from it lies at least a day
// in the past.
Suivis::Suivis(int jours)
    : jours_(jours > 0 ? jours : 1), cache_(std::make_unique<store::CacheInstructions>()) {}

Suivis::~Suivis() = default;

// --- Memory --------------------------------------------------------------------------

template <class Table>
auto Suivis::plageSousChemin(Table& table, const std::string& chemin) {
  // The exact key, then the keys that start with "chemin/": those lie between "chemin/"
  // and "chemin0", and nothing else does.
  return std::pair{table.lower_bound(chemin + '/'), table.lower_bound(chemin + '0')};
}

void Suivis::charger(sqlite3* db) {
  parChemin_.clear();
  parUtilisateur_.clear();
  // A server built without this observer has no such table: it follows nothing at start.
  if (sqlite3_table_column_metadata(db, nullptr, "suivis", "chemin", nullptr, nullptr, nullptr,
                                    nullptr, nullptr) != SQLITE_OK) {
    return;
  }
  Instruction r(db, "SELECT utilisateur, chemin FROM suivis");
  while (r.pas()) ajouter(std::string(r.texte(0)), std::string(r.texte(1)));
}

// Tests this exact path only: a user who follows "a" does not suit "a/b", although suiveurs("a/b")
// names him.
bool Suivis::suit(const std::string& utilisateur, const std::string& chemin) const {
  const auto it = parUtilisateur_.find(utilisateur);
  return it != parUtilisateur_.end() && it->second.contains(chemin);
}

void Suivis::ajouter(const std::string& utilisateur, const std::string& chemin) {
  parChemin_[chemin].insert(utilisateur);
  parUtilisateur_[utilisateur].insert(chemin);
}

void Suivis::retirer(const std::string& utilisateur, const std::string& chemin) {
  if (auto it = parChemin_.find(chemin); it != parChemin_.end()) {
    it->second.erase(utilisateur);
    // No empty set stays in either map, so a missing key is the one sign of "no follows".
    if (it->second.empty()) parChemin_.erase(it);
  }
  if (auto it = parUtilisateur_.find(utilisateur); it != parUtilisateur_.end()) {
    it->second.erase(chemin);
    if (it->second.empty()) parUtilisateur_.erase(it);
  }
}

// The reference points into the map: it dangles once retirer takes the user's last path away.
const std::set<std::string>& Suivis::cheminsDe(const std::string& utilisateur) const {
  const auto it = parUtilisateur_.find(utilisateur);
  return it == parUtilisateur_.end() ? kAucun : it->second;
}

std::vector<std::string> Suivis::suiveurs(const std::string& chemin, bool dessous) const {
  std::vector<std::string> noms;
  const auto prendre = [&noms](const std::set<std::string>& suiveurs) {
    noms.insert(noms.end(), suiveurs.begin(), suiveurs.end());
  };
  // The node, then each category above it.
  for (std::string prefixe = chemin;;) {
    if (const auto it = parChemin_.find(prefixe); it != parChemin_.end()) prendre(it->second);
    const auto barre = prefixe.rfind('/');
    if (barre == std::string::npos) break;
    // Cuts the last segment with its slash: "a/b/c" gives "a/b", then "a", which is looked up
    // before the loop ends for want of a slash.
    prefixe.resize(barre);
  }
  if (dessous) {
    const auto [debut, fin] = plageSousChemin(parChemin_, chemin);
    for (auto it = debut; it != fin; ++it) prendre(it->second);
  }
  // A user who follows both "a" and "a/b" was collected twice; unique drops only neighbours, hence
  // the sort.
  std::sort(noms.begin(), noms.end());
  noms.erase(std::unique(noms.begin(), noms.end()), noms.end());
  return noms;
}

// "a/b" renamed to "c" gives "a/c"; a path without a slash becomes the new name itself.
std::string Suivis::cheminRenomme(const std::string& ancien, const std::string& nom) {
  const auto barre = ancien.rfind('/');
  return barre == std::string::npos ? nom : ancien.substr(0, barre + 1) + nom;
}

void Suivis::renommer(const std::string& ancien, const std::string& nouveau) {
  std::vector<std::pair<std::string, std::set<std::string>>> deplaces;
  if (auto it = parChemin_.find(ancien); it != parChemin_.end()) {
    deplaces.emplace_back(nouveau, std::move(it->second));
    parChemin_.erase(it);
  }
  // The exact key was handled apart because it need not touch this range: "a/b-x" sorts between
  // "a/b" and "a/b/".
  const auto [debut, fin] = plageSousChemin(parChemin_, ancien);
  for (auto it = debut; it != fin; ++it) {
    // With "a/b" becoming "a/c", the key "a/b/d" keeps its suffix "/d" and becomes "a/c/d".
    deplaces.emplace_back(nouveau + it->first.substr(ancien.size()), std::move(it->second));
  }
  parChemin_.erase(debut, fin);
  for (auto& [chemin, suiveurs] : deplaces) {
    for (const std::string& nom : suiveurs) {
      // The old path is chemin's counterpart: the suffix after `nouveau`.
      const std::string vieux = ancien + chemin.substr(nouveau.size());
      auto& siens = parUtilisateur_[nom];
      // Erasing before inserting keeps the path when both names are equal. Followers already at
      // the new path are merged, not replaced.
      siens.erase(vieux);
      siens.insert(chemin);
      parChemin_[chemin].insert(nom);
    }
  }
}

void Suivis::supprimer(const std::string& chemin) {
  // Names and paths are copied first, since retirer erases entries of the very map being walked.
  std::vector<std::pair<std::string, std::string>> fins;
  const auto noter = [&fins](const std::string& c, const std::set<std::string>& suiveurs) {
    for (const std::string& nom : suiveurs) fins.emplace_back(nom, c);
  };
  if (const auto it = parChemin_.find(chemin); it != parChemin_.end()) noter(it->first, it->second);
  const auto [debut, fin] = plageSousChemin(parChemin_, chemin);
  for (auto it = debut; it != fin; ++it) noter(it->first, it->second);
  for (const auto& [nom, c] : fins) retirer(nom, c);
}

// --- wiki.db -------------------------------------------------------------------------

store::Instruction Suivis::preparee(sqlite3* db, const char* sql) {
  // Only the writing side shares this cache; enAttente, callable on any connection, prepares its
  // own statements.
  return cache_->obtenir(db, sql);
}

void Suivis::creerSchema(sqlite3* db) { store::executer(db, kSchema); }

void Suivis::enregistrer(sqlite3* db, const store::Changement& changement) {
  if (changement.sorte == store::Sorte::kRenommage) {
    // substr counts from 1: for "a/b" it starts at 4, so "a/b/d" yields "/d" and the node's own
    // row yields an empty suffix. OR REPLACE leaves one row when the user already follows the new
    // path, where a plain UPDATE would break the primary key.
    preparee(db,
             "UPDATE OR REPLACE suivis SET chemin = ?2 || substr(chemin, length(?1) + 1) "
             "WHERE " SOUS_CHEMIN)
        .lier(1, changement.chemin)
        .lier(2, cheminRenomme(changement.chemin, changement.nouveauNom))
        .executer();
  } else if (changement.sorte == store::Sorte::kSuppression) {
    preparee(db, "DELETE FROM suivis WHERE " SOUS_CHEMIN).lier(1, changement.chemin).executer();
  }
}

void Suivis::enregistrerSuivi(sqlite3* db, const store::Suivi& suivi) {
  switch (suivi.sorte) {
    case store::SorteSuivi::kSuivre:
      preparee(db, "INSERT OR IGNORE INTO suivis (utilisateur, chemin) VALUES (?1, ?2)")
          .lier(1, suivi.utilisateur)
          .lier(2, suivi.chemin)
          .executer();
      break;
    case store::SorteSuivi::kNePlusSuivre:
      preparee(db, "DELETE FROM suivis WHERE utilisateur = ?1 AND chemin = ?2")
          .lier(1, suivi.utilisateur)
          .lier(2, suivi.chemin)
          .executer();
      break;
    // The text is stored once, with one waiting row per absent user. A name given twice in absents
    // would break the primary key.
    case store::SorteSuivi::kAttente: {
      preparee(db, "INSERT INTO suivis_avis (date, texte) VALUES (?1, ?2)")
          .lier(1, suivi.date)
          .lier(2, suivi.texte)
          .executer();
      const std::int64_t avis = sqlite3_last_insert_rowid(db);
      for (const std::string& absent : suivi.absents) {
        preparee(db, "INSERT INTO suivis_attente (utilisateur, avis) VALUES (?1, ?2)")
            .lier(1, absent)
            .lier(2, avis)
            .executer();
      }
      // Comes after the waiting rows are inserted: before them, the new notice would look like one
      // nobody waits for and be deleted.
      nettoyer(db, suivi.date);
      break;
    }
    case store::SorteSuivi::kRemis:
      // max keeps the mark from moving back if an older delivery is recorded late. The waiting
      // rows stay until the clean-up.
      preparee(db,
               "INSERT INTO suivis_vus (utilisateur, jusqua) VALUES (?1, ?2) "
               "ON CONFLICT (utilisateur) DO UPDATE SET jusqua = max(jusqua, excluded.jusqua)")
          .lier(1, suivi.utilisateur)
          .lier(2, suivi.jusqua)
          .executer();
      break;
  }
}

void Suivis::nettoyer(sqlite3* db, std::int64_t maintenant) {
  // nettoyage_ starts at 0, so the first notice kept after a start cleans at once. If the clock
  // goes back, cleaning pauses until it catches up.
  if (maintenant - nettoyage_ < kIntervalleNettoyage) return;
  nettoyage_ = maintenant;
  // Widened before multiplying: from 24856 days on, the product in seconds would overflow an int.
  const std::int64_t limite = maintenant - static_cast<std::int64_t>(jours_) * 86400;
  // If notices 4 and 5 are young enough and a user's mark is 4, rows 1 to 3 go for everyone, row 4
  // for him, and 5 stays. A user without a mark compares with NULL, so only age removes his rows.
  preparee(db,
           "DELETE FROM suivis_attente WHERE avis < (SELECT coalesce(min(id), 0) FROM "
           "suivis_avis WHERE date >= ?1) OR avis <= (SELECT jusqua FROM suivis_vus v WHERE "
           "v.utilisateur = suivis_attente.utilisateur)")
      .lier(1, limite)
      .executer();
  // Must follow the first DELETE, which decides which notices are still awaited.
  preparee(db,
           "DELETE FROM suivis_avis WHERE date < ?1 OR id NOT IN (SELECT avis FROM suivis_attente)")
      .lier(1, limite)
      .executer();
}

Suivis::EnAttente Suivis::enAttente(sqlite3* db, const std::string& utilisateur, int nombre,
                                    std::int64_t maintenant) const {
  EnAttente attente;
  const std::int64_t limite = maintenant - static_cast<std::int64_t>(jours_) * 86400;
  std::int64_t depuis = 0;
  {
    Instruction r(db, "SELECT jusqua FROM suivis_vus WHERE utilisateur = ?1");
    r.lier(1, utilisateur);
    if (r.pas()) depuis = r.entier(0);
  }
  {
    // The first notice young enough (numbers grow with time), if it is past `depuis`.
    Instruction r(db, "SELECT id FROM suivis_avis WHERE date >= ?1 ORDER BY date, id LIMIT 1");
    r.lier(1, limite);
    if (!r.pas()) return attente;
    // With a mark of 7 and 12 as the first young notice, depuis becomes 11 and reading starts at
    // 12. Expired rows may still be there between clean-ups.
    depuis = std::max(depuis, r.entier(0) - 1);
  }
  {
    Instruction r(db,
                  "SELECT count(*), coalesce(max(avis), 0) FROM suivis_attente "
                  "WHERE utilisateur = ?1 AND avis > ?2");
    r.lier(1, utilisateur).lier(2, depuis);
    if (r.pas()) {
      attente.total = r.entier(0);
      // The last of all waiting notices, not of those returned: with 25 waiting and nombre at 10,
      // recording it as delivered also passes over the other 15.
      attente.dernier = r.entier(1);
    }
  }
  if (attente.total == 0) return attente;
  Instruction r(db,
                "SELECT v.texte FROM suivis_attente a JOIN suivis_avis v ON v.id = a.avis "
                "WHERE a.utilisateur = ?1 AND a.avis > ?2 ORDER BY a.avis LIMIT ?3");
  r.lier(1, utilisateur).lier(2, depuis).lier(3, nombre);
  while (r.pas()) attente.textes.emplace_back(r.texte(0));
  return attente;
}

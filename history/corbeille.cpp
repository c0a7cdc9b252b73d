/*
 * Keeps removed nodes as rows of an SQL table and lists or finds them again. Changes come in
 * through enregistrer: a removal inserts a row and then purges the expired ones, a restore deletes
 * its row, and a category's rename or move rewrites the paths of the rows below it. The annexes
 * get the row's id on the same connection, so their data follows the row. The queries apply the
 * age limit themselves, so an expired row stays hidden even before a purge deletes it.
 */
#include "history/corbeille.h"

#include "history/historique.h"

namespace history {

namespace {

// The index on chemin is not unique: a path can be removed, created again and removed again,
// leaving several rows.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS corbeille(
  id INTEGER PRIMARY KEY,
  date INTEGER NOT NULL,
  auteur TEXT NOT NULL,
  chemin TEXT NOT NULL,
  categorie INTEGER NOT NULL,
  proprietaire TEXT NOT NULL,
  contenu BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS corbeille_chemins ON corbeille(chemin);
)sql";

constexpr std::int64_t kSecondesParJour = 86400;
constexpr std::string_view kArticle = "article";
constexpr std::string_view kCategorie = "catégorie";

// The range of the paths below `chemin`: ["chemin/", "chemin0"), since '0' follows '/'.
std::string debutDessous(const std::string& chemin) { return chemin + "/"; }
// For "root/a" the range runs from "root/a/" to "root/a0": it takes "root/a/b" but neither
// "root/a" itself nor "root/ab".
std::string finDessous(const std::string& chemin) { return chemin + "0"; }

}  // namespace

void Corbeille::creerSchema(sqlite3* db) { store::executer(db, kSchema); }

std::int64_t Corbeille::limite(std::int64_t maintenant) const {
  // With 30 days and maintenant at 2600000, the limit is 8000. A row dated exactly 8000 is still
  // kept, since purger deletes below the limit and the queries accept from it upwards.
  return maintenant - static_cast<std::int64_t>(jours_) * kSecondesParJour;
}

void Corbeille::enregistrer(sqlite3* db, const store::Changement& c) {
  if (!cache_) cache_ = std::make_unique<store::CacheInstructions>();
  using store::Sorte;
  switch (c.sorte) {
    case Sorte::kSuppression: {
      // A removal of an older server's record keeps nothing to restore.
      const auto noeuds = store::decoderArbre(c.texte);
      if (!noeuds) return;
      cache_
          ->obtenir(db,
                    "INSERT INTO corbeille(date, auteur, chemin, categorie, proprietaire, contenu) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
          .lier(1, c.date)
          .lier(2, c.auteur)
          .lier(3, c.chemin)
          .lier(4, c.categorie ? 1 : 0)
          .lier(5, noeuds->front().proprietaire)
          .lierBlob(6, c.texte)
          .executer();
      // Read before the annexes run, as an insert of theirs on this connection would change it.
      const std::int64_t entree = sqlite3_last_insert_rowid(db);
      for (AnnexeCorbeille* annexe : annexes_) annexe->mettreDeCote(db, c, entree);
      // What is past the kept days goes with each removal.
      purger(db, c.date);
      break;
    }
    case Sorte::kRetablissement: {
      // For a restore, revision carries the id of the trash row.
      const auto entree = static_cast<std::int64_t>(c.revision);
      // The annexes are told while the row still exists; purger keeps the same order.
      for (AnnexeCorbeille* annexe : annexes_) annexe->rendre(db, c, entree);
      cache_->obtenir(db, "DELETE FROM corbeille WHERE id = ?1").lier(1, entree).executer();
      break;
    }
    case Sorte::kRenommage:
    case Sorte::kDeplacement: {
      // The nodes removed from a category follow its new path.
      if (!c.categorie) return;
      const std::string nouveau = store::cheminApres(c);
      // Collected first and updated afterwards, because changing chemin during the scan could move
      // rows within the index being read.
      std::vector<std::pair<std::int64_t, std::string>> dessous;
      {
        store::Instruction r = cache_->obtenir(
            db, "SELECT id, chemin FROM corbeille WHERE chemin >= ?1 AND chemin < ?2");
        r.lier(1, debutDessous(c.chemin)).lier(2, finDessous(c.chemin));
        while (r.pas()) dessous.emplace_back(r.entier(0), std::string(r.texte(1)));
      }
      // When "root/a" becomes "root/b/a", the row "root/a/x" keeps its tail "/x" and becomes
      // "root/b/a/x". The range guarantees the old prefix, so cutting by its length is enough.
      for (const auto& [id, chemin] : dessous) {
        cache_->obtenir(db, "UPDATE corbeille SET chemin = ?2 WHERE id = ?1")
            .lier(1, id)
            .lier(2, nouveau + chemin.substr(c.chemin.size()))
            .executer();
      }
      break;
    }
    // Listed without a default, so a compiler's switch warning can point out a new kind.
    case Sorte::kCreationCategorie:
    case Sorte::kCreationArticle:
    case Sorte::kTexte:
    case Sorte::kDroits:
    case Sorte::kRestauration:
    case Sorte::kFichierJoint:
    case Sorte::kFichierSupprime:
      break;
  }
}

void Corbeille::purger(sqlite3* db, std::int64_t maintenant) {
  if (!cache_) cache_ = std::make_unique<store::CacheInstructions>();
  std::vector<std::int64_t> passees;
  {
    store::Instruction r = cache_->obtenir(db, "SELECT id FROM corbeille WHERE date < ?1");
    r.lier(1, limite(maintenant));
    while (r.pas()) passees.push_back(r.entier(0));
  }
  for (const std::int64_t entree : passees) {
    for (AnnexeCorbeille* annexe : annexes_) annexe->oublier(db, entree);
    cache_->obtenir(db, "DELETE FROM corbeille WHERE id = ?1").lier(1, entree).executer();
  }
}

std::vector<EntreeCorbeille> Corbeille::lister(sqlite3* db, const std::string& chemin,
                                               std::int64_t maintenant) const {
  // Ordering by id follows the order of removal even when dates are equal, as a new id is above
  // those still in the table.
  store::Instruction r(db,
                       "SELECT id, date, auteur, chemin, categorie, proprietaire FROM corbeille "
                       "WHERE chemin >= ?1 AND chemin < ?2 AND date >= ?3 ORDER BY id DESC");
  r.lier(1, debutDessous(chemin)).lier(2, finDessous(chemin)).lier(3, limite(maintenant));
  std::vector<EntreeCorbeille> liste;
  while (r.pas()) {
    liste.push_back({r.entier(0),
                     r.entier(1),
                     std::string(r.texte(2)),
                     std::string(r.texte(3)),
                     r.entier(4) != 0,
                     std::string(r.texte(5)),
                     {}});
  }
  return liste;
}

// Matches the exact path. Once the newest row is restored and deleted, an older one at the same
// path becomes the answer.
std::optional<EntreeCorbeille> Corbeille::entree(sqlite3* db, const std::string& chemin,
                                                 std::int64_t maintenant) const {
  store::Instruction r(db,
                       "SELECT id, date, auteur, categorie, proprietaire, contenu FROM corbeille "
                       "WHERE chemin = ?1 AND date >= ?2 ORDER BY id DESC LIMIT 1");
  r.lier(1, chemin).lier(2, limite(maintenant));
  if (!r.pas()) return std::nullopt;
  return EntreeCorbeille{r.entier(0),
                         r.entier(1),
                         std::string(r.texte(2)),
                         chemin,
                         r.entier(3) != 0,
                         std::string(r.texte(4)),
                         std::string(r.texte(5))};
}

std::string Corbeille::ligne(const EntreeCorbeille& e) {
  return Historique::dateLocale(e.date) + " | " + e.auteur + " | " +
         std::string(e.categorie ? kCategorie : kArticle) + " | " + e.chemin + "\n";
}

}  // namespace history

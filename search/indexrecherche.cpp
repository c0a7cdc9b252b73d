#include "search/indexrecherche.h"

#include <string>
#include <utility>
#include <vector>

#include "store/sqlite.h"

namespace search {

namespace {

using store::lierSousArbre;
using store::tableExiste;

// Raised when the layout of the tables or the tokenizer changes: an index of another
// version is built again.
constexpr std::int64_t kVersion = 2;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS recherche_chemins(id INTEGER PRIMARY KEY, "
    "chemin TEXT NOT NULL UNIQUE);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS recherche USING fts5(nom, texte, "
    "tokenize='unicode61 remove_diacritics 2');"
    "CREATE TABLE IF NOT EXISTS recherche_etat(version INTEGER NOT NULL, complet INTEGER NOT "
    "NULL);";

// FTS5's pending terms held in memory before a segment is written: 64 MiB while the
// index is built from the tree in one transaction, 16 MiB for a chunk of the build beside
// the live changes (a chunk's terms then make one segment), FTS5's default (1 MiB) for
// the changes one by one.
constexpr const char* kMemoireConstruction =
    "INSERT INTO recherche(recherche, rank) VALUES('hashsize', 67108864)";
constexpr const char* kMemoireLot =
    "INSERT INTO recherche(recherche, rank) VALUES('hashsize', 16777216)";
constexpr const char* kMemoireOrdinaire =
    "INSERT INTO recherche(recherche, rank) VALUES('hashsize', 1048576)";

constexpr const char* kSuppressionTables =
    "DROP TABLE IF EXISTS recherche;"
    "DROP TABLE IF EXISTS recherche_chemins;"
    "DROP TABLE IF EXISTS recherche_etat;";

// The paths of a subtree: the node itself (?1) and every path in [?2, ?3), that is every
// path that starts with the node's followed by "/" ("0" follows "/" in every encoding
// order).
constexpr const char* kIdsSousArbre =
    "SELECT id FROM recherche_chemins WHERE chemin = ?1 OR (chemin >= ?2 AND chemin < ?3)";
constexpr const char* kCheminsSousArbre =
    "SELECT id, chemin FROM recherche_chemins WHERE chemin = ?1 OR (chemin >= ?2 AND chemin < "
    "?3)";
constexpr const char* kIdDe = "SELECT id FROM recherche_chemins WHERE chemin = ?1";
constexpr const char* kInsertionChemin = "INSERT INTO recherche_chemins(chemin) VALUES(?1)";
constexpr const char* kInsertionTexte =
    "INSERT INTO recherche(rowid, nom, texte) VALUES(?1, ?2, ?3)";
constexpr const char* kMiseAJourTexte =
    "UPDATE recherche SET nom = ?2, texte = ?3 WHERE rowid = ?1";
constexpr const char* kMiseAJourNom = "UPDATE recherche SET nom = ?2 WHERE rowid = ?1";
constexpr const char* kMiseAJourChemin = "UPDATE recherche_chemins SET chemin = ?2 WHERE id = ?1";
constexpr const char* kSuppressionTexte = "DELETE FROM recherche WHERE rowid = ?1";
constexpr const char* kSuppressionChemin = "DELETE FROM recherche_chemins WHERE id = ?1";

std::string_view nomDe(std::string_view chemin) {
  const auto barre = chemin.rfind('/');
  return barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
}

// The row id of the article at `chemin`, or 0.
std::int64_t idDe(sqlite3* db, store::CacheInstructions& p, std::string_view chemin) {
  store::Instruction trouver = p.obtenir(db, kIdDe);
  trouver.lier(1, chemin);
  return trouver.pas() ? trouver.entier(0) : 0;
}

void inserer(sqlite3* db, store::CacheInstructions& p, std::string_view chemin,
             std::string_view texte) {
  p.obtenir(db, kInsertionChemin).lier(1, chemin).executer();
  const std::int64_t id = sqlite3_last_insert_rowid(db);
  p.obtenir(db, kInsertionTexte).lier(1, id).lier(2, nomDe(chemin)).lier(3, texte).executer();
}

// An article's new text (a creation, an edit, a restore): its row is replaced, or made.
void ecrireTexte(sqlite3* db, store::CacheInstructions& p, std::string_view chemin,
                 std::string_view texte) {
  const std::int64_t id = idDe(db, p, chemin);
  if (id == 0) {
    inserer(db, p, chemin, texte);
    return;
  }
  p.obtenir(db, kMiseAJourTexte).lier(1, id).lier(2, nomDe(chemin)).lier(3, texte).executer();
}

// The rows of a subtree, found by the index range of their paths: a category without
// articles (most removals) costs one look-up.
void supprimerSousArbre(sqlite3* db, store::CacheInstructions& p, std::string_view chemin) {
  std::vector<std::int64_t> ids;
  {
    store::Instruction lire = p.obtenir(db, kIdsSousArbre);
    lierSousArbre(lire, chemin);
    while (lire.pas()) ids.push_back(lire.entier(0));
  }
  for (const std::int64_t id : ids) {
    p.obtenir(db, kSuppressionTexte).lier(1, id).executer();
    p.obtenir(db, kSuppressionChemin).lier(1, id).executer();
  }
}

// A category's rename: the paths below it change their start; their FTS rows stay.
void renommerCategorie(sqlite3* db, store::CacheInstructions& p, std::string_view ancien,
                       const std::string& nouveau) {
  std::vector<std::pair<std::int64_t, std::string>> dessous;
  {
    store::Instruction lire = p.obtenir(db, kCheminsSousArbre);
    lierSousArbre(lire, ancien);
    while (lire.pas()) dessous.emplace_back(lire.entier(0), lire.texte(1));
  }
  for (const auto& [id, chemin] : dessous) {
    p.obtenir(db, kMiseAJourChemin)
        .lier(1, id)
        .lier(2, nouveau + chemin.substr(ancien.size()))
        .executer();
  }
}

void renommerArticle(sqlite3* db, store::CacheInstructions& p, std::string_view ancien,
                     const std::string& nouveau) {
  const std::int64_t id = idDe(db, p, ancien);
  if (id == 0) return;
  p.obtenir(db, kMiseAJourChemin).lier(1, id).lier(2, nouveau).executer();
  p.obtenir(db, kMiseAJourNom).lier(1, id).lier(2, nomDe(nouveau)).executer();
}

void renommer(sqlite3* db, store::CacheInstructions& p, const store::Changement& changement) {
  const std::string nouveau = store::cheminApres(changement);
  if (nouveau == changement.chemin) return;
  // Nothing can stand at the new path in the tree: rows left there are stale.
  supprimerSousArbre(db, p, nouveau);
  if (changement.categorie) {
    renommerCategorie(db, p, changement.chemin, nouveau);
  } else {
    renommerArticle(db, p, changement.chemin, nouveau);
  }
}

}  // namespace

void IndexRecherche::creerSchema(sqlite3* db) {
  // The temporary tables of the index's statements (the rows of an FTS5 update, the paths
  // of a removed subtree) stay in memory: no temporary file held open by the connection.
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  // An FTS table made anew is empty: the index is then no longer complete.
  const bool textes = tableExiste(db, "recherche");
  store::executer(db, kSchema);
  if (!textes) store::executer(db, "DELETE FROM recherche_etat");
}

void IndexRecherche::suivreRenommages(bool oui) {
  const MutexLock garde(renommesVerrou_);
  suivre_ = oui;
  renommes_.clear();
}

std::vector<std::string> IndexRecherche::prendreRenommes() {
  const MutexLock garde(renommesVerrou_);
  return std::exchange(renommes_, {});
}

void IndexRecherche::enregistrer(sqlite3* db, const store::Changement& changement) {
  using store::Sorte;
  switch (changement.sorte) {
    case Sorte::kCreationArticle:
    case Sorte::kTexte:
    case Sorte::kRestauration:
      if (!changement.categorie) ecrireTexte(db, preparees_, changement.chemin, changement.texte);
      break;
    case Sorte::kRenommage:
    case Sorte::kDeplacement: {
      renommer(db, preparees_, changement);
      const MutexLock garde(renommesVerrou_);
      if (suivre_) renommes_.push_back(store::cheminApres(changement));
      break;
    }
    case Sorte::kRetablissement:
      // The articles of the subtree come back with the texts they had.
      if (const auto noeuds = store::decoderArbre(changement.texte)) {
        for (const store::NoeudConserve& n : *noeuds) {
          if (!n.categorie) ecrireTexte(db, preparees_, changement.chemin + n.chemin, n.texte);
        }
      }
      break;
    case Sorte::kSuppression:
      supprimerSousArbre(db, preparees_, changement.chemin);
      break;
    case Sorte::kCreationCategorie:
    case Sorte::kDroits:
    case Sorte::kFichierJoint:
    case Sorte::kFichierSupprime:
      break;
  }
}

EtatIndex IndexRecherche::etatRapide(sqlite3* db) {
  try {
    for (const char* table : {"recherche", "recherche_chemins", "recherche_etat"}) {
      if (!tableExiste(db, table)) return EtatIndex::kAbsent;
    }
    // The table of another version may lack a column: that version's index.
    store::Instruction version(db, "SELECT version FROM recherche_etat");
    if (!version.pas() || version.entier(0) != kVersion) return EtatIndex::kAbsent;
    store::Instruction complet(db, "SELECT complet FROM recherche_etat");
    return complet.pas() && complet.entier(0) == 1 ? EtatIndex::kIntact : EtatIndex::kIncomplet;
  } catch (const std::runtime_error&) {
    return EtatIndex::kEndommage;
  }
}

EtatIndex IndexRecherche::etat(sqlite3* db, bool complete, long long articles) {
  try {
    const EtatIndex rapide = etatRapide(db);
    if (rapide != EtatIndex::kIntact) return rapide;
    // Every path has its FTS row: the counts agree (the FTS row sizes table is small).
    store::Instruction comptes(db,
                               "SELECT (SELECT count(*) FROM recherche_chemins) = "
                               "(SELECT count(*) FROM recherche_docsize)");
    if (!comptes.pas() || comptes.entier(0) != 1) return EtatIndex::kEndommage;
    if (articles >= 0) {
      store::Instruction chemins(db, "SELECT count(*) FROM recherche_chemins");
      if (!chemins.pas() || chemins.entier(0) != articles) return EtatIndex::kEndommage;
    }
    // Reading a term reads the index's structure record.
    store::Instruction lecture(db, "SELECT rowid FROM recherche WHERE recherche MATCH 'a' LIMIT 1");
    lecture.executer();
    if (complete) {
      store::executer(db, "INSERT INTO recherche(recherche) VALUES('integrity-check')");
    }
  } catch (const std::runtime_error&) {
    return EtatIndex::kEndommage;
  }
  return EtatIndex::kIntact;
}

struct Reconstruction::Instructions {
  explicit Instructions(sqlite3* db) : chemin(db, kInsertionChemin), texte(db, kInsertionTexte) {}
  store::Instruction chemin;
  store::Instruction texte;
};

Reconstruction::Reconstruction(sqlite3* db) : db_(db) {
  store::executer(db, kSuppressionTables);
  store::executer(db, kSchema);
  // The whole build in FTS5's memory before its segments are written: fewer, larger
  // segments to merge (a build of 100,000 articles about a third faster).
  store::executer(db, kMemoireConstruction);
  instructions_ = std::make_unique<Instructions>(db);
}

Reconstruction::~Reconstruction() = default;

void Reconstruction::ajouter(std::string_view chemin, std::string_view texte) {
  instructions_->chemin.lier(1, chemin).executer();
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  instructions_->texte.lier(1, id).lier(2, nomDe(chemin)).lier(3, texte).executer();
}

void Reconstruction::terminer() {
  store::executer(db_, kMemoireOrdinaire);
  store::Instruction(db_, "INSERT INTO recherche_etat(version, complet) VALUES(?1, 1)")
      .lier(1, kVersion)
      .executer();
}

void Construction::recommencer(sqlite3* db) {
  store::executer(db, kSuppressionTables);
  store::executer(db, kSchema);
  store::executer(db, kMemoireLot);
  store::Instruction(db, "INSERT INTO recherche_etat(version, complet) VALUES(?1, 0)")
      .lier(1, kVersion)
      .executer();
}

struct Construction::Instructions {
  explicit Instructions(sqlite3* db)
      : present(db, "SELECT 1 FROM recherche_chemins WHERE chemin = ?1"),
        chemin(db, "INSERT INTO recherche_chemins(chemin) VALUES(?1)"),
        texte(db, "INSERT INTO recherche(rowid, nom, texte) VALUES(?1, ?2, ?3)") {}
  store::Instruction present;
  store::Instruction chemin;
  store::Instruction texte;
};

Construction::Construction(sqlite3* db)
    : db_(db), instructions_(std::make_unique<Instructions>(db)) {}

Construction::~Construction() = default;

bool Construction::ajouter(std::string_view chemin, std::string_view texte) {
  store::Instruction& present = instructions_->present;
  const bool deja = present.lier(1, chemin).pas();
  present.reprendre();
  if (deja) return false;
  instructions_->chemin.lier(1, chemin).executer();
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  instructions_->texte.lier(1, id).lier(2, nomDe(chemin)).lier(3, texte).executer();
  return true;
}

void Construction::terminer() {
  store::executer(db_, kMemoireOrdinaire);
  store::executer(db_, "UPDATE recherche_etat SET complet = 1");
}

}  // namespace search

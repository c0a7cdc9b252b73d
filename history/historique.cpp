/*
 * Records wiki changes in SQLite tables and answers queries about an article's revisions and the
 * tree's recent changes. On the writing side, enregistrer resolves the node a change concerns,
 * updates the node and its revisions as the kind of change requires, then notes a line in
 * historique_modifications. These steps share the statement cache and the date of the last
 * pruning, and they need the tables made by creerSchema. The queries prepare statements of their
 * own instead of using that cache. They find an article through its live node, and fall back on
 * the caller's current text when no revision is stored.
 */
#include "history/historique.h"

#include <zlib.h>

#include <ctime>
#include <stdexcept>

#include "history/difference.h"

namespace history {

namespace {

// Can be run again on a database that already has these tables. A node row holds the current path
// and the highest revision number, while historique_revisions points to its text in
// historique_textes by id. The key (noeud, numero) without rowid keeps the revisions of one
// article together in number order, which serves both the listing and the range deletion in
// ajouterRevision.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS historique_noeuds(
  id INTEGER PRIMARY KEY,
  chemin TEXT NOT NULL,
  categorie INTEGER NOT NULL,
  vivant INTEGER NOT NULL,
  derniere INTEGER NOT NULL DEFAULT 0);
DROP INDEX IF EXISTS historique_noeuds_chemin;
CREATE INDEX IF NOT EXISTS historique_noeuds_chemins ON historique_noeuds(chemin, categorie);
CREATE TABLE IF NOT EXISTS historique_textes(
  id INTEGER PRIMARY KEY,
  compresse INTEGER NOT NULL,
  donnees BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS historique_revisions(
  noeud INTEGER NOT NULL,
  numero INTEGER NOT NULL,
  date INTEGER NOT NULL,
  auteur TEXT NOT NULL,
  taille INTEGER NOT NULL,
  texte INTEGER NOT NULL,
  PRIMARY KEY(noeud, numero)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS historique_modifications(
  id INTEGER PRIMARY KEY,
  date INTEGER NOT NULL,
  auteur TEXT NOT NULL,
  action TEXT NOT NULL,
  chemin TEXT NOT NULL,
  noeud INTEGER NOT NULL);
DROP INDEX IF EXISTS historique_modifications_date;
)sql";

// These labels are stored as text in the action column, so changing one affects new rows only.
// Those ending in a space are completed by enregistrer, as in "restauration de la révision 3".
constexpr std::string_view kCreation = "création";
constexpr std::string_view kModification = "modification";
constexpr std::string_view kRenommageEn = "renommage en ";
constexpr std::string_view kSuppression = "suppression";
constexpr std::string_view kDroits = "droits";
constexpr std::string_view kRestaurationDe = "restauration de la révision ";
constexpr std::string_view kDeplacementVers = "déplacement vers ";
constexpr std::string_view kRetablissement = "rétablissement";
constexpr int kModificationsParDefaut = 50;
constexpr int kModificationsMax = 1000;
constexpr std::int64_t kSecondesParJour = 86400;
// Least span of change dates between two prunings in noterModification.
constexpr std::int64_t kSecondesParMinute = 60;

}  // namespace

// At most 18 digits, so that the number fits.
std::int64_t Historique::numeroRevision(const std::string& champ) {
  // The value 0 serves as "not a number", so "0" and "000" are refused along with "" and "12a",
  // while "007" gives 7.
  if (champ.empty() || champ.size() > 18) return 0;
  std::int64_t n = 0;
  for (const char c : champ) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {

// The parent path of "root/a/b" ("root/a"); "" for the root.
std::string parentDe(const std::string& chemin) {
  const auto barre = chemin.rfind('/');
  return barre == std::string::npos ? std::string() : chemin.substr(0, barre);
}

// The bytes for the donnees column, with the flag that relire needs to know whether to inflate
// them.
struct TexteStocke {
  bool compresse = false;
  std::string donnees;
};

TexteStocke stocker(std::string_view texte) {
  // compressBound gives the worst-case output size, so compress2 cannot run out of room. taille
  // goes in as the capacity and comes back as the compressed length, hence the resize below.
  uLongf taille = compressBound(static_cast<uLong>(texte.size()));
  std::string compresse(taille, '\0');
  const int r =
      compress2(reinterpret_cast<Bytef*>(compresse.data()), &taille,
                reinterpret_cast<const Bytef*>(texte.data()), static_cast<uLong>(texte.size()), 6);
  // Compression must gain at least one byte. An empty text is kept raw, since even an empty zlib
  // stream has a header and a checksum. A failed compression also falls back to the raw text.
  if (r == Z_OK && taille < texte.size()) {
    compresse.resize(taille);
    return {true, std::move(compresse)};
  }
  return {false, std::string(texte)};
}

// taille is the length before compression, taken from the revision row: the zlib stream does not
// give it, and the output buffer must be sized before inflating.
std::string relire(bool compresse, const std::string& donnees, std::int64_t taille) {
  if (!compresse) return donnees;
  std::string texte(static_cast<std::size_t>(taille), '\0');
  uLongf longueur = static_cast<uLongf>(taille);
  const int r = uncompress(reinterpret_cast<Bytef*>(texte.data()), &longueur,
                           reinterpret_cast<const Bytef*>(donnees.data()),
                           static_cast<uLong>(donnees.size()));
  // A shorter result is refused too, because the rest of the buffer would otherwise pass for zero
  // bytes of the text.
  if (r != Z_OK || longueur != static_cast<uLongf>(taille)) {
    throw std::runtime_error("texte de révision illisible");
  }
  return texte;
}

// The live article at `chemin` with its highest revision, or id 0.
struct NoeudArticle {
  std::int64_t id = 0;
  // 0 both when there is no live node and when the node has no revision yet; the queries treat the
  // two cases alike.
  std::int64_t derniere = 0;
};

NoeudArticle articleVivant(sqlite3* db, const std::string& chemin) {
  // Without a database the article simply looks like one that has no history, and revision 1 comes
  // from Actuel.
  if (db == nullptr) return {};
  store::Instruction r(
      db,
      "SELECT id, derniere FROM historique_noeuds WHERE chemin = ?1 AND categorie = 0 "
      "AND vivant = 1 ORDER BY id DESC LIMIT 1");
  r.lier(1, chemin);
  if (!r.pas()) return {};
  return {r.entier(0), r.entier(1)};
}

// The text of a stored revision, or nullopt.
std::optional<std::string> texteStocke(sqlite3* db, std::int64_t noeud, std::int64_t numero) {
  store::Instruction r(
      db,
      "SELECT r.taille, t.compresse, t.donnees FROM historique_revisions r "
      "JOIN historique_textes t ON t.id = r.texte WHERE r.noeud = ?1 AND r.numero = ?2");
  r.lier(1, noeud).lier(2, numero);
  // No row when the number is above the highest revision or when the revision was dropped by the
  // revisionsMax limit.
  if (!r.pas()) return std::nullopt;
  return relire(r.entier(1) != 0, std::string(r.texte(2)), r.entier(0));
}

// The text of revision `champ` of the article at `chemin`: stored, or revision 1 of an
// article without stored revisions.
std::optional<std::string> texteDeRevision(sqlite3* db, const std::string& chemin,
                                           const Actuel& actuel, const std::string& champ) {
  const std::int64_t numero = Historique::numeroRevision(champ);
  if (numero == 0) return std::nullopt;
  const NoeudArticle article = articleVivant(db, chemin);
  if (article.derniere == 0) {
    // With nothing stored, the current text stands as revision 1 and any other number is unknown.
    if (numero == 1) return actuel.texte;
    return std::nullopt;
  }
  return texteStocke(db, article.id, numero);
}

std::string ligneRevision(std::int64_t numero, std::int64_t date, const std::string& auteur,
                          std::int64_t taille) {
  return std::to_string(numero) + " | " + Historique::dateLocale(date) + " | " + auteur + " | " +
         std::to_string(taille) + "\n";
}

}  // namespace

Historique::Historique(Reglages reglages, Origine origine)
    : reglages_(reglages), origine_(std::move(origine)) {}

Historique::~Historique() = default;

store::Instruction Historique::preparee(sqlite3* db, const char* sql) {
  // The cache is made at the first recorded change, so an object used only for queries never has
  // one.
  if (!cache_) cache_ = std::make_unique<store::CacheInstructions>();
  return cache_->obtenir(db, sql);
}

void Historique::creerSchema(sqlite3* db) { store::executer(db, kSchema); }

// --- Recording -------------------------------------------------------------------

Historique::Noeud Historique::noeudVivant(sqlite3* db, const std::string& chemin, bool categorie) {
  {
    // Only live nodes count here. A removed node at the same path is not brought back, unlike in
    // noeudCree, so its revisions do not get attached to an article that the tree already holds.
    store::Instruction r =
        preparee(db,
                 "SELECT id, derniere FROM historique_noeuds WHERE chemin = ?1 AND categorie = ?2 "
                 "AND vivant = 1 ORDER BY id DESC LIMIT 1");
    r.lier(1, chemin).lier(2, categorie ? 1 : 0);
    if (r.pas()) return {r.entier(0), r.entier(1)};
  }
  return nouveauNoeud(db, chemin, categorie);
}

Historique::Noeud Historique::nouveauNoeud(sqlite3* db, const std::string& chemin, bool categorie) {
  store::Instruction r =
      preparee(db,
               "INSERT INTO historique_noeuds(chemin, categorie, vivant, derniere) "
               "VALUES(?1, ?2, 1, 0)");
  r.lier(1, chemin).lier(2, categorie ? 1 : 0);
  r.executer();
  // The rowid must be read before another insertion on this connection replaces it.
  return {sqlite3_last_insert_rowid(db), 0};
}

Historique::Noeud Historique::noeudCree(sqlite3* db, const std::string& chemin, bool categorie) {
  std::int64_t id = 0;
  std::int64_t derniere = 0;
  {
    // The live node first (there should be none), else the last removed one: newest
    // first, in the index's order (a path has a node or a few).
    store::Instruction r =
        preparee(db,
                 "SELECT id, derniere, vivant FROM historique_noeuds WHERE chemin = ?1 "
                 "AND categorie = ?2 ORDER BY id DESC");
    r.lier(1, chemin).lier(2, categorie ? 1 : 0);
    while (r.pas()) {
      if (r.entier(2) != 0) return {r.entier(0), r.entier(1)};
      // Rows come with the highest id first, so only the first removed one is remembered while the
      // loop goes on looking for a live one. With nodes 9 and 5 removed and 3 live, 3 is returned;
      // without 3, node 9 is brought back.
      if (id == 0) {
        id = r.entier(0);
        derniere = r.entier(1);
      }
    }
  }
  // Neither a live node nor a removed one: the look-up above was noeudVivant's own.
  if (id == 0) return nouveauNoeud(db, chemin, categorie);
  store::Instruction r = preparee(db, "UPDATE historique_noeuds SET vivant = 1 WHERE id = ?1");
  r.lier(1, id).executer();
  // derniere comes back with the node, so an article removed at revision 4 gets 5 for its next
  // text.
  return {id, derniere};
}

Historique::Noeud Historique::articleAvecOrigine(sqlite3* db, const std::string& chemin) {
  Noeud noeud = noeudVivant(db, chemin, false);
  if (noeud.derniere != 0 || !origine_) return noeud;
  if (const auto origine = origine_(chemin)) {
    // Takes noeud by reference and raises its derniere to 1, so the text that the caller adds next
    // becomes revision 2.
    ajouterRevision(db, noeud, origine->texte, origine->proprietaire, origine->date);
  }
  return noeud;
}

std::int64_t Historique::noeudDuChangement(sqlite3* db, const store::Changement& c) {
  return c.categorie ? noeudVivant(db, c.chemin, true).id : articleAvecOrigine(db, c.chemin).id;
}

void Historique::ajouterRevision(sqlite3* db, Noeud& noeud, std::string_view texte,
                                 const std::string& auteur, std::int64_t date) {
  // The text goes in first because the revision row needs its id. The number is then raised in the
  // caller's Noeud and written back to the node row, so that both stay equal to the highest stored
  // revision.
  const TexteStocke stocke = stocker(texte);
  {
    store::Instruction r =
        preparee(db, "INSERT INTO historique_textes(compresse, donnees) VALUES(?1, ?2)");
    r.lier(1, stocke.compresse ? 1 : 0).lierBlob(2, stocke.donnees).executer();
  }
  const std::int64_t texteId = sqlite3_last_insert_rowid(db);
  ++noeud.derniere;
  {
    store::Instruction r =
        preparee(db,
                 "INSERT INTO historique_revisions(noeud, numero, date, auteur, taille, texte) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    r.lier(1, noeud.id).lier(2, noeud.derniere).lier(3, date).lier(4, auteur);
    // The size is that of the original text, even when the stored bytes are compressed: relire
    // depends on it.
    r.lier(5, static_cast<std::int64_t>(texte.size())).lier(6, texteId).executer();
  }
  {
    store::Instruction r = preparee(db, "UPDATE historique_noeuds SET derniere = ?2 WHERE id = ?1");
    r.lier(1, noeud.id).lier(2, noeud.derniere).executer();
  }
  // With revisionsMax at 10, adding revision 12 gives a limit of 2, so revisions 3 to 12 stay. A
  // lowered setting takes effect on an article at its next revision, which removes the whole
  // surplus at once.
  if (reglages_.revisionsMax > 0 && noeud.derniere > reglages_.revisionsMax) {
    // Revisions are numbered without gaps, so the ones to drop are those up to this one.
    const std::int64_t jusqua = noeud.derniere - reglages_.revisionsMax;
    // Texts go before revisions, since the subquery finds them through the revision rows. In the
    // other order they would stay in the table with nothing pointing to them.
    store::Instruction textes =
        preparee(db,
                 "DELETE FROM historique_textes WHERE id IN (SELECT texte FROM "
                 "historique_revisions WHERE noeud = ?1 AND numero <= ?2)");
    textes.lier(1, noeud.id).lier(2, jusqua).executer();
    store::Instruction revisions =
        preparee(db, "DELETE FROM historique_revisions WHERE noeud = ?1 AND numero <= ?2");
    revisions.lier(1, noeud.id).lier(2, jusqua).executer();
  }
}

void Historique::renommer(sqlite3* db, const store::Changement& changement, std::int64_t id) {
  const std::string nouveau = store::cheminApres(changement);
  {
    store::Instruction r = preparee(db, "UPDATE historique_noeuds SET chemin = ?2 WHERE id = ?1");
    r.lier(1, id).lier(2, nouveau).executer();
  }
  if (!changement.categorie) return;
  // Everything below the category, removed nodes too, moves with it: its paths start with
  // "old/", the range ["old/", "old0") since '0' follows '/'.
  std::vector<std::pair<std::int64_t, std::string>> dessous;
  {
    // The rows are read in full before any is updated: changing chemin while this SELECT walks a
    // range of chemin could make it skip rows or meet them twice.
    store::Instruction r =
        preparee(db, "SELECT id, chemin FROM historique_noeuds WHERE chemin >= ?1 AND chemin < ?2");
    r.lier(1, changement.chemin + "/").lier(2, changement.chemin + "0");
    while (r.pas()) dessous.emplace_back(r.entier(0), std::string(r.texte(1)));
  }
  store::Instruction r = preparee(db, "UPDATE historique_noeuds SET chemin = ?2 WHERE id = ?1");
  for (const auto& [noeud, chemin] : dessous) {
    // Only the prefix changes: when "root/a" becomes "root/b", the node "root/a/x" keeps "/x" and
    // becomes "root/b/x".
    r.lier(1, noeud).lier(2, nouveau + chemin.substr(changement.chemin.size())).executer();
    r.reprendre();
  }
}

void Historique::supprimer(sqlite3* db, const store::Changement& changement, std::int64_t id) {
  {
    // Removal only clears the flag. The row, its path and its revisions stay, which is what lets
    // noeudCree bring the node back.
    store::Instruction r = preparee(db, "UPDATE historique_noeuds SET vivant = 0 WHERE id = ?1");
    r.lier(1, id).executer();
  }
  if (!changement.categorie) return;
  store::Instruction r =
      preparee(db,
               "UPDATE historique_noeuds SET vivant = 0 WHERE chemin >= ?1 AND chemin < ?2 AND "
               "vivant = 1");
  // For "root/a" the range runs from "root/a/" up to "root/a0", excluded. It takes "root/a/x" but
  // neither "root/a-b" nor "root/ab", whose next character sorts before '/' or after '0'.
  r.lier(1, changement.chemin + "/").lier(2, changement.chemin + "0").executer();
}

void Historique::noterModification(sqlite3* db, const store::Changement& changement,
                                   std::int64_t id, const std::string& action) {
  {
    store::Instruction r =
        preparee(db,
                 "INSERT INTO historique_modifications(date, auteur, action, chemin, noeud) "
                 "VALUES(?1, ?2, ?3, ?4, ?5)");
    // The path noted is the one before the change, even for a rename; modifications reads the
    // present one from the node.
    r.lier(1, changement.date).lier(2, changement.auteur).lier(3, action);
    r.lier(4, changement.chemin).lier(5, id).executer();
  }
  // The changes past the delay leave at most once a minute of change dates.
  if (changement.date < elagage_ + kSecondesParMinute && changement.date >= elagage_) return;
  // If the last pruning was at 1000, changes dated 1000 to 1059 skip it, while 1060 prunes, and so
  // does 999 should the clock go back. The initial INT64_MIN makes the first change prune.
  elagage_ = changement.date;
  // Ids grow with the changes' dates: the old ones are those below the first recent one
  // (found from the oldest up, so the look-up reads only what goes).
  store::Instruction r =
      preparee(db,
               "DELETE FROM historique_modifications WHERE id < coalesce((SELECT id FROM "
               "historique_modifications WHERE date >= ?1 ORDER BY id LIMIT 1), "
               "(SELECT max(id) + 1 FROM historique_modifications))");
  // With 90 days the limit is 7,776,000 seconds before this change. When no row is that recent,
  // the coalesce falls back to max(id) + 1, which deletes them all.
  r.lier(1, changement.date - reglages_.modificationsJours * kSecondesParJour).executer();
}

void Historique::enregistrer(sqlite3* db, const store::Changement& c) {
  using store::Sorte;
  // The node is resolved before anything is altered, because the look-up goes by c.chemin, the
  // path before the change.
  switch (c.sorte) {
    case Sorte::kCreationCategorie: {
      noterModification(db, c, noeudCree(db, c.chemin, true).id, std::string(kCreation));
      break;
    }
    case Sorte::kCreationArticle: {
      Noeud noeud = noeudCree(db, c.chemin, false);
      // On a node brought back this continues the old numbering. Origine is not asked, since the
      // creation carries the first text itself.
      ajouterRevision(db, noeud, c.texte, c.auteur, c.date);
      noterModification(db, c, noeud.id, std::string(kCreation));
      break;
    }
    case Sorte::kTexte:
    case Sorte::kRestauration: {
      // A restoration is stored like an edit, as a new revision on top. The restored one keeps its
      // number, which appears only in the action.
      Noeud noeud = articleAvecOrigine(db, c.chemin);
      ajouterRevision(db, noeud, c.texte, c.auteur, c.date);
      noterModification(db, c, noeud.id,
                        c.sorte == Sorte::kTexte
                            ? std::string(kModification)
                            : std::string(kRestaurationDe) + std::to_string(c.revision));
      break;
    }
    case Sorte::kRenommage: {
      // After renommer the old path would no longer match, and the look-up would create a second
      // node for it.
      const std::int64_t id = noeudDuChangement(db, c);
      renommer(db, c, id);
      noterModification(db, c, id, std::string(kRenommageEn) + c.nouveauNom);
      break;
    }
    case Sorte::kDeplacement: {
      const std::int64_t id = noeudDuChangement(db, c);
      renommer(db, c, id);
      // For a move, nouveauNom holds a path, and the line names its parent: "root/b/x" is noted as
      // "déplacement vers root/b".
      noterModification(db, c, id, std::string(kDeplacementVers) + parentDe(c.nouveauNom));
      break;
    }
    case Sorte::kRetablissement: {
      // Each node of the subtree takes back the identity it had when removed, and so its
      // revisions: the history goes on from them.
      const auto noeuds = store::decoderArbre(c.texte);
      // A tree that cannot be decoded leaves no trace, not even a line in the recent changes.
      if (!noeuds) break;
      std::int64_t id = 0;
      for (const store::NoeudConserve& n : *noeuds) {
        // The paths in the tree are relative to c.chemin: "" is the restored node itself, and its
        // id goes on the single line noted for the whole subtree.
        const std::int64_t noeud = noeudCree(db, c.chemin + n.chemin, n.categorie).id;
        if (n.chemin.empty()) id = noeud;
      }
      noterModification(db, c, id, std::string(kRetablissement));
      break;
    }
    case Sorte::kSuppression: {
      // Must come before supprimer, which clears the flag that this look-up relies on. For an
      // article not yet in the history, it also saves the text before it goes.
      const std::int64_t id = noeudDuChangement(db, c);
      supprimer(db, c, id);
      noterModification(db, c, id, std::string(kSuppression));
      break;
    }
    case Sorte::kDroits: {
      // A rights change adds no revision of its own; only the text from Origine may be stored
      // here.
      noterModification(db, c, noeudDuChangement(db, c), std::string(kDroits));
      break;
    }
  }
}

// --- Queries ---------------------------------------------------------------------

std::string Historique::historique(sqlite3* db, const std::string& chemin,
                                   const Actuel& actuel) const {
  const NoeudArticle article = articleVivant(db, chemin);
  // The line has the same form as a stored one, so the reader of the listing cannot tell that
  // nothing is recorded yet.
  if (article.derniere == 0) {
    return ligneRevision(1, actuel.date, actuel.proprietaire,
                         static_cast<std::int64_t>(actuel.texte.size()));
  }
  store::Instruction r(
      db,
      "SELECT numero, date, auteur, taille FROM historique_revisions WHERE noeud = ?1 "
      "ORDER BY numero DESC");
  r.lier(1, article.id);
  std::string liste;
  while (r.pas())
    liste += ligneRevision(r.entier(0), r.entier(1), std::string(r.texte(2)), r.entier(3));
  return liste;
}

std::optional<std::string> Historique::texteRevision(sqlite3* db, const std::string& chemin,
                                                     const Actuel& actuel,
                                                     const std::string& numero) const {
  return texteDeRevision(db, chemin, actuel, numero);
}

std::optional<std::string> Historique::difference(sqlite3* db, const std::string& chemin,
                                                  const Actuel& actuel, const std::string& a,
                                                  const std::string& b) const {
  // a is the old side and b the new one, whatever their numbers, so asking for 5 against 3 shows
  // the change backwards.
  const auto avant = texteDeRevision(db, chemin, actuel, a);
  if (!avant) return std::nullopt;
  const auto apres = texteDeRevision(db, chemin, actuel, b);
  if (!apres) return std::nullopt;
  return differenceUnifiee(*avant, *apres);
}

std::vector<Modification> Historique::modifications(sqlite3* db, std::int64_t avant,
                                                    int nombre) const {
  store::Instruction r(
      db,
      "SELECT m.id, m.date, m.auteur, m.action, m.chemin, n.chemin, n.categorie, n.vivant "
      "FROM historique_modifications m JOIN historique_noeuds n ON n.id = m.noeud "
      "WHERE m.id < ?1 ORDER BY m.id DESC LIMIT ?2");
  // The bound is strict, so a page ending at id 21 is followed by the one asked with avant = 21,
  // which starts below it. SQLite takes a negative LIMIT as no limit; nombreDemande gives 1 to
  // 1000.
  r.lier(1, avant > 0 ? avant : INT64_MAX).lier(2, static_cast<std::int64_t>(nombre));
  std::vector<Modification> liste;
  while (r.pas()) {
    // The values fill Modification by position, so the SELECT's columns and the struct's fields
    // must keep the same order.
    liste.push_back({r.entier(0), r.entier(1), std::string(r.texte(2)), std::string(r.texte(3)),
                     std::string(r.texte(4)), std::string(r.texte(5)), r.entier(6) != 0,
                     r.entier(7) != 0});
  }
  return liste;
}

std::string Historique::ligneModification(const Modification& m) {
  // Shows the path at the time of the change, not cheminActuel, so old lines read the same after a
  // rename.
  return dateLocale(m.date) + " | " + m.auteur + " | " + m.action + " | " + m.chemin + "\n";
}

int Historique::nombreDemande(const std::string& champ) {
  const std::int64_t n = numeroRevision(champ);
  // Out-of-range values are not clamped: "1000" gives 1000, but "1001" gives 50, like "0" or
  // "abc".
  return n >= 1 && n <= kModificationsMax ? static_cast<int>(n) : kModificationsParDefaut;
}

std::string Historique::dateLocale(std::int64_t date) {
  const std::time_t t = static_cast<std::time_t>(date);
  std::tm local{};
  // localtime_r fills this local struct, whereas localtime shares one buffer between threads.
  localtime_r(&t, &local);
  char tampon[32];
  std::strftime(tampon, sizeof tampon, "%Y-%m-%d %H:%M:%S", &local);
  return tampon;
}

}  // namespace history

/*
 * Keeps the `liens` table in step with the articles' texts and answers which articles link to a
 * page. Changes enter through enregistrer, which hands them by kind to ecrire, deplacer or
 * supprimer; these advance the generation counter before they touch a row. Readers use sources, or
 * sourcesRetenues, which compares that counter to tell whether a kept answer still holds.
 * creerSchema must run first, since the other statements name its table.
 */
#include "liens/tableliens.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "liens/liensmarkdown.h"

namespace liens {

namespace {

using store::lierSousArbre;
using store::tableExiste;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS liens(cible TEXT NOT NULL, source TEXT NOT NULL, "
    "formes INTEGER NOT NULL, PRIMARY KEY(cible, source)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS liens_sources ON liens(source);";
// `formes`: how the text writes the target, kParNom and kParChemin or'ed (one page can be
// written both ways, which part when the article moves).
constexpr std::int64_t kParNom = 1;
constexpr std::int64_t kParChemin = 2;
// A page written both ways in one text arrives as two inserts on the same key; the conflict clause
// merges them (1 | 2 = 3) instead of failing.
constexpr const char* kInsertion =
    "INSERT INTO liens(cible, source, formes) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(cible, source) DO UPDATE SET formes = formes | excluded.formes";
constexpr const char* kSuppressionSource = "DELETE FROM liens WHERE source = ?1";
// The rows of a subtree's articles: the node itself (?1) and every path in [?2, ?3), that
// is every path that starts with the node's followed by "/" ("0" follows "/").
constexpr const char* kLignesSousArbre =
    "SELECT cible, source, formes FROM liens WHERE source = ?1 OR (source >= ?2 AND source < ?3)";
constexpr const char* kSuppressionSousArbre =
    "DELETE FROM liens WHERE source = ?1 OR (source >= ?2 AND source < ?3)";
constexpr const char* kSources = "SELECT source FROM liens WHERE cible = ?1 ORDER BY source";

std::string_view parent(std::string_view chemin) {
  const auto barre = chemin.rfind('/');
  return barre == std::string_view::npos ? std::string_view() : chemin.substr(0, barre);
}

std::string_view nomDe(std::string_view chemin) {
  const auto barre = chemin.rfind('/');
  return barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
}

// The names of the category of the article at `chemin`, root first.
std::vector<std::string> categorieDe(std::string_view chemin) {
  std::vector<std::string> noms;
  std::string_view reste = parent(chemin);
  while (!reste.empty()) {
    const auto barre = reste.find('/');
    noms.emplace_back(reste.substr(0, barre));
    // The last name has no slash after it: without this exit, npos + 1 wraps to 0, nothing is
    // removed and the loop never ends.
    if (barre == std::string_view::npos) break;
    reste.remove_prefix(barre + 1);
  }
  return noms;
}

}  // namespace

void TableLiens::creerSchema(sqlite3* db) {
  // Asked before the schema runs, since afterwards the table exists in any case.
  nouvelle_ = !tableExiste(db, "liens");
  store::executer(db, kSchema);
}

void TableLiens::ecrire(sqlite3* db, std::string_view chemin, std::string_view texte) {
  changer();
  // Old rows go first: the insert merges on conflict, so a link or form dropped from the text
  // would otherwise linger.
  preparees_.obtenir(db, kSuppressionSource).lier(1, chemin).executer();
  for (const Lien& lien : extraire(texte, categorieDe(chemin))) {
    preparees_.obtenir(db, kInsertion)
        .lier(1, lien.chemin)
        .lier(2, chemin)
        .lier(3, lien.relatif ? kParNom : kParChemin)
        .executer();
  }
}

void TableLiens::deplacer(sqlite3* db, std::string_view ancien, std::string_view nouveau) {
  // Without this exit, clearing the new path would erase the very rows to move.
  if (ancien == nouveau) return;
  changer();
  // Nothing can stand at the new path in the tree: rows left there are stale.
  supprimer(db, nouveau);
  std::vector<std::tuple<std::string, std::string, std::int64_t>> lignes;
  {
    // The rows are copied out, and the reading statement leaves scope, before the same table is
    // changed.
    store::Instruction lire = preparees_.obtenir(db, kLignesSousArbre);
    lierSousArbre(lire, ancien);
    while (lire.pas()) {
      lignes.emplace_back(std::string(lire.texte(0)), std::string(lire.texte(1)), lire.entier(2));
    }
  }
  supprimer(db, ancien);
  const auto inserer = [&](const std::string& cible, const std::string& source,
                           std::int64_t formes) {
    preparees_.obtenir(db, kInsertion).lier(1, cible).lier(2, source).lier(3, formes).executer();
  };
  for (const auto& [cible, source, formes] : lignes) {
    // From root/a to root/b, the source root/a/x keeps its tail "/x" and becomes root/b/x; the
    // moved node itself has an empty tail.
    const std::string deplacee = std::string(nouveau) + source.substr(ancien.size());
    if ((formes & kParChemin) != 0) inserer(cible, deplacee, kParChemin);
    // A name is resolved again in the new category: root/a/x linking by name to root/a/y now
    // targets root/b/y. A row with formes 3 thus splits in two, or is merged again by the conflict
    // clause when the category is unchanged.
    if ((formes & kParNom) != 0) {
      inserer(std::string(parent(deplacee)) + "/" + std::string(nomDe(cible)), deplacee, kParNom);
    }
  }
}

void TableLiens::supprimer(sqlite3* db, std::string_view chemin) {
  changer();
  store::Instruction effacer = preparees_.obtenir(db, kSuppressionSousArbre);
  lierSousArbre(effacer, chemin);
  effacer.executer();
}

void TableLiens::enregistrer(sqlite3* db, const store::Changement& changement) {
  using store::Sorte;
  switch (changement.sorte) {
    case Sorte::kCreationArticle:
    case Sorte::kTexte:
    case Sorte::kRestauration:
      if (!changement.categorie) ecrire(db, changement.chemin, changement.texte);
      break;
    case Sorte::kRenommage:
    case Sorte::kDeplacement:
      deplacer(db, changement.chemin, store::cheminApres(changement));
      break;
    case Sorte::kRetablissement:
      // The articles of the subtree come back with the texts they had.
      if (const auto noeuds = store::decoderArbre(changement.texte)) {
        for (const store::NoeudConserve& n : *noeuds) {
          if (!n.categorie) ecrire(db, changement.chemin + n.chemin, n.texte);
        }
      }
      break;
    case Sorte::kSuppression:
      supprimer(db, changement.chemin);
      break;
    case Sorte::kCreationCategorie:
    case Sorte::kDroits:
    case Sorte::kFichierJoint:
    case Sorte::kFichierSupprime:
      break;
  }
}

std::vector<std::string> TableLiens::sourcesRetenues(
    std::string_view cible, const std::function<std::vector<std::string>()>& lire) {
  // Taken before `lire` runs: a change that lands meanwhile leaves the answer stored under an
  // older number, which can no longer match.
  const std::uint64_t generation = generation_.load();
  {
    const MutexLock garde(verrou_);
    const auto r = retenues_.find(std::string(cible));
    if (r != retenues_.end() && r->second.generation == generation) return r->second.sources;
  }
  // Runs without the lock, so a slow read does not hold up other callers; two threads that miss
  // together both read.
  std::vector<std::string> lues = lire();
  const MutexLock garde(verrou_);
  if (cheminsRetenus_ + lues.size() > kCheminsRetenusMax) {
    retenues_.clear();
    cheminsRetenus_ = 0;
  }
  // An answer larger than the whole limit is returned but not kept.
  if (lues.size() <= kCheminsRetenusMax) {
    Retenue& place = retenues_[std::string(cible)];
    // Must precede the assignment, while `place` still has the old size (0 for a new entry): with
    // 10 paths kept, replacing 3 by 5 gives 12.
    cheminsRetenus_ = cheminsRetenus_ - place.sources.size() + lues.size();
    place = {generation, lues};
  }
  return lues;
}

std::vector<std::string> TableLiens::sources(sqlite3* db, std::string_view cible) {
  std::vector<std::string> chemins;
  // Prepared for this call, not taken from preparees_: the method is static and `db` may be any
  // connection.
  store::Instruction lire(db, kSources);
  lire.lier(1, cible);
  while (lire.pas()) chemins.emplace_back(lire.texte(0));
  return chemins;
}

}  // namespace liens

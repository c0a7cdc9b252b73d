// The search index's start: made anew when wiki.db has none or a damaged one, then built
// from the tree in the background beside the live changes.
//
// The build writes on the journal's one writing connection, in transactions of its own
// between the commits of the batches: it holds the committing role for each chunk
// (Journal::Exclusivite), so the observer's writes and its own never interleave. A
// second connection with a busy timeout would make the commits of live changes fail or
// wait on SQLite's lock without an order; the role keeps one writer and one order. Each
// chunk is read under the shared server lock while no change is noted and not yet
// committed, so the rows it writes are those of the committed state, and every change
// committed after them applies on top of them like on a complete index. A row already
// there is the observer's and newer: the build leaves it. A node renamed before the build
// reached it has no rows to rename: the observer gives the build its new path, read again
// before the end. The state row says whether the build ended; a start that finds it
// incomplete goes on with it.
#include "server/constructeurindex.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/console.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "search/indexrecherche.h"
#include "server/section.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/sqlite.h"

namespace {

constexpr std::string_view kIndexImpossible =
    "Index de recherche impossible à préparer dans wiki.db : ";
constexpr std::string_view kIndexAbsent =
    "Index de recherche absent : construction à partir de l'arbre des documents.";
constexpr std::string_view kIndexEndommage =
    "Index de recherche endommagé : reconstruction à partir de l'arbre des documents.";
constexpr std::string_view kIndexIncomplet =
    "Index de recherche incomplet : sa construction reprend à partir de l'arbre des documents.";
constexpr std::string_view kConstructionDebut = "Construction de l'index de recherche : ";
constexpr std::string_view kArticlesALire = " articles à lire, en arrière-plan.";
constexpr std::string_view kIndexConstruit = "Index de recherche construit : ";
constexpr std::string_view kArticlesEcrits = " articles écrits en ";
constexpr std::string_view kMillisecondes = " ms.";
// How long the build waits before it tries again when another thread commits.
constexpr auto kAttenteRole = std::chrono::milliseconds(1);

using outilsdoc::pourChaqueArticle;

std::int64_t maintenantMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ConstructeurIndex::ConstructeurIndex(Wiki& wiki, search::IndexRecherche& index)
    : wiki_(wiki), index_(index) {}

ConstructeurIndex::~ConstructeurIndex() { arreter(); }

void ConstructeurIndex::releverChemins(const Categorie& racine) {
  chemins_.clear();
  suivant_ = 0;
  auto noter = [&](const std::string& chemin, const Article&) { chemins_.push_back(chemin); };
  pourChaqueArticle(racine, racine.nom(), noter);
}

void ConstructeurIndex::commencer(sqlite3* db, bool recommencer) {
  if (recommencer) {
    store::Transaction transaction(db);
    search::Construction::recommencer(db);
    transaction.valider();
  }
  console::ligne(std::string(kConstructionDebut) + std::to_string(chemins_.size()) +
                 std::string(kArticlesALire));
  debutMs_ = maintenantMs();
  enCours_ = true;
  index_.suivreRenommages(true);
}

void ConstructeurIndex::preparer() {
  try {
    // The server serves nobody yet: the lock is free and the role too.
    search::EtatIndex etat;
    {
      Section section(wiki_, kEnPartage);
      etat = search::IndexRecherche::etatRapide(wiki_.journal().ecriture());
      if (etat == search::EtatIndex::kIntact) {
        verifier_ = true;
        return;
      }
      releverChemins(*wiki_.getHierarchieDoc()->getCategorieRoot());
    }
    console::ligne(etat == search::EtatIndex::kAbsent      ? kIndexAbsent
                   : etat == search::EtatIndex::kIncomplet ? kIndexIncomplet
                                                           : kIndexEndommage);
    commencer(wiki_.journal().ecriture(), etat != search::EtatIndex::kIncomplet);
    // A small tree is indexed before the first client comes.
    if (lot() == Pas::kFini) enCours_ = false;
  } catch (const std::runtime_error& e) {
    // The server runs on; its searches find what the index holds.
    console::ligne(std::string(kIndexImpossible) + e.what());
    enCours_ = false;
    verifier_ = false;
    index_.suivreRenommages(false);
  }
}

void ConstructeurIndex::demarrer() {
  if (!verifier_ && !enCours_) return;
  thread_ = std::thread([this] { construire(); });
}

void ConstructeurIndex::arreter() {
  arret_ = true;
  if (thread_.joinable()) thread_.join();
}

ConstructeurIndex::Pas ConstructeurIndex::verifier() {
  std::optional<store::Journal::Exclusivite> role;
  bool aJour = false;
  {
    Section section(wiki_, kEnPartage);
    role.emplace(wiki_.journal());
    if (!role->obtenue()) return Pas::kOccupe;
    aJour = role->aJour();
    if (aJour) {
      const Categorie& racine = *wiki_.getHierarchieDoc()->getCategorieRoot();
      long long articles = 0;
      auto compter = [&](const std::string&, const Article&) { ++articles; };
      pourChaqueArticle(racine, racine.nom(), compter);
      if (search::IndexRecherche::etat(role->db(), false, articles) == search::EtatIndex::kIntact) {
        return Pas::kFini;
      }
      releverChemins(*wiki_.getHierarchieDoc()->getCategorieRoot());
    }
  }
  if (!aJour) {
    role->committerAttente();
    return Pas::kAttente;
  }
  // Still with the role: no change commits before the build follows the renames.
  console::ligne(kIndexEndommage);
  commencer(role->db(), true);
  return Pas::kFait;
}

ConstructeurIndex::Pas ConstructeurIndex::lot() {
  std::vector<std::pair<std::string, std::string>> articles;
  bool fin = false;
  bool aJour = false;
  std::optional<store::Journal::Exclusivite> role;
  {
    Section section(wiki_, kEnPartage);
    role.emplace(wiki_.journal());
    if (!role->obtenue()) return Pas::kOccupe;
    aJour = role->aJour();
    if (aJour) {
      const auto lot = static_cast<std::size_t>(wiki_.getParametres().rechercheLot);
      while (suivant_ < chemins_.size() && articles.size() < lot) {
        const std::string& chemin = chemins_[suivant_++];
        if (const auto* article = dynamic_cast<const Article*>(wiki_.noeudSousVerrou(chemin))) {
          articles.emplace_back(chemin, article->cat());
        }
      }
      if (suivant_ == chemins_.size() && articles.size() < lot) {
        // The renamed nodes, read again; none left: the build ends with this chunk.
        const std::vector<std::string> renommes = index_.prendreRenommes();
        for (const std::string& chemin : renommes) {
          const CategorieComposite* noeud = wiki_.noeudSousVerrou(chemin);
          if (const auto* categorie = dynamic_cast<const Categorie*>(noeud)) {
            auto ajouter = [&](const std::string& sous, const Article& article) {
              articles.emplace_back(sous, article.cat());
            };
            pourChaqueArticle(*categorie, chemin, ajouter);
          } else if (const auto* article = dynamic_cast<const Article*>(noeud)) {
            articles.emplace_back(chemin, article->cat());
          }
        }
        fin = renommes.empty();
      }
    }
  }
  if (!aJour) {
    role->committerAttente();
    return Pas::kAttente;
  }
  sqlite3* db = role->db();
  {
    store::Transaction transaction(db);
    search::Construction construction(db);
    for (const auto& [chemin, texte] : articles) {
      if (construction.ajouter(chemin, texte)) ++ecrits_;
    }
    if (fin) construction.terminer();
    transaction.valider();
  }
  if (!fin) return Pas::kFait;
  index_.suivreRenommages(false);
  enCours_ = false;
  // The build's pages go from the log into the file: the next start reads a short log.
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  console::ligne(std::string(kIndexConstruit) + std::to_string(ecrits_) +
                 std::string(kArticlesEcrits) + std::to_string(maintenantMs() - debutMs_) +
                 std::string(kMillisecondes));
  return Pas::kFini;
}

void ConstructeurIndex::construire() {
  const auto pause = std::chrono::milliseconds(wiki_.getParametres().recherchePause);
  try {
    while (verifier_ && !arret_) {
      const Pas pas = verifier();
      if (pas == Pas::kFini) return;
      if (pas == Pas::kFait) break;
      if (pas == Pas::kOccupe) std::this_thread::sleep_for(kAttenteRole);
    }
    while (!arret_) {
      switch (lot()) {
        case Pas::kFini:
          return;
        case Pas::kOccupe:
          std::this_thread::sleep_for(kAttenteRole);
          break;
        case Pas::kAttente:
          break;
        case Pas::kFait:
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
          break;
      }
    }
  } catch (const std::runtime_error& e) {
    // The state row stays incomplete: the next start goes on with the build.
    console::ligne(std::string(kIndexImpossible) + e.what());
    enCours_ = false;
    index_.suivreRenommages(false);
  }
}

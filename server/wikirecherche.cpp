// Full-text search in the texts of the articles (code 40), and the index's start: made
// anew when wiki.db has none or a damaged one, then built from the tree in the background
// beside the live changes.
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
#include "protocol/pages.h"
#include "search/indexrecherche.h"
#include "search/lecteurs.h"
#include "server/observateurs.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/sqlite.h"

using outilsdoc::pourChaqueArticle;

namespace {

constexpr std::string_view kAucunArticle = "Aucun article ne contient ";
constexpr std::string_view kDans = " dans ";
// The end of the no-match reply while the index is being built: what is not indexed yet
// is not found.
constexpr std::string_view kEnConstruction =
    " et ses sous-catégories, parmi les articles déjà indexés : l'index de recherche est en "
    "cours de construction, réessayez dans un moment.";
constexpr std::string_view kRechercheEchouee = "Recherche impossible dans wiki.db : ";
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
constexpr const char* kLibelleRecvChercher = "recv dans chercher";
// How long the build waits before it tries again when another thread commits.
constexpr auto kAttenteRole = std::chrono::milliseconds(1);

std::int64_t maintenantMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Wiki::releverChemins() {
  auto& c = constructionIndex_;
  c.chemins.clear();
  c.suivant = 0;
  const Categorie& racine = *hierarchieDoc_->getCategorieRoot();
  auto noter = [&](const std::string& chemin, const Article&) { c.chemins.push_back(chemin); };
  pourChaqueArticle(racine, racine.nom(), noter);
}

void Wiki::commencerConstruction(sqlite3* db, bool recommencer) {
  if (recommencer) {
    store::Transaction transaction(db);
    search::Construction::recommencer(db);
    transaction.valider();
  }
  auto& c = constructionIndex_;
  console::ligne(std::string(kConstructionDebut) + std::to_string(c.chemins.size()) +
                 std::string(kArticlesALire));
  c.debutMs = maintenantMs();
  c.enCours = true;
  indexRecherche_.suivreRenommages(true);
}

void Wiki::preparerRecherche() {
  lecteursRecherche_ = std::make_unique<search::Lecteurs>();
  observateurs::brancherRecherche(*journal_, indexRecherche_);
  auto& c = constructionIndex_;
  try {
    // The server serves nobody yet: the lock is free and the role too.
    search::EtatIndex etat;
    {
      Section section(*this, kEnPartage);
      etat = search::IndexRecherche::etatRapide(journal_->ecriture());
      if (etat == search::EtatIndex::kIntact) {
        c.verifier = true;
        return;
      }
      releverChemins();
    }
    console::ligne(etat == search::EtatIndex::kAbsent      ? kIndexAbsent
                   : etat == search::EtatIndex::kIncomplet ? kIndexIncomplet
                                                           : kIndexEndommage);
    commencerConstruction(journal_->ecriture(), etat != search::EtatIndex::kIncomplet);
    // A small tree is indexed before the first client comes.
    if (lotIndex() == PasIndex::kFini) c.enCours = false;
  } catch (const std::runtime_error& e) {
    // The server runs on; its searches find what the index holds.
    console::ligne(std::string(kIndexImpossible) + e.what());
    c.enCours = false;
    c.verifier = false;
    indexRecherche_.suivreRenommages(false);
  }
}

void Wiki::demarrerConstructionIndex() {
  auto& c = constructionIndex_;
  if (!c.verifier && !c.enCours) return;
  c.thread = std::thread([this] { construireIndex(); });
}

void Wiki::arreterConstructionIndex() {
  auto& c = constructionIndex_;
  c.arret = true;
  if (c.thread.joinable()) c.thread.join();
}

Wiki::PasIndex Wiki::verifierIndex() {
  std::optional<store::Journal::Exclusivite> role;
  bool aJour = false;
  {
    Section section(*this, kEnPartage);
    role.emplace(*journal_);
    if (!role->obtenue()) return PasIndex::kOccupe;
    aJour = role->aJour();
    if (aJour) {
      const Categorie& racine = *hierarchieDoc_->getCategorieRoot();
      long long articles = 0;
      auto compter = [&](const std::string&, const Article&) { ++articles; };
      pourChaqueArticle(racine, racine.nom(), compter);
      if (search::IndexRecherche::etat(role->db(), false, articles) == search::EtatIndex::kIntact) {
        return PasIndex::kFini;
      }
      releverChemins();
    }
  }
  if (!aJour) {
    role->committerAttente();
    return PasIndex::kAttente;
  }
  // Still with the role: no change commits before the build follows the renames.
  console::ligne(kIndexEndommage);
  commencerConstruction(role->db(), true);
  return PasIndex::kFait;
}

Wiki::PasIndex Wiki::lotIndex() {
  auto& c = constructionIndex_;
  std::vector<std::pair<std::string, std::string>> articles;
  bool fin = false;
  bool aJour = false;
  std::optional<store::Journal::Exclusivite> role;
  {
    Section section(*this, kEnPartage);
    role.emplace(*journal_);
    if (!role->obtenue()) return PasIndex::kOccupe;
    aJour = role->aJour();
    if (aJour) {
      const auto lot = static_cast<std::size_t>(parametres_.rechercheLot);
      while (c.suivant < c.chemins.size() && articles.size() < lot) {
        const std::string& chemin = c.chemins[c.suivant++];
        if (const auto* article = dynamic_cast<const Article*>(noeudSousVerrou(chemin))) {
          articles.emplace_back(chemin, article->cat());
        }
      }
      if (c.suivant == c.chemins.size() && articles.size() < lot) {
        // The renamed nodes, read again; none left: the build ends with this chunk.
        const std::vector<std::string> renommes = indexRecherche_.prendreRenommes();
        for (const std::string& chemin : renommes) {
          const CategorieComposite* noeud = noeudSousVerrou(chemin);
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
    return PasIndex::kAttente;
  }
  sqlite3* db = role->db();
  {
    store::Transaction transaction(db);
    search::Construction construction(db);
    for (const auto& [chemin, texte] : articles) {
      if (construction.ajouter(chemin, texte)) ++c.ecrits;
    }
    if (fin) construction.terminer();
    transaction.valider();
  }
  if (!fin) return PasIndex::kFait;
  indexRecherche_.suivreRenommages(false);
  c.enCours = false;
  // The build's pages go from the log into the file: the next start reads a short log.
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  console::ligne(std::string(kIndexConstruit) + std::to_string(c.ecrits) +
                 std::string(kArticlesEcrits) + std::to_string(maintenantMs() - c.debutMs) +
                 std::string(kMillisecondes));
  return PasIndex::kFini;
}

void Wiki::construireIndex() {
  auto& c = constructionIndex_;
  const auto pause = std::chrono::milliseconds(parametres_.recherchePause);
  try {
    while (c.verifier && !c.arret) {
      const PasIndex pas = verifierIndex();
      if (pas == PasIndex::kFini) return;
      if (pas == PasIndex::kFait) break;
      if (pas == PasIndex::kOccupe) std::this_thread::sleep_for(kAttenteRole);
    }
    while (!c.arret) {
      switch (lotIndex()) {
        case PasIndex::kFini:
          return;
        case PasIndex::kOccupe:
          std::this_thread::sleep_for(kAttenteRole);
          break;
        case PasIndex::kAttente:
          break;
        case PasIndex::kFait:
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
          break;
      }
    }
  } catch (const std::runtime_error& e) {
    // The state row stays incomplete: the next start goes on with the build.
    console::ligne(std::string(kIndexImpossible) + e.what());
    c.enCours = false;
    indexRecherche_.suivreRenommages(false);
  }
}

void Wiki::chercher(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  std::string refus;
  std::string base;
  {
    Section section(*this, kEnPartage);
    const CategorieComposite* noeud = noeudSousVerrou(champs[0]);
    if (noeud == nullptr) {
      refus = reponsesdoc::kCategorieIntrouvable;
    } else if (!noeud->estCategorie()) {
      refus = reponsesdoc::kChercherDansFichier;
    } else {
      base = noeud->absoluteAdresse();
    }
  }
  if (!refus.empty()) {
    Envoyer(slot, refus);
    return;
  }
  // The read-right filter of findR (the containing category), and the article's own read
  // right, since the extract shows its text: one shared section per page of paths.
  const Utilisateur* utilisateur = getUtilisateur(slot);
  const auto lisibles = [&](const std::vector<std::string>& chemins) {
    return outilsdoc::articlesLisibles(*this, chemins, utilisateur);
  };
  // With a page asked for: that page's matches, after a line with the total.
  const std::optional<std::size_t> page = pages::numeroDemande(champs[2]);
  const std::size_t sauter = page ? (*page - 1) * pages::kParPage : 0;
  std::size_t total = 0;
  std::string lignes;
  try {
    const store::Journal::Lecture lecture = journal().lecture();
    lignes = search::lignes(lecteursRecherche_->chercher(lecture.db(), base, champs[1], lisibles,
                                                         sauter, page ? &total : nullptr));
  } catch (const std::runtime_error& e) {
    console::ligne(std::string(kRechercheEchouee) + e.what());
  }
  if (page && total > 0) lignes = pages::ligneEnTete(total, *page) + lignes;
  if (lignes.empty()) {
    Envoyer(slot, std::string(kAucunArticle) + champs[1] + std::string(kDans) + champs[0] +
                      std::string(constructionIndex_.enCours ? kEnConstruction
                                                             : reponsesdoc::kEtSousCategories));
    return;
  }
  // The reading exchange of cat: the length, the client's acknowledgement, the lines.
  Envoyer(slot, std::to_string(lignes.size()));
  char accuse[kTailleRequete];
  const ssize_t lus = outilsdoc::lireClient(*this, slot, accuse, sizeof accuse);
  if (lus == outilsdoc::kLectureExpiree) console::ligne(reponsesdoc::kDelaiDepasse);
  if (lus == outilsdoc::kLectureEchouee) console::erreurSysteme(kLibelleRecvChercher);
  Envoyer(slot, lignes);
}

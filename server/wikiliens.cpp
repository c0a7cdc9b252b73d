// The links between pages: the table's start (filled from the tree's texts when wiki.db
// has none) and liens (code 53), the articles whose text links to an article. The table
// is read on a reading connection with no server lock held; the sources are then kept
// under the shared lock, those the requester may read (as chercher keeps its matches).
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "liens/tableliens.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/observateurs.h"
#include "server/section.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/sqlite.h"

namespace {

constexpr std::string_view kLiensImpossibles =
    "Table des liens entre pages impossible à préparer dans wiki.db : ";
constexpr std::string_view kLiensConstruits = "Table des liens entre pages construite : ";
constexpr std::string_view kArticlesLus = " articles lus en ";
constexpr std::string_view kMillisecondes = " ms.";
constexpr std::string_view kLiensIllisibles = "Liens entre pages illisibles dans wiki.db : ";
constexpr const char* kLibelleRecvLiens = "recv dans liens";

}  // namespace

void Wiki::preparerLiens() {
  try {
    observateurs::brancherLiens(*journal_, tableLiens_);
    if (!tableLiens_.nouvelle()) return;
    // The server serves nobody yet: the lock is free, and so is the writing connection.
    sqlite3* db = journal_->ecriture();
    long long articles = 0;
    const auto debut = std::chrono::steady_clock::now();
    Section section(*this, kEnPartage);
    store::Transaction transaction(db);
    auto ecrire = [&](const std::string& chemin, const Article& article) {
      tableLiens_.ecrire(db, chemin, article.cat());
      ++articles;
    };
    const Categorie& racine = *hierarchieDoc_->getCategorieRoot();
    outilsdoc::pourChaqueArticle(racine, racine.nom(), ecrire);
    transaction.valider();
    const auto duree = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - debut);
    console::ligne(std::string(kLiensConstruits) + std::to_string(articles) +
                   std::string(kArticlesLus) + std::to_string(duree.count()) +
                   std::string(kMillisecondes));
  } catch (const std::exception& e) {
    // The server runs on; liens answers from what the table holds.
    console::ligne(std::string(kLiensImpossibles) + e.what());
  }
}

void Wiki::liens(int slot, const Champs& champs) {
  std::string refus;
  std::string chemin;
  {
    Section section(*this, kEnPartage);
    const CategorieComposite* noeud = noeudSousVerrou(outilsdoc::joindre(champs[0], champs[1]));
    refus = outilsdoc::refusDeLecture(*this, noeud, getUtilisateur(slot));
    if (refus.empty()) chemin = noeud->absoluteAdresse();
  }
  if (!refus.empty()) {
    Envoyer(slot, refus);
    return;
  }
  std::vector<std::string> sources;
  try {
    sources = tableLiens_.sourcesRetenues(chemin, [&] {
      const store::Journal::Lecture lecture = journal().lecture();
      return liens::TableLiens::sources(lecture.db(), chemin);
    });
  } catch (const std::runtime_error& e) {
    console::ligne(std::string(kLiensIllisibles) + e.what());
  }
  if (sources.empty()) {
    Envoyer(slot, phrases::kAucunePageIci);
    return;
  }
  const std::vector<bool> gardes =
      outilsdoc::articlesLisibles(*this, sources, getUtilisateur(slot));
  std::string lignes;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (gardes[i]) lignes += sources[i] + "\n";
  }
  if (lignes.empty()) {
    Envoyer(slot, phrases::kAucunePageIci);
    return;
  }
  outilsdoc::envoyerTexteLu(*this, slot, lignes, kLibelleRecvLiens);
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(53, w.liens(s, c));

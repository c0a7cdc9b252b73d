// Full-text search in the texts of the articles (code 40); the index is built and kept
// by ConstructeurIndex and the store's observer.
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "documents/categorie.h"
#include "protocol/pages.h"
#include "search/indexrecherche.h"
#include "search/lecteurs.h"
#include "server/commandes.h"
#include "server/observateurs.h"
#include "server/section.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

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
constexpr const char* kLibelleRecvChercher = "recv dans chercher";

}  // namespace

void Wiki::preparerRecherche() {
  lecteursRecherche_ = std::make_unique<search::Lecteurs>();
  observateurs::brancherRecherche(*journal_, indexRecherche_);
  constructeurIndex_.preparer();
}

void Wiki::chercher(int slot, const Champs& champs) {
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
                      std::string(constructeurIndex_.enCours() ? kEnConstruction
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

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(40, w.chercher(s, c));

// Full-text search in the texts of the articles (code 40), and the index's start: built
// from the tree when wiki.db has none or a damaged one.
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "search/indexrecherche.h"
#include "search/lecteurs.h"
#include "server/indexarbre.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

namespace {

constexpr std::string_view kAucunArticle = "Aucun article ne contient ";
constexpr std::string_view kDans = " dans ";
constexpr std::string_view kRechercheEchouee = "Recherche impossible dans wiki.db : ";
constexpr std::string_view kIndexAbsent =
    "Index de recherche absent : construction à partir de l'arbre des documents.";
constexpr std::string_view kIndexEndommage =
    "Index de recherche endommagé : reconstruction à partir de l'arbre des documents.";
constexpr std::string_view kIndexConstruit = "Index de recherche construit : ";
constexpr std::string_view kArticles = " articles.";
constexpr const char* kLibelleRecvChercher = "recv dans chercher";

// Calls `f(chemin, texte)` for every article below `categorie` (whose node path is
// `chemin`), depth first. Requires the server lock.
template <class F>
void pourChaqueArticle(const Categorie& categorie, const std::string& chemin, F& f) {
  for (const auto& element : categorie.getElements()) {
    const std::string dessous = chemin + "/" + element->nom();
    if (const auto* sous = dynamic_cast<const Categorie*>(element.get())) {
      pourChaqueArticle(*sous, dessous, f);
    } else if (const auto* article = dynamic_cast<const Article*>(element.get())) {
      f(dessous, article->cat());
    }
  }
}

}  // namespace

namespace indexarbre {

void preparer(sqlite3* db, Wiki& wiki) {
  // The server serves nobody yet (its socket is opened later): the shared lock held
  // across the build and its commit keeps no one waiting, and saves copying the texts.
  Wiki::Section section(wiki, Wiki::kEnPartage);
  const Categorie& racine = *wiki.getHierarchieDoc()->getCategorieRoot();
  long long articles = 0;
  auto compter = [&](const std::string&, const std::string&) { ++articles; };
  pourChaqueArticle(racine, racine.nom(), compter);
  const auto etat = search::IndexRecherche::etat(db, false, articles);
  if (etat == search::EtatIndex::kIntact) return;
  console::ligne(etat == search::EtatIndex::kAbsent ? kIndexAbsent : kIndexEndommage);
  char* erreur = nullptr;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, &erreur) != SQLITE_OK) {
    const std::string texte = erreur != nullptr ? erreur : "";
    sqlite3_free(erreur);
    throw std::runtime_error(texte);
  }
  long nombre = 0;
  try {
    search::Reconstruction reconstruction(db);
    auto ajouter = [&](const std::string& chemin, const std::string& texte) {
      reconstruction.ajouter(chemin, texte);
      ++nombre;
    };
    pourChaqueArticle(racine, racine.nom(), ajouter);
    reconstruction.terminer();
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  console::ligne(std::string(kIndexConstruit) + std::to_string(nombre) + std::string(kArticles));
}

}  // namespace indexarbre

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
    std::vector<bool> gardes;
    Section section(*this, kEnPartage);
    for (const std::string& chemin : chemins) {
      const CategorieComposite* n = noeudSousVerrou(chemin);
      gardes.push_back(n != nullptr && !n->estCategorie() &&
                       aLeDroit(Wiki::Droit::kLecture, n->getParent(), utilisateur) &&
                       aLeDroit(Wiki::Droit::kLecture, n, utilisateur));
    }
    return gardes;
  };
  std::string lignes;
  try {
    const store::Journal::Lecture lecture = journal().lecture();
    lignes = search::lignes(lecteursRecherche_->chercher(lecture.db(), base, champs[1], lisibles));
  } catch (const std::runtime_error& e) {
    console::ligne(std::string(kRechercheEchouee) + e.what());
  }
  if (lignes.empty()) {
    Envoyer(slot, std::string(kAucunArticle) + champs[1] + std::string(kDans) + champs[0] +
                      std::string(reponsesdoc::kEtSousCategories));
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

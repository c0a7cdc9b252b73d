// History commands: historique, catRevision, diff, restaurer, modifications. The checks
// and the article's present state are read under the shared server lock; the history is
// read from wiki.db with no server lock held, then the text goes to the client in cat's
// reading exchange. Refusals are single replies.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "common/console.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "history/historique.h"
#include "protocol/pages.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/verdict.h"
#include "server/verrouedition.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"
#include "store/journal.h"

namespace {

using outilsdoc::lireHistorique;
constexpr const char* kLibelleRecvHistorique = "recv dans historique";
// The most recent changes read from wiki.db at a time while filtering them: the first
// read asks for as many as requested, each next one for twice as many, up to this.
constexpr int kPageModificationsMax = 1000;

// The article a history command names, checked as cat checks it, with its path and
// present state; or the refusal.
struct ArticleLu {
  std::string refus;
  std::string chemin;
  history::Actuel actuel;
};

ArticleLu articleLisible(Wiki& wiki, int slot, const std::string& categorie, const std::string& nom)
    EXCLUDES(wiki.verrouServeur()) {
  ArticleLu lu;
  std::string disque;
  {
    Section section(wiki, kEnPartage);
    CategorieComposite* noeud = wiki.noeudSousVerrou(outilsdoc::joindre(categorie, nom));
    if (noeud == nullptr) {
      lu.refus = reponsesdoc::kArticleIntrouvable;
    } else if (noeud->estCategorie()) {
      lu.refus = reponsesdoc::kCatDansCategorie;
    } else if (!wiki.aLeDroit(Wiki::Droit::kLecture, noeud, wiki.getUtilisateur(slot))) {
      lu.refus = reponsesdoc::kLectureInterdite;
    } else {
      lu.chemin = noeud->absoluteAdresse();
      lu.actuel.texte = dynamic_cast<Article*>(noeud)->cat();
      lu.actuel.proprietaire = noeud->getNomProprietaire();
      if (!noeud->cheminDisque(disque)) disque.clear();
    }
  }
  // The article's file time dates its revision 1 while the history holds none; one
  // never saved yet dates from now.
  struct stat st {};
  lu.actuel.date = !disque.empty() && ::stat(disque.c_str(), &st) == 0
                       ? static_cast<std::int64_t>(st.st_mtime)
                       : static_cast<std::int64_t>(std::time(nullptr));
  return lu;
}

}  // namespace

std::optional<history::Actuel> Wiki::origineHistorique(const std::string& chemin) {
  // The file holds the article as the last save left it: what it was before its first
  // recorded change, since every change since then is recorded. The disk side of a
  // rename or a removal runs after the commit that records it, so the file is still at
  // the path before the change.
  history::Actuel actuel;
  struct stat st {};
  if (::stat(chemin.c_str(), &st) != 0 ||
      !Article::lireFichierArticle(chemin, actuel.proprietaire, actuel.texte)) {
    return std::nullopt;
  }
  actuel.date = static_cast<std::int64_t>(st.st_mtime);
  return actuel;
}

namespace {

// Reads the article, then answers with `reponse(article)`: a text in the reading
// exchange, or nullopt for "Révision introuvable.".
template <class Reponse>
void repondreSurArticle(Wiki& wiki, int slot, const std::vector<std::string>& champs,
                        Reponse&& reponse) EXCLUDES(wiki.verrouServeur()) {
  const ArticleLu article = articleLisible(wiki, slot, champs[0], champs[1]);
  if (!article.refus.empty()) {
    wiki.Envoyer(slot, article.refus);
    return;
  }
  const std::optional<std::string> texte = reponse(article);
  if (!texte) {
    wiki.Envoyer(slot, history::kRevisionIntrouvable);
    return;
  }
  outilsdoc::envoyerTexteLu(wiki, slot, *texte, kLibelleRecvHistorique);
}

std::string parentDe(const std::string& chemin) {
  const auto barre = chemin.rfind('/');
  return barre == std::string::npos ? std::string() : chemin.substr(0, barre);
}

// True when the requester may read the change's node now: the node itself, or for a
// removed one the category it was in. Requires the server lock.
bool estVisible(const Wiki& wiki, const history::Modification& m, const Utilisateur* u)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  if (m.vivant) {
    const CategorieComposite* noeud = wiki.noeudSousVerrou(m.cheminActuel);
    return noeud != nullptr && noeud->estCategorie() == m.categorie &&
           wiki.aLeDroit(Wiki::Droit::kLecture, noeud, u);
  }
  const CategorieComposite* categorie = wiki.noeudSousVerrou(parentDe(m.cheminActuel));
  return categorie != nullptr && categorie->estCategorie() &&
         wiki.aLeDroit(Wiki::Droit::kLecture, categorie, u);
}

}  // namespace

void Wiki::historique(int slot, const Champs& champs) {
  repondreSurArticle(*this, slot, champs, [&](const ArticleLu& a) -> std::optional<std::string> {
    return lireHistorique(
        *this, [&](sqlite3* db) { return getHistorique().historique(db, a.chemin, a.actuel); });
  });
}

void Wiki::catRevision(int slot, const Champs& champs) {
  repondreSurArticle(*this, slot, champs, [&](const ArticleLu& a) {
    return lireHistorique(*this, [&](sqlite3* db) {
      return getHistorique().texteRevision(db, a.chemin, a.actuel, champs[2]);
    });
  });
}

void Wiki::diff(int slot, const Champs& champs) {
  repondreSurArticle(*this, slot, champs, [&](const ArticleLu& a) {
    return lireHistorique(*this, [&](sqlite3* db) {
      return getHistorique().difference(db, a.chemin, a.actuel, champs[2], champs[3]);
    });
  });
}

void Wiki::modifications(int slot, const Champs& champs) {
  const int nombre = history::Historique::nombreDemande(champs[0]);
  // With a page asked for: that page of the K changes, after a line with their count.
  const std::optional<std::size_t> numero = pages::numeroDemande(champs[1]);
  const std::size_t premiere = numero ? (*numero - 1) * pages::kParPage : 0;
  const std::size_t derniere =
      numero ? premiere + pages::kParPage : static_cast<std::size_t>(nombre);
  std::string liste;
  int retenues = 0;
  std::int64_t avant = 0;
  int page = nombre;
  while (retenues < nombre) {
    const auto lues = lireHistorique(*this, [&](sqlite3* db) {
      return db == nullptr ? std::vector<history::Modification>{}
                           : getHistorique().modifications(db, avant, page);
    });
    {
      Section section(*this, kEnPartage);
      for (const auto& m : lues) {
        if (retenues == nombre) break;
        if (!estVisible(*this, m, getUtilisateur(slot))) continue;
        const auto rang = static_cast<std::size_t>(retenues++);
        if (rang >= premiere && rang < derniere) {
          liste += history::Historique::ligneModification(m);
        }
      }
    }
    if (static_cast<int>(lues.size()) < page) break;
    avant = lues.back().id;
    page = std::min(2 * page, kPageModificationsMax);
  }
  if (numero) liste = pages::ligneEnTete(static_cast<std::size_t>(retenues), *numero) + liste;
  outilsdoc::envoyerTexteLu(*this, slot, liste, kLibelleRecvHistorique);
}

// --- restaurer --------------------------------------------------------------------

namespace {

using phrases::kRestaure;

// The checks of mdArt on the article to restore, in their order (the edit lock aside).
Verdict verifierRestauration(const Wiki& wiki, const CategorieComposite* noeud,
                             const std::string& nom, const Utilisateur* utilisateur)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  if (noeud == nullptr) return Verdict::refus(nom + std::string(reponsesdoc::kNonTrouve));
  if (noeud->estCategorie()) return Verdict::refus(reponsesdoc::kMdArtSurCategorie);
  if (!wiki.aLeDroit(Wiki::Droit::kEcriture, noeud, utilisateur)) {
    return Verdict::refus(std::string(reponsesdoc::kDroitModifier) + nom + ".");
  }
  return Verdict::admis();
}

// restaurer up to the revision: the article, with its path and present state in `lu`,
// or the refusal.
outilsdoc::Cible articleARestaurer(Wiki& wiki, int slot, const std::vector<std::string>& champs,
                                   ArticleLu& lu) EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnPartage);
  const auto noeud = wiki.extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
  Verdict verdict = verifierRestauration(wiki, noeud.get(), champs[1], wiki.getUtilisateur(slot));
  if (!verdict.estAdmis()) return verdict;
  if (noeud->estLock()) {
    return Verdict::refus(champs[1] + std::string(reponsesdoc::kEnCoursDeModification));
  }
  auto article = std::dynamic_pointer_cast<Article>(noeud);
  lu.chemin = article->absoluteAdresse();
  lu.actuel.texte = article->cat();
  lu.actuel.proprietaire = article->getNomProprietaire();
  lu.actuel.date = static_cast<std::int64_t>(std::time(nullptr));
  return article;
}

}  // namespace

void Wiki::restaurer(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  ArticleLu lu;
  const outilsdoc::Cible cible = articleARestaurer(*this, slot, champs, lu);
  if (cible.noeud == nullptr) {
    Envoyer(slot, cible.verdict.reponse());
    return;
  }
  const auto texte = lireHistorique(*this, [&](sqlite3* db) {
    return getHistorique().texteRevision(db, lu.chemin, lu.actuel, champs[2]);
  });
  if (!texte) {
    Envoyer(slot, history::kRevisionIntrouvable);
    return;
  }
  const std::int64_t numero = history::Historique::numeroRevision(champs[2]);
  std::string reponse;
  // Under the exclusive lock in a batch, after checking again what may have changed
  // since; an article whose edit lock another connection holds is being edited, and
  // restaurer does not wait for it.
  changerEnLot([&]() REQUIRES(verrouServeur()) {
    const auto& article = cible.noeud;
    Verdict verdict = outilsdoc::estDansArbre(*article, *getHierarchieDoc())
                          ? verifierRestauration(*this, article.get(), nom, getUtilisateur(slot))
                          : Verdict::refus(nom + std::string(reponsesdoc::kNonTrouve));
    if (!verdict.estAdmis()) {
      reponse = verdict.reponse();
      return;
    }
    VerrouEdition edition = VerrouEdition::essayer(article);
    if (!edition.tenu()) {
      reponse = nom + std::string(reponsesdoc::kEnCoursDeModification);
      return;
    }
    dynamic_cast<Article&>(*article).setContenue(*texte);
    store::Changement changement;
    changement.sorte = store::Sorte::kRestauration;
    changement.chemin = article->absoluteAdresse();
    changement.texte = *texte;
    changement.revision = static_cast<int>(numero);
    changement.auteur = getUtilisateur(slot)->getNom();
    noterChangement(std::move(changement), *article);
    reponse = nom + std::string(kRestaure) + std::to_string(numero) + ".";
  });
  Envoyer(slot, dernierChangementConfirme() ? reponse : std::string(phrases::kEchecEcriture));
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(35, w.historique(s, c));
COMMANDE_PAR_ETAPES(36, w.catRevision(s, c));
COMMANDE_PAR_ETAPES(37, w.diff(s, c));
COMMANDE_PAR_ETAPES(38, w.restaurer(s, c));
COMMANDE_PAR_ETAPES(39, w.modifications(s, c));

// Browsing commands: ls, cat, lsDroit, find, findR.
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

namespace {

using phrases::kLsDansArticle;
// Unlike kListeDroitsInterdite, this refusal carries the "f#" prefix, as does the reply of ls for
// a category that does not exist.
constexpr std::string_view kLsInterdit =
    "f#Vous n'avez pas le droit d'entrer dans cette catégorie.";
constexpr std::string_view kVide = "vide";
constexpr std::string_view kListeDroitsInterdite =
    "Vous ne pouvez pas lister le contenue de cette catégorie.";
constexpr const char* kLibelleRecvCat = "recv dans cat";

}  // namespace

// The tests go from existence to kind to right, and each has its own reply. The order matters:
// estCategorie needs a node, and the cast in the last branch relies on it having answered true.
void Wiki::ls(int slot, const Champs& champs) {
  CategorieComposite* noeud = noeudSousVerrou(champs[0]);
  if (noeud == nullptr) {
    Envoyer(slot, "f#La catégorie " + champs[0] + " n'existe pas.");
  } else if (!noeud->estCategorie()) {
    Envoyer(slot, kLsDansArticle);
  } else if (!aLeDroit(Wiki::Droit::kLecture, noeud, getUtilisateur(slot))) {
    Envoyer(slot, kLsInterdit);
  } else {
    auto* categorie = dynamic_cast<Categorie*>(noeud);
    std::string liste = getHierarchieDoc()->ls(categorie);
    // A listing made of the heading alone means an empty category. For one named "Sciences",
    // "Sciences : " becomes "Sciences : vide". The comparison depends on the exact heading that
    // the tree's ls builds, so the two must change together.
    if (liste == categorie->getNom() + " : ") liste += kVide;
    Envoyer(slot, liste);
  }
}

// Works in two steps: the text is copied under the shared lock, then sent with the lock released,
// so that a slow reader does not hold up the commands that write.
void Wiki::cat(int slot, const Champs& champs) {
  std::string refus;
  std::string texte;
  {
    Section section(*this, kEnPartage);
    CategorieComposite* noeud = noeudSousVerrou(outilsdoc::joindre(champs[0], champs[1]));
    refus = outilsdoc::refusDeLecture(*this, noeud, getUtilisateur(slot));
    // The cast is not tested: it counts on an empty `refus` meaning that the node exists and is an
    // article. `noeud` must not be used after this block, since the tree may change once the lock
    // is gone.
    if (refus.empty()) texte = dynamic_cast<Article*>(noeud)->cat();
  }
  if (!refus.empty()) {
    Envoyer(slot, refus);
    return;
  }
  outilsdoc::envoyerTexteLu(*this, slot, texte, kLibelleRecvCat);
}

void Wiki::lsDroit(int slot, const Champs& champs) {
  CategorieComposite* noeud = noeudSousVerrou(champs[0]);
  std::string reponse;
  if (noeud == nullptr) {
    reponse = "Catégorie " + champs[0] + " non trouvée.";
  } else {
    auto* categorie = dynamic_cast<Categorie*>(noeud);
    if (!aLeDroit(Wiki::Droit::kLecture, categorie, getUtilisateur(slot))) {
      reponse = kListeDroitsInterdite;
    } else {
      reponse = getHierarchieDoc()->lsDroit(categorie);
    }
  }
  annonce_.diffuser();
  Envoyer(slot, reponse);
}

namespace {

// The reply of find and findR: the paths of the matches whose category the user may
// read, or the not-found text ending with `finIntrouvable`.
std::string reponseRecherche(const Wiki& wiki, const Utilisateur* utilisateur,
                             const std::vector<const CategorieComposite*>& trouves,
                             const std::vector<std::string>& champs,
                             std::string_view finIntrouvable)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  std::string reponse;
  for (const CategorieComposite* trouve : trouves) {
    // The right is tested on the category that holds the match, and an unreadable match is dropped
    // silently.
    if (!wiki.aLeDroit(Wiki::Droit::kLecture, trouve->getParent(), utilisateur)) continue;
    // Two readable matches "a/b" and "a/c" give "[ a/b ] [ a/c ] ", trailing space included.
    reponse.append("[ ").append(trouve->absoluteAdresse()).append(" ] ");
  }
  // Also reached when matches exist but the user may read none of them: he gets the same text as
  // for no match, which does not reveal that they exist.
  if (reponse.empty()) {
    reponse = champs[1] + std::string(reponsesdoc::kNonTrouveDans) + champs[0] +
              std::string(finIntrouvable);
  }
  return reponse;
}

// find (one level) and findR (the whole sub-tree).
void rechercher(Wiki& wiki, int slot, const Wiki::Champs& champs, bool recursif)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  const CategorieComposite* noeud = wiki.noeudSousVerrou(champs[0]);
  if (noeud == nullptr) {
    wiki.Envoyer(slot, reponsesdoc::kCategorieIntrouvable);
  } else if (!noeud->estCategorie()) {
    wiki.Envoyer(slot, reponsesdoc::kChercherDansFichier);
  } else {
    const auto* categorie = dynamic_cast<const Categorie*>(noeud);
    // `recursif` chooses both the search and, below, the end of the not-found text, so that the
    // reply names the scope really searched. The matches are bare pointers into the tree, valid
    // while the caller's lock is held.
    const auto trouves = recursif ? categorie->findRSansReference(champs[1])
                                  : categorie->findSansReference(champs[1]);
    wiki.Envoyer(slot, reponseRecherche(wiki, wiki.getUtilisateur(slot), trouves, champs,
                                        recursif ? reponsesdoc::kEtSousCategories : "."));
  }
}

}  // namespace

void Wiki::find(int slot, const Champs& champs) { rechercher(*this, slot, champs, false); }

void Wiki::findR(int slot, const Champs& champs) { rechercher(*this, slot, champs, true); }

// The commands this file serves (server/commandes.h).
COMMANDE_EN_PARTAGE(4, w.ls(s, c));
COMMANDE_EN_PARTAGE(8, w.find(s, c));
COMMANDE_EN_PARTAGE(9, w.findR(s, c));
COMMANDE_EN_PARTAGE(23, w.lsDroit(s, c));
// Declared in steps because cat opens its own Section; the other commands here open none and rely
// on the shared lock being held around the whole call.
COMMANDE_PAR_ETAPES(24, w.cat(s, c));

#pragma once

// Shared pieces of the document commands (wikidroits, wikinavigation, wikicategories,
// wikiarticles, wikimoderation): the reply texts used by more than one command, the name
// rules of new and renamed nodes, and the reads of the text exchanges.

#include <sys/types.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/categoriecomposite.h"
#include "protocol/phrases.h"
#include "protocol/protocole.h"
#include "server/section.h"
#include "server/verdict.h"
#include "server/verrouedition.h"
#include "server/wiki.h"

class Article;
class Categorie;
class HierarchieDoc;

namespace reponsesdoc {

// The reply sentences, said once in the protocol library.
using phrases::kArticleExiste;
using phrases::kArticleIntrouvable;
using phrases::kBienSupprime;
using phrases::kCatDansCategorie;
using phrases::kCategorieExiste;
using phrases::kCategorieIntrouvable;
using phrases::kCategorieModifiee;
using phrases::kChercherDansFichier;
using phrases::kDroitModifier;
using phrases::kDroitSupprimer;
using phrases::kEnCoursDeModification;
using phrases::kEtSousCategories;
using phrases::kLectureInterdite;
using phrases::kMdArtSurCategorie;
using phrases::kNExistePas;
using phrases::kNomInvalide;
using phrases::kNonTrouve;
using phrases::kNonTrouveDans;
using phrases::kPremiereLettrePoint;
using protocole::kInvitationTexte;

using phrases::kArticleNonCree;
using phrases::kTexteNonEnregistre;
using phrases::kTexteTropLong;

// Console lines of the exchanges.
inline constexpr std::string_view kDelaiDepasse =
    "Échange interrompu : le client n'a rien envoyé pendant le délai d'inactivité.";

}  // namespace reponsesdoc

namespace outilsdoc {

// Calls `f(chemin, article)` for every article below `categorie` (whose node path is
// `chemin`), depth first. Requires the server lock.
template <class F>
void pourChaqueArticle(const Categorie& categorie, const std::string& chemin, F& f) {
  for (const auto& element : categorie.getElements()) {
    const std::string dessous = chemin + "/" + element->nom();
    if (const auto* sous = dynamic_cast<const Categorie*>(element.get())) {
      pourChaqueArticle(*sous, dessous, f);
    } else if (const auto* article = dynamic_cast<const Article*>(element.get())) {
      f(dessous, *article);
    }
  }
}

// The records of the document changes in wiki.db (store/README.md), noted under the
// exclusive server lock once the change is made, for a node that is still in the tree:
// creation (with the article's text), text, rights, rename (the path before), removal,
// move (the path before).
void noterCreation(Wiki& wiki, const CategorieComposite& noeud, const std::string& auteur)
    REQUIRES(wiki.verrouServeur());
void noterTexte(Wiki& wiki, const Article& article, const std::string& auteur)
    REQUIRES(wiki.verrouServeur());
void noterDroits(Wiki& wiki, const CategorieComposite& noeud, const std::string& auteur)
    REQUIRES(wiki.verrouServeur());
void noterRenommage(Wiki& wiki, const CategorieComposite& noeud, std::string ancienChemin,
                    const std::string& auteur) REQUIRES(wiki.verrouServeur());
// `contenu`: what the node was (store::encoderArbre), for the trash.
void noterDeplacement(Wiki& wiki, const CategorieComposite& noeud, std::string ancienChemin,
                      const std::string& auteur) REQUIRES(wiki.verrouServeur());
void noterSuppression(Wiki& wiki, const CategorieComposite& noeud, std::string chemin,
                      std::string contenu, const std::string& auteur)
    REQUIRES(wiki.verrouServeur());

// The longest node path a new or renamed node may give itself or a node below it.
inline constexpr std::size_t kLongueurMaxChemin = 4000;
// Reads of an uploaded text.
inline constexpr std::size_t kTailleLectureTexte = 1000;

// "chemin/nom": the path of the element `nom` of the category at `chemin`.
std::string joindre(const std::string& chemin, const std::string& nom);

// True when `nom` may name a node at all: one path component of at most 255 bytes that
// fits on a line and is not the root category's name `nomRoot`. The leading "." is
// checked by each command, in its own place.
bool estNomDeNoeud(const std::string& nom, const std::string& nomRoot);

// The length of the longest relative path ("/a/b", or "/a/.a" for the rights file of a
// category a) below `noeud`, 0 for an article or an empty category. Requires the server
// lock (the tree's is not visible here).
std::size_t longueurSousArbre(const CategorieComposite& noeud);

// The relative path of a category's own rights file below its directory: "/." + name.
std::size_t longueurFichierDroits(const std::string& nom);

// True when an element `nom` in the category at `cheminParent`, with `sousArbre` bytes of
// relative path below it, would have a path longer than kLongueurMaxChemin.
bool cheminTropLong(const std::string& cheminParent, const std::string& nom, std::size_t sousArbre);

// True when `noeud` is still reachable from the root: each ancestor holds the node on the
// way among its elements. A removed node keeps its parent link, so the link alone does
// not tell. Requires the server lock.
bool estDansArbre(const CategorieComposite& noeud, const HierarchieDoc& hierarchie);

// True when an element of `categorie` other than `sauf` bears `nom`. Requires the lock.
bool autreElementNomme(const Categorie& categorie, const std::string& nom,
                       const CategorieComposite* sauf);

// Removes `noeud` from `conteneur` when it is one of its elements: first its banned-texts
// entry and those below it leave the list, then it leaves the tree and the disk. Returns
// the reply of rmCat and rmArt: the node's name and " est bien supprimé", or the request's
// name (champs[1]), " non trouvé dans ", its path (champs[0]) and " et ses
// sous-catégories.". The removal is recorded for `auteur`. Requires the exclusive server
// lock.
std::string supprimerElement(Wiki& wiki, Categorie& conteneur, CategorieComposite& noeud,
                             const std::vector<std::string>& champs, const std::string& auteur)
    REQUIRES(wiki.verrouServeur());

// What the resolution of a request gives a change under a node's edit lock: the node
// whose edit lock the change needs, or the refusal to reply.
struct Cible {
  template <class Noeud>
  Cible(std::shared_ptr<Noeud> n) : noeud(std::move(n)) {}
  Cible(Verdict refus) : verdict(std::move(refus)) {}

  std::shared_ptr<CategorieComposite> noeud;
  Verdict verdict = Verdict::admis();
};

// Calls a step written `[&]() REQUIRES(wiki.verrouServeur())` from the helpers below,
// which hold that lock: the analysis cannot tell the handler's `wiki` (or `this`) from the
// helper's, so this one call is not checked.
template <class Etape>
decltype(auto) etapeSousVerrou(Etape& etape) NO_THREAD_SAFETY_ANALYSIS {
  return etape();
}

// The steps after a wait for `noeud`'s edit lock, which the caller now holds, in one
// exclusive section: what another connection may have changed meanwhile is checked
// again (the node still in the tree, unless `horsArbre` is null, else that reply; then
// `verifier()`), then `changer()` runs when both pass. Both are written
// `[&]() REQUIRES(wiki.verrouServeur())`.
template <class Verifier, class Changer>
Verdict changerApresAttente(Wiki& wiki, const CategorieComposite& noeud,
                            std::optional<std::string_view> horsArbre, Verifier&& verifier,
                            Changer&& changer) EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnExclusif);
  if (horsArbre && !estDansArbre(noeud, *wiki.getHierarchieDoc())) {
    return Verdict::refus(*horsArbre);
  }
  Verdict verdict = etapeSousVerrou(verifier);
  if (verdict.estAdmis()) etapeSousVerrou(changer);
  return verdict;
}

// A change that needs a node's edit lock, in one batch with other connections' changes
// (Wiki::changerEnLot) when nobody holds that lock. `resoudre()` resolves the request and
// gives the node (or the refusal); `verifier()` checks what another connection may undo;
// `changer()` changes and returns the reply. All three run under the exclusive server
// lock and are written `[&]() REQUIRES(wiki.verrouServeur())`. When the edit lock is not
// free at once, the batch lets it go, the edit lock is waited for with no server lock
// held, and changerApresAttente checks again before it changes. Returns the reply;
// every edit lock is released by then.
template <class Resoudre, class Verifier, class Changer>
std::string changerSousVerrouDeNoeud(Wiki& wiki, std::optional<std::string_view> horsArbre,
                                     Resoudre&& resoudre, Verifier&& verifier, Changer&& changer)
    EXCLUDES(wiki.verrouServeur()) {
  std::optional<std::string> reponse;
  std::shared_ptr<CategorieComposite> noeud;
  wiki.changerEnLot([&]() REQUIRES(wiki.verrouServeur()) {
    Cible cible = etapeSousVerrou(resoudre);
    const Verdict verdict =
        cible.noeud == nullptr ? std::move(cible.verdict) : etapeSousVerrou(verifier);
    if (!verdict.estAdmis()) {
      reponse = verdict.reponse();
      return;
    }
    noeud = std::move(cible.noeud);
    VerrouEdition edition = VerrouEdition::essayer(noeud);
    if (edition.tenu()) reponse = etapeSousVerrou(changer);
  });
  // The reply goes after the batch or the section: a change whose commit failed answers
  // the failure text instead.
  const auto confirmee = [&reponse] {
    return Wiki::dernierChangementConfirme() ? *std::move(reponse)
                                             : std::string(phrases::kEchecEcriture);
  };
  if (reponse) return confirmee();
  const VerrouEdition edition(wiki, noeud);
  const Verdict verdict = changerApresAttente(
      wiki, *noeud, horsArbre, verifier,
      [&]() REQUIRES(wiki.verrouServeur()) { reponse = etapeSousVerrou(changer); });
  return verdict.estAdmis() ? confirmee() : verdict.reponse();
}

// The replies of a rights change, in the order of its checks.
struct TextesDroits {
  std::string_view introuvable;
  std::string_view mauvaiseSorte;
  std::string_view pasProprietaire;
  std::string_view modifie;
};

// mdCatD (`categorie`) and mdArtD: at least 11 fields; the node of the right kind; its
// owner alone (by name); then the nine flags replaced under the node's edit lock (the
// wait for it holds no server lock). A flag is set by "1", and for an article by "t" too.
void modifierDroits(Wiki& wiki, int slot, const Wiki::Champs& champs, bool categorie,
                    const TextesDroits& textes);

// A query of wiki.db (the history, the trash) on one of its read connections; a database
// that cannot be read is reported on the console and `lecture` gets a null connection
// (the history then takes an article's present text as its revision 1). Never called
// with the server lock held.
void signalerHistoriqueIllisible(const std::exception& erreur);
template <class Lecture>
auto lireHistorique(Wiki& wiki, Lecture&& lecture) EXCLUDES(wiki.verrouServeur()) {
  try {
    const store::Journal::Lecture connexion = wiki.journal().lecture();
    return lecture(connexion.db());
  } catch (const std::runtime_error& e) {
    signalerHistoriqueIllisible(e);
    return lecture(nullptr);
  }
}

// Result of a read from the client in an exchange, when no byte arrived.
inline constexpr ssize_t kLectureFermee = 0;
inline constexpr ssize_t kLectureEchouee = -1;
inline constexpr ssize_t kLectureExpiree = -2;

// One read of at most `taille` bytes from the slot's client, waiting at most the server's
// inactivity delay: the number of bytes read, kLectureFermee when the peer closed,
// kLectureEchouee (errno set) or kLectureExpiree. Never called with the server lock held.
ssize_t lireClient(Wiki& wiki, int slot, char* tampon, std::size_t taille)
    EXCLUDES(wiki.verrouServeur());

// The reading exchange of cat and of the history commands: the length of `texte`, the
// client's acknowledgement (one message, not examined; a failed read is reported under
// `libelle`), then the text. A client silent for the inactivity delay gets no text: the
// console says so and the connection ends after this request, so that its late
// acknowledgement is never read as a request. Never called with the server lock held.
void envoyerTexteLu(Wiki& wiki, int slot, const std::string& texte, const char* libelle);

// cat's refusal for `noeud` (null: absent) read by `utilisateur`, in the order of its
// checks, or an empty view when he may read it as an article.
std::string_view refusDeLecture(const Wiki& wiki, const CategorieComposite* noeud,
                                const Utilisateur* utilisateur)
    REQUIRES_SHARED(wiki.verrouServeur());

// One flag per node path: the node is an article that `utilisateur` may read, in a
// category he may read (what chercher and liens show). Takes the shared server lock once.
std::vector<bool> articlesLisibles(Wiki& wiki, const std::vector<std::string>& chemins,
                                   const Utilisateur* utilisateur) EXCLUDES(wiki.verrouServeur());

// How a text upload ended.
enum class Televersement {
  kComplet,     // `texte` holds the text
  kInterrompu,  // a read failed (reported), the connection closed, or the length is too large
  kExpire,      // the client was silent for the inactivity delay (finirEchangeExpire)
};

// The text upload of the article commands: an announced length (decimal, read as atoi
// reads it; a negative one counts as 0), then reads of up to 1000 bytes until the text
// is as long. A failed read is reported under `libelle`.
Televersement televerserTexte(Wiki& wiki, int slot, const char* libelle, std::string& texte)
    EXCLUDES(wiki.verrouServeur());

// Ends an exchange that the inactivity delay cut: the console line, `reponse` when not
// empty, then the end of the connection after this request (Wiki::fermerApresRequete).
void finirEchangeExpire(Wiki& wiki, int slot, std::string_view reponse);

}  // namespace outilsdoc

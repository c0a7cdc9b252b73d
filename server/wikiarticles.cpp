// Article commands: mkArt, mdArt, rmArt, mdArtD. Checks run under the shared server
// lock; edit locks are taken, and the client is waited for, with no server lock held;
// changes are made under the exclusive server lock after checking again what another
// connection may have changed meanwhile. Every edit lock is released before the reply.
#include <memory>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/noms.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/textes.h"
#include "server/verdict.h"
#include "server/verrouedition.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

namespace {

using phrases::kDansUnFichier;
constexpr std::string_view kNomDuConteneur =
    "Vous ne pouvez pas appeler votre article du même nom que la catégorie qui le contient.";
using phrases::kBienEnregistre;
using phrases::kBienModifie;
using phrases::kDroitCreerArticle;
using reponsesdoc::kDroitModifier;
using reponsesdoc::kEnCoursDeModification;
using reponsesdoc::kMdArtSurCategorie;
using reponsesdoc::kNonTrouve;
constexpr std::string_view kModificationParAutre =
    " est actuellement en cours de modification par un autre utilisateur.";
constexpr std::string_view kArticleNonTrouvee = "Article non trouvée !";
constexpr std::string_view kMdArtDSurCategorie =
    "Pour changer les droits d'une catégorie entrez la commande mdCatD.";
constexpr std::string_view kProprietaireArticle =
    "Il faut être le propriétaire de l'article pour modifier ses droits.";
using phrases::kArticleModifie;
constexpr const char* kLibelleRecvMkArt = "recv dans mkArt";
constexpr const char* kLibelleRecvMdArt = "recv dans mdArt";
// The text of an article whose upload has not ended yet.
constexpr const char* kTexteInitial = " ";

// Returns its own string, so the name stays usable after the caller lets go of the server lock.
std::string nomRoot(Wiki& wiki) REQUIRES_SHARED(wiki.verrouServeur()) {
  return wiki.getHierarchieDoc()->getCategorieRoot()->getNom();
}

// Stores an uploaded text (nothing when `texte` is null) and records it: a new article's
// creation with its first text (`creation`), or the text of an edit.
void stockerTexte(Wiki& wiki, Article& article, std::string* texte, bool creation,
                  const std::string& auteur) EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnExclusif);
  if (texte != nullptr) article.setContenue(std::move(*texte));
  if (creation) {
    article.setEnCreation(false);
    outilsdoc::noterCreation(wiki, article, auteur);
  } else if (texte != nullptr) {
    outilsdoc::noterTexte(wiki, article, auteur);
  }
}

}  // namespace

// --- mkArt -------------------------------------------------------------------------

namespace {

// The checks of mkArt that depend on the container, in their order.
Verdict verifierCreationArticle(Wiki& wiki, const Categorie& conteneur, const std::string& nom,
                                const Utilisateur* utilisateur)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  // Tested before the root name, so a name equal to a container that is itself the root gets this
  // more precise reply.
  if (nom == conteneur.getNom()) return Verdict::refus(kNomDuConteneur);
  // An article has nothing below it, hence the 0. A container path of 20 characters and a name of
  // 5 make 20 + 1 + 5 = 26, which is compared with the limit.
  if (nom == nomRoot(wiki) || outilsdoc::cheminTropLong(conteneur.absoluteAdresse(), nom, 0)) {
    return Verdict::refus(reponsesdoc::kNomInvalide);
  }
  if (conteneur.premierElement(nom) != nullptr) return Verdict::refus(reponsesdoc::kArticleExiste);
  // The right is tested last: a bad or taken name is reported even to a user who may not write
  // here.
  if (!wiki.aLeDroit(Wiki::Droit::kEcriture, &conteneur, utilisateur)) {
    return Verdict::refus(std::string(kDroitCreerArticle) + conteneur.getNom() + ".");
  }
  return Verdict::admis();
}

// Takes back an article whose upload never came: it leaves its container (where it still
// stands) with nothing recorded, as if the creation had not been asked for.
void retirerArticleEnCreation(Wiki& wiki, const std::shared_ptr<Categorie>& conteneur,
                              Article& article) EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnExclusif);
  if (!outilsdoc::estDansArbre(article, *wiki.getHierarchieDoc())) return;
  wiki.getHierarchieDoc()->retirerEntreesBannis(article.absoluteAdresse());
  conteneur->removeElement(&article);
}

// mkArt up to the checks: the container, or the refusal.
outilsdoc::Cible conteneurDeCreation(Wiki& wiki, int slot, const std::vector<std::string>& champs)
    EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnPartage);
  const std::string& nom = champs[1];
  if (nom.starts_with(".")) return Verdict::refus(reponsesdoc::kPremiereLettrePoint);
  if (!estNomVisible(nom)) return Verdict::refus(textes::kNomInvisible);
  if (!estComposantDeChemin(nom) || !tientSurUneLigne(nom)) {
    return Verdict::refus(reponsesdoc::kNomInvalide);
  }
  const auto noeud = wiki.extractionChemin(champs[0]);
  if (noeud == nullptr) return Verdict::refus(reponsesdoc::kCategorieIntrouvable);
  if (!noeud->estCategorie()) return Verdict::refus(kDansUnFichier);
  Verdict verdict = verifierCreationArticle(wiki, dynamic_cast<Categorie&>(*noeud), nom,
                                            wiki.getUtilisateur(slot));
  if (!verdict.estAdmis()) return verdict;
  return noeud;
}

}  // namespace

void Wiki::mkArt(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  const outilsdoc::Cible cible = conteneurDeCreation(*this, slot, champs);
  if (cible.noeud == nullptr) {
    Envoyer(slot, cible.verdict.reponse());
    return;
  }
  const auto conteneur = std::dynamic_pointer_cast<Categorie>(cible.noeud);
  std::shared_ptr<Article> article;
  Verdict verdict = Verdict::admis();
  {
    const VerrouEdition edition(*this, conteneur);
    verdict = outilsdoc::changerApresAttente(
        *this, *conteneur, reponsesdoc::kCategorieIntrouvable,
        [&]() REQUIRES(verrou_) {
          return verifierCreationArticle(*this, *conteneur, nom, getUtilisateur(slot));
        },
        [&]() REQUIRES(verrou_) {
          article = getHierarchieDoc()->ajouterArticle(nom, conteneur.get(), kTexteInitial,
                                                       getUtilisateur(slot));
          article->setEnCreation(true);
        });
  }
  if (article == nullptr) {
    Envoyer(slot, verdict.estAdmis() ? std::string() : verdict.reponse());
    return;
  }
  // Never waited for with the server lock held (a node lock is always taken before it).
  VerrouEdition edition(*this, article);
  Envoyer(slot, reponsesdoc::kInvitationTexte);
  // The article is recorded once, with the text it keeps: the upload's, or the initial
  // one when the connection ended or failed (the reply is the same). A client that fell
  // silent is told that nothing was created, and the article leaves the tree unrecorded.
  std::string texte;
  const auto fin = outilsdoc::televerserTexte(*this, slot, kLibelleRecvMkArt, texte);
  if (fin == outilsdoc::Televersement::kExpire) {
    retirerArticleEnCreation(*this, conteneur, *article);
    edition.liberer();
    outilsdoc::finirEchangeExpire(*this, slot, reponsesdoc::kArticleNonCree);
    return;
  }
  stockerTexte(*this, *article, fin == outilsdoc::Televersement::kComplet ? &texte : nullptr, true,
               getUtilisateur(slot)->getNom());
  edition.liberer();
  Envoyer(slot, dernierChangementConfirme() ? nom + std::string(kBienEnregistre)
                                            : std::string(textes::kEchecEcriture));
}

// --- mdArt -------------------------------------------------------------------------

namespace {

// The checks of mdArt after resolution, in their order (the edit lock aside).
Verdict verifierModificationArticle(Wiki& wiki, const Article& article, const std::string& nouveau,
                                    const Utilisateur* utilisateur)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  if (!wiki.aLeDroit(Wiki::Droit::kEcriture, &article, utilisateur)) {
    return Verdict::refus(std::string(kDroitModifier) + nouveau + ".");
  }
  // The text edit keeps the name, even a stored one that the rule refuses.
  if (nouveau != article.getNom() && !estNomVisible(nouveau)) {
    return Verdict::refus(textes::kNomInvisible);
  }
  const Categorie* parent = article.getParent();
  if (nouveau.starts_with(".") || !outilsdoc::estNomDeNoeud(nouveau, nomRoot(wiki)) ||
      parent == nullptr || outilsdoc::cheminTropLong(parent->absoluteAdresse(), nouveau, 0)) {
    return Verdict::refus(reponsesdoc::kNomInvalide);
  }
  if (outilsdoc::autreElementNomme(*parent, nouveau, &article)) {
    return Verdict::refus(reponsesdoc::kArticleExiste);
  }
  return Verdict::admis();
}

// mdArt up to the lock: the article, or the refusal.
outilsdoc::Cible articleAModifier(Wiki& wiki, int slot, const std::vector<std::string>& champs,
                                  bool force) EXCLUDES(wiki.verrouServeur()) {
  Section section(wiki, kEnPartage);
  const auto noeud = wiki.extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
  if (noeud == nullptr) return Verdict::refus(champs[1] + std::string(kNonTrouve));
  if (noeud->estCategorie()) return Verdict::refus(kMdArtSurCategorie);
  auto article = std::dynamic_pointer_cast<Article>(noeud);
  Verdict verdict =
      verifierModificationArticle(wiki, *article, champs[2], wiki.getUtilisateur(slot));
  if (!verdict.estAdmis()) return verdict;
  if (!force && article->estLock()) {
    return Verdict::refus(champs[2] + std::string(kEnCoursDeModification));
  }
  return article;
}

// The rename, once the edit lock is held, after checking again; the present text in
// `texte`.
Verdict renommerArticle(Wiki& wiki, int slot, Article& article,
                        const std::vector<std::string>& champs, std::string& texte)
    EXCLUDES(wiki.verrouServeur()) {
  return outilsdoc::changerApresAttente(
      wiki, article, champs[1] + std::string(kNonTrouve),
      [&]() REQUIRES(wiki.verrouServeur()) {
        return verifierModificationArticle(wiki, article, champs[2], wiki.getUtilisateur(slot));
      },
      [&]() REQUIRES(wiki.verrouServeur()) {
        if (article.getNom() != champs[2]) {
          std::string ancien = article.absoluteAdresse();
          wiki.getHierarchieDoc()->renommerElement(&article, champs[2]);
          if (article.getNom() == champs[2]) {
            outilsdoc::noterRenommage(wiki, article, std::move(ancien),
                                      wiki.getUtilisateur(slot)->getNom());
          }
        }
        // One who may write but not read edits from an empty text: his upload replaces
        // the article's, which he is never shown.
        if (wiki.aLeDroit(Wiki::Droit::kLecture, &article, wiki.getUtilisateur(slot))) {
          texte = article.cat();
        }
      });
}

// The text edit of mdArt: the present length, the acknowledgement, the present text, then
// the upload. False when the client fell silent for the inactivity delay: nothing is
// stored, and the caller tells the client so.
bool editerTexte(Wiki& wiki, int slot, Article& article, const std::string& present)
    EXCLUDES(wiki.verrouServeur()) {
  wiki.Envoyer(slot, std::to_string(present.size()));
  char accuse[Wiki::kTailleRequete];
  const ssize_t lus = outilsdoc::lireClient(wiki, slot, accuse, sizeof accuse);
  if (lus == outilsdoc::kLectureExpiree) return false;
  if (lus == outilsdoc::kLectureEchouee) console::erreurSysteme(kLibelleRecvMdArt);
  wiki.Envoyer(slot, present);
  std::string texte;
  const auto fin = outilsdoc::televerserTexte(wiki, slot, kLibelleRecvMdArt, texte);
  if (fin == outilsdoc::Televersement::kComplet) {
    stockerTexte(wiki, article, &texte, false, wiki.getUtilisateur(slot)->getNom());
  }
  return fin != outilsdoc::Televersement::kExpire;
}

}  // namespace

void Wiki::mdArt(int slot, const Champs& champs) {
  if (champs.size() < 3) {
    Envoyer(slot, textes::kArgumentsInsuffisants);
    return;
  }
  const bool force = champs.size() == 4 && champs[3] == "-a";
  const outilsdoc::Cible cible = articleAModifier(*this, slot, champs, force);
  if (cible.noeud == nullptr) {
    Envoyer(slot, cible.verdict.reponse());
    return;
  }
  const auto article = std::dynamic_pointer_cast<Article>(cible.noeud);
  VerrouEdition edition(*this, article);
  std::string present;
  const Verdict verdict = renommerArticle(*this, slot, *article, champs, present);
  // The rename's commit, then the text's: both must hold for the acknowledgement.
  bool confirme = dernierChangementConfirme();
  bool aTemps = true;
  if (verdict.estAdmis()) {
    Envoyer(slot, reponsesdoc::kInvitationTexte);
    if (champs[1] == champs[2]) aTemps = editerTexte(*this, slot, *article, present);
    confirme = confirme && dernierChangementConfirme();
  }
  edition.liberer();
  if (!aTemps) {
    outilsdoc::finirEchangeExpire(*this, slot, reponsesdoc::kTexteNonEnregistre);
    return;
  }
  if (!verdict.estAdmis()) {
    Envoyer(slot, verdict.reponse());
  } else {
    Envoyer(slot,
            confirme ? champs[2] + std::string(kBienModifie) : std::string(textes::kEchecEcriture));
  }
}

// --- rmArt -------------------------------------------------------------------------

void Wiki::rmArt(int slot, const Champs& champs) {
  if (champs.size() < 2) {
    Envoyer(slot, textes::kArgumentsInsuffisants);
    return;
  }
  const bool force = champs.size() > 2 && champs[2] == "-a";
  const std::string introuvable = champs[1] + std::string(reponsesdoc::kNExistePas);
  const std::string interdit = std::string(reponsesdoc::kDroitSupprimer) + champs[1] + ".";
  std::shared_ptr<Categorie> conteneur;
  std::shared_ptr<CategorieComposite> noeud;
  const auto droit = [&]() REQUIRES(verrou_) {
    return aLeDroit(Droit::kSuppression, noeud.get(), getUtilisateur(slot))
               ? Verdict::admis()
               : Verdict::refus(interdit);
  };
  Envoyer(slot, outilsdoc::changerSousVerrouDeNoeud(
                    *this, introuvable,
                    [&]() REQUIRES(verrou_) -> outilsdoc::Cible {
                      const auto contenant = extractionChemin(champs[0]);
                      noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
                      if (contenant == nullptr || noeud == nullptr || !contenant->estCategorie()) {
                        return Verdict::refus(introuvable);
                      }
                      // The right comes before the edit mark, as the reply order wants.
                      if (Verdict verdict = droit(); !verdict.estAdmis()) return verdict;
                      if (!force && contenant->estLock()) {
                        return Verdict::refus(champs[1] + std::string(kModificationParAutre));
                      }
                      conteneur = std::dynamic_pointer_cast<Categorie>(contenant);
                      return conteneur;
                    },
                    droit,
                    [&]() REQUIRES(verrou_) {
                      return outilsdoc::supprimerElement(*this, *conteneur, *noeud, champs,
                                                         getUtilisateur(slot)->getNom());
                    }));
}

// --- mdArtD ------------------------------------------------------------------------

void Wiki::mdArtD(int slot, const Champs& champs) {
  static constexpr outilsdoc::TextesDroits kTextes{kArticleNonTrouvee, kMdArtDSurCategorie,
                                                   kProprietaireArticle, kArticleModifie};
  outilsdoc::modifierDroits(*this, slot, champs, false, kTextes);
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(11, w.mkArt(s, c));
COMMANDE_PAR_ETAPES(12, w.mdArt(s, c));
COMMANDE_EN_LOT(13, w.rmArt(s, c));
COMMANDE_EN_LOT(14, w.mdArtD(s, c));

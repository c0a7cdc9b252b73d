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
#include "server/textes.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

namespace {

using outilsdoc::estDansArbre;

constexpr std::string_view kDansUnFichier = "Vous vous trouvez dans un fichier :~)??";
constexpr std::string_view kNomDuConteneur =
    "Vous ne pouvez pas appeler votre article du même nom que la catégorie qui le contient.";
constexpr std::string_view kDroitCreerArticle =
    "Vous n'avez pas le droit de créer un article dans la catégorie ";
constexpr std::string_view kBienEnregistre = " bien enregistré.";
using reponsesdoc::kDroitModifier;
using reponsesdoc::kEnCoursDeModification;
using reponsesdoc::kMdArtSurCategorie;
using reponsesdoc::kNonTrouve;
constexpr std::string_view kBienModifie = " bien modifié.";
constexpr std::string_view kModificationParAutre =
    " est actuellement en cours de modification par un autre utilisateur.";
constexpr std::string_view kArticleNonTrouvee = "Article non trouvée !";
constexpr std::string_view kMdArtDSurCategorie =
    "Pour changer les droits d'une catégorie entrez la commande mdCatD.";
constexpr std::string_view kProprietaireArticle =
    "Il faut être le propriétaire de l'article pour modifier ses droits.";
constexpr std::string_view kArticleModifie = "Article modifiée.";
constexpr const char* kLibelleRecvMkArt = "recv dans mkArt";
constexpr const char* kLibelleRecvMdArt = "recv dans mdArt";
// The text of an article whose upload has not ended yet.
constexpr const char* kTexteInitial = " ";

std::string nomRoot(Wiki& wiki) { return wiki.getHierarchieDoc()->getCategorieRoot()->getNom(); }

// Stores an uploaded text. Requires no server lock (takes it).
void stockerTexte(Wiki& wiki, Article& article, std::string texte) {
  Wiki::Section section(wiki, Wiki::ModeVerrou::kExclusif);
  article.setContenue(std::move(texte));
}

}  // namespace

// --- mkArt -------------------------------------------------------------------------

namespace {

// The checks of mkArt that depend on the container, in their order; "" when all pass.
// Requires the server lock.
std::string verifierCreationArticle(Wiki& wiki, const Categorie& conteneur, const std::string& nom,
                                    const Utilisateur* utilisateur) {
  if (nom == conteneur.getNom()) return std::string(kNomDuConteneur);
  if (nom == nomRoot(wiki) || outilsdoc::cheminTropLong(conteneur.absoluteAdresse(), nom, 0)) {
    return std::string(reponsesdoc::kNomInvalide);
  }
  if (conteneur.premierElement(nom) != nullptr) return std::string(reponsesdoc::kArticleExiste);
  if (!wiki.aLeDroit("ecriture", &conteneur, utilisateur)) {
    return std::string(kDroitCreerArticle) + conteneur.getNom() + ".";
  }
  return "";
}

// mkArt up to the checks: the container, or null with the refusal in `reponse`.
std::shared_ptr<Categorie> conteneurDeCreation(Wiki& wiki, int slot,
                                               const std::vector<std::string>& champs,
                                               std::string& reponse) {
  Wiki::Section section(wiki, Wiki::ModeVerrou::kPartage);
  const std::string& nom = champs[1];
  if (nom.starts_with(".")) {
    reponse = reponsesdoc::kPremiereLettrePoint;
    return nullptr;
  }
  if (!estComposantDeChemin(nom) || !tientSurUneLigne(nom)) {
    reponse = reponsesdoc::kNomInvalide;
    return nullptr;
  }
  const auto noeud = wiki.extractionChemin(champs[0]);
  if (noeud == nullptr) {
    reponse = reponsesdoc::kCategorieIntrouvable;
  } else if (!noeud->estCategorie()) {
    reponse = kDansUnFichier;
  } else {
    reponse = verifierCreationArticle(wiki, dynamic_cast<Categorie&>(*noeud), nom,
                                      wiki.getUtilisateur(slot));
  }
  return reponse.empty() ? std::dynamic_pointer_cast<Categorie>(noeud) : nullptr;
}

}  // namespace

void Wiki::mkArt(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  const std::string& nom = champs[1];
  std::string reponse;
  const std::shared_ptr<Categorie> conteneur = conteneurDeCreation(*this, slot, champs, reponse);
  if (conteneur == nullptr) {
    Envoyer(slot, reponse);
    return;
  }
  conteneur->lock();
  std::shared_ptr<Article> article;
  {
    Section section(*this, ModeVerrou::kExclusif);
    if (!estDansArbre(*conteneur, *getHierarchieDoc())) {
      reponse = reponsesdoc::kCategorieIntrouvable;
    } else {
      reponse = verifierCreationArticle(*this, *conteneur, nom, getUtilisateur(slot));
    }
    if (reponse.empty()) {
      article = getHierarchieDoc()->ajouterArticle(nom, conteneur.get(), kTexteInitial,
                                                   getUtilisateur(slot));
    }
  }
  conteneur->unlock();
  if (article == nullptr) {
    Envoyer(slot, reponse);
    return;
  }
  // Never waited for with the server lock held (a node lock is always taken before it).
  article->lock();
  Envoyer(slot, reponsesdoc::kInvitationTexte);
  std::string texte;
  if (outilsdoc::televerserTexte(*this, slot, kLibelleRecvMkArt, texte)) {
    stockerTexte(*this, *article, std::move(texte));
  }
  article->unlock();
  Envoyer(slot, nom + std::string(kBienEnregistre));
}

// --- mdArt -------------------------------------------------------------------------

namespace {

// The checks of mdArt after resolution, in their order (the edit lock aside); "" when
// all pass. Requires the server lock.
std::string verifierModificationArticle(Wiki& wiki, const Article& article,
                                        const std::string& nouveau,
                                        const Utilisateur* utilisateur) {
  if (!wiki.aLeDroit("ecriture", &article, utilisateur)) {
    return std::string(kDroitModifier) + nouveau + ".";
  }
  const Categorie* parent = article.getParent();
  if (nouveau.starts_with(".") || !outilsdoc::estNomDeNoeud(nouveau, nomRoot(wiki)) ||
      parent == nullptr || outilsdoc::cheminTropLong(parent->absoluteAdresse(), nouveau, 0)) {
    return std::string(reponsesdoc::kNomInvalide);
  }
  if (outilsdoc::autreElementNomme(*parent, nouveau, &article)) {
    return std::string(reponsesdoc::kArticleExiste);
  }
  return "";
}

// mdArt up to the lock: the article, or null with the refusal in `reponse`.
std::shared_ptr<Article> articleAModifier(Wiki& wiki, int slot,
                                          const std::vector<std::string>& champs, bool force,
                                          std::string& reponse) {
  Wiki::Section section(wiki, Wiki::ModeVerrou::kPartage);
  const auto noeud = wiki.extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
  if (noeud == nullptr) {
    reponse = champs[1] + std::string(kNonTrouve);
    return nullptr;
  }
  if (noeud->estCategorie()) {
    reponse = kMdArtSurCategorie;
    return nullptr;
  }
  auto article = std::dynamic_pointer_cast<Article>(noeud);
  reponse = verifierModificationArticle(wiki, *article, champs[2], wiki.getUtilisateur(slot));
  if (reponse.empty() && !force && article->estLock()) {
    reponse = champs[2] + std::string(kEnCoursDeModification);
  }
  return reponse.empty() ? article : nullptr;
}

// The rename, once the edit lock is held, after checking again; the present text in
// `texte`. "" when done, else the refusal. Requires no server lock (takes it).
std::string renommerArticle(Wiki& wiki, int slot, Article& article,
                            const std::vector<std::string>& champs, std::string& texte) {
  Wiki::Section section(wiki, Wiki::ModeVerrou::kExclusif);
  if (!estDansArbre(article, *wiki.getHierarchieDoc())) return champs[1] + std::string(kNonTrouve);
  std::string refus =
      verifierModificationArticle(wiki, article, champs[2], wiki.getUtilisateur(slot));
  if (!refus.empty()) return refus;
  if (article.getNom() != champs[2]) wiki.getHierarchieDoc()->renommerElement(&article, champs[2]);
  texte = article.cat();
  return "";
}

// The text edit of mdArt: the present length, the acknowledgement, the present text, then
// the upload. Requires no server lock.
void editerTexte(Wiki& wiki, int slot, Article& article, const std::string& present) {
  wiki.Envoyer(slot, std::to_string(present.size()));
  char accuse[Wiki::kTailleRequete];
  const ssize_t lus = outilsdoc::lireClient(wiki, slot, accuse, sizeof accuse);
  if (lus == outilsdoc::kLectureExpiree) {
    console::ligne(reponsesdoc::kDelaiDepasse);
    return;
  }
  if (lus == outilsdoc::kLectureEchouee) console::erreurSysteme(kLibelleRecvMdArt);
  wiki.Envoyer(slot, present);
  std::string texte;
  if (outilsdoc::televerserTexte(wiki, slot, kLibelleRecvMdArt, texte)) {
    stockerTexte(wiki, article, std::move(texte));
  }
}

}  // namespace

void Wiki::mdArt(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  if (champs.size() < 3) {
    Envoyer(slot, textes::kArgumentsInsuffisants);
    return;
  }
  const bool force = champs.size() == 4 && champs[3] == "-a";
  std::string reponse;
  const auto article = articleAModifier(*this, slot, champs, force, reponse);
  if (article == nullptr) {
    Envoyer(slot, reponse);
    return;
  }
  article->lock();
  std::string present;
  reponse = renommerArticle(*this, slot, *article, champs, present);
  if (reponse.empty()) {
    Envoyer(slot, reponsesdoc::kInvitationTexte);
    if (champs[1] == champs[2]) editerTexte(*this, slot, *article, present);
    reponse = champs[2] + std::string(kBienModifie);
  }
  article->unlock();
  Envoyer(slot, reponse);
}

// --- rmArt -------------------------------------------------------------------------

void Wiki::rmArt(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  if (champs.size() < 2) {
    Envoyer(slot, textes::kArgumentsInsuffisants);
    return;
  }
  const bool force = champs.size() > 2 && champs[2] == "-a";
  const std::string introuvable = champs[1] + std::string(reponsesdoc::kNExistePas);
  const std::string interdit = std::string(reponsesdoc::kDroitSupprimer) + champs[1] + ".";
  std::string reponse;
  std::shared_ptr<Categorie> conteneur;
  std::shared_ptr<CategorieComposite> noeud;
  outilsdoc::changerSousVerrouDeNoeud(
      *this,
      [&]() -> std::shared_ptr<CategorieComposite> {
        const auto contenant = extractionChemin(champs[0]);
        noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
        if (contenant == nullptr || noeud == nullptr || !contenant->estCategorie()) {
          reponse = introuvable;
        } else if (!aLeDroit("suppression", noeud.get(), getUtilisateur(slot))) {
          reponse = interdit;
        } else if (!force && contenant->estLock()) {
          reponse = champs[1] + std::string(kModificationParAutre);
        } else {
          conteneur = std::dynamic_pointer_cast<Categorie>(contenant);
        }
        return conteneur;
      },
      [&](bool revoir) {
        if (revoir && !estDansArbre(*conteneur, *getHierarchieDoc())) {
          reponse = introuvable;
        } else if (revoir && !aLeDroit("suppression", noeud.get(), getUtilisateur(slot))) {
          reponse = interdit;
        } else {
          reponse = outilsdoc::supprimerElement(*getHierarchieDoc(), *conteneur, *noeud, champs);
        }
      });
  Envoyer(slot, reponse);
}

// --- mdArtD ------------------------------------------------------------------------

void Wiki::mdArtD(int slot, const char* requete) {
  static constexpr outilsdoc::TextesDroits kTextes{kArticleNonTrouvee, kMdArtDSurCategorie,
                                                   kProprietaireArticle, kArticleModifie};
  outilsdoc::modifierDroits(*this, slot, requete, false, kTextes);
}

// Category commands: mkCat, mdCat, mdCatD, rmCat. Each checks under the shared server
// lock, takes the node's edit lock with no server lock held, then checks again and
// changes under the exclusive server lock; the reply goes once every lock is released.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "categorie.h"
#include "hierarchiedoc.h"
#include "textes.h"
#include "utilisateur.h"
#include "wiki.h"
#include "wikidocuments.h"

namespace {

using outilsdoc::estDansArbre;

constexpr std::string_view kMkCatDansArticle = "Pour créer une catégorie tapez la commande mkCat.";
constexpr std::string_view kDroitCreerCategorie =
    "Vous n'avez pas le droit de créer une catégorie dans la catégorie : ";
constexpr std::string_view kCategorieCreee = "Catégorie créée.";
constexpr std::string_view kMdCatSurArticle =
    "Pour modifier un article veuillez entrer la commande mdArt.";
constexpr std::string_view kDroitModifierCategorie =
    "Vous n'avez pas le droit de modifier cette catégorie.";
constexpr std::string_view kCategorieNonTrouvee = "Catégorie non trouvée !";
constexpr std::string_view kMdCatDSurArticle =
    "Pour modifier les droits d'un fichier veuillez entrer la commande mdArtD.";
constexpr std::string_view kProprietaireCategorie =
    "Il faut être le propriétaire de la catégorie pour modifier ses droits.";
constexpr std::string_view kRmCatDansArticle =
    "Pour supprimer un fichier veuillez entrer la commande rmArt.";

}  // namespace

// --- mkCat -------------------------------------------------------------------------

namespace {

// The checks of mkCat that depend on the container, in their order; "" when all pass.
// Requires the server lock.
std::string verifierCreationCategorie(const Wiki& wiki, const Categorie& conteneur,
                                      const std::string& nom, const Utilisateur* utilisateur) {
  if (outilsdoc::cheminTropLong(conteneur.absoluteAdresse(), nom,
                                outilsdoc::longueurFichierDroits(nom))) {
    return std::string(reponsesdoc::kNomInvalide);
  }
  if (conteneur.premierElement(nom) != nullptr) return std::string(reponsesdoc::kCategorieExiste);
  if (!wiki.aLeDroit("ecriture", &conteneur, utilisateur)) {
    return std::string(kDroitCreerCategorie) + conteneur.getNom();
  }
  return "";
}

}  // namespace

void Wiki::mkCat(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  const std::string& nom = champs[1];
  Utilisateur* utilisateur = getUtilisateur(slot);
  std::string reponse;
  std::shared_ptr<Categorie> conteneur;
  {
    Section section(*this, ModeVerrou::kPartage);
    const auto noeud = extractionChemin(champs[0]);
    if (nom.starts_with(".")) {
      reponse = reponsesdoc::kPremiereLettrePoint;
    } else if (!outilsdoc::estNomDeNoeud(nom, getHierarchieDoc()->getCategorieRoot()->getNom())) {
      reponse = reponsesdoc::kNomInvalide;
    } else if (noeud == nullptr) {
      reponse = reponsesdoc::kCategorieIntrouvable;
    } else if (!noeud->estCategorie()) {
      reponse = kMkCatDansArticle;
    } else {
      conteneur = std::dynamic_pointer_cast<Categorie>(noeud);
      reponse = verifierCreationCategorie(*this, *conteneur, nom, utilisateur);
    }
  }
  if (reponse.empty()) {
    conteneur->lock();
    {
      // Another connection may have removed the container or taken the name meanwhile.
      Section section(*this, ModeVerrou::kExclusif);
      if (!estDansArbre(*conteneur, *getHierarchieDoc())) {
        reponse = reponsesdoc::kCategorieIntrouvable;
      } else {
        reponse = verifierCreationCategorie(*this, *conteneur, nom, utilisateur);
      }
      if (reponse.empty()) {
        getHierarchieDoc()->ajouterCategorie(nom, conteneur.get(), utilisateur);
        reponse = kCategorieCreee;
      }
    }
    conteneur->unlock();
  }
  Envoyer(slot, reponse);
}

// --- mdCat -------------------------------------------------------------------------

namespace {

// The checks of mdCat after resolution, in their order; "" when all pass. Requires the
// server lock.
std::string verifierRenommageCategorie(Wiki& wiki, const Categorie& categorie,
                                       const std::string& nouveau, const Utilisateur* utilisateur) {
  const Categorie* parent = categorie.getParent();
  if (parent == nullptr || !wiki.aLeDroit("ecriture", &categorie, utilisateur)) {
    // The root is never renamed: every path begins with its name.
    return std::string(kDroitModifierCategorie);
  }
  const std::string nomRoot = wiki.getHierarchieDoc()->getCategorieRoot()->getNom();
  if (nouveau.starts_with(".") || !outilsdoc::estNomDeNoeud(nouveau, nomRoot) ||
      outilsdoc::cheminTropLong(parent->absoluteAdresse(), nouveau,
                                std::max(outilsdoc::longueurSousArbre(categorie),
                                         outilsdoc::longueurFichierDroits(nouveau)))) {
    return std::string(reponsesdoc::kNomInvalide);
  }
  if (outilsdoc::autreElementNomme(*parent, nouveau, &categorie)) {
    return std::string(reponsesdoc::kCategorieExiste);
  }
  return "";
}

}  // namespace

void Wiki::mdCat(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  const std::string& nouveau = champs[2];
  Utilisateur* utilisateur = getUtilisateur(slot);
  std::string reponse;
  std::shared_ptr<Categorie> categorie;
  {
    Section section(*this, ModeVerrou::kPartage);
    const auto noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
    if (noeud == nullptr) {
      reponse = reponsesdoc::kCategorieIntrouvable;
    } else if (!noeud->estCategorie()) {
      reponse = kMdCatSurArticle;
    } else {
      categorie = std::dynamic_pointer_cast<Categorie>(noeud);
      reponse = verifierRenommageCategorie(*this, *categorie, nouveau, utilisateur);
    }
  }
  if (reponse.empty()) {
    categorie->lock();
    {
      Section section(*this, ModeVerrou::kExclusif);
      if (!estDansArbre(*categorie, *getHierarchieDoc())) {
        reponse = reponsesdoc::kCategorieIntrouvable;
      } else {
        reponse = verifierRenommageCategorie(*this, *categorie, nouveau, utilisateur);
      }
      if (reponse.empty()) {
        getHierarchieDoc()->renommerElement(categorie.get(), nouveau);
        reponse = reponsesdoc::kCategorieModifiee;
      }
    }
    categorie->unlock();
  }
  Envoyer(slot, reponse);
}

// --- mdCatD ------------------------------------------------------------------------

void Wiki::mdCatD(int slot, const char* requete) {
  static constexpr outilsdoc::TextesDroits kTextes{kCategorieNonTrouvee, kMdCatDSurArticle,
                                                   kProprietaireCategorie,
                                                   reponsesdoc::kCategorieModifiee};
  outilsdoc::modifierDroits(*this, slot, requete, true, kTextes);
}

// --- rmCat -------------------------------------------------------------------------

void Wiki::rmCat(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  Utilisateur* utilisateur = getUtilisateur(slot);
  std::string reponse;
  std::shared_ptr<Categorie> conteneur;
  std::shared_ptr<CategorieComposite> noeud;
  {
    Section section(*this, ModeVerrou::kPartage);
    const auto contenant = extractionChemin(champs[0]);
    noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
    if (contenant == nullptr || noeud == nullptr) {
      reponse = reponsesdoc::kCategorieIntrouvable;
    } else if (!contenant->estCategorie()) {
      reponse = kRmCatDansArticle;
    } else if (!aLeDroit("suppression", noeud.get(), utilisateur)) {
      reponse = std::string(reponsesdoc::kDroitSupprimer) + champs[1] + ".";
    } else {
      conteneur = std::dynamic_pointer_cast<Categorie>(contenant);
    }
  }
  if (conteneur != nullptr) {
    conteneur->lock();
    {
      Section section(*this, ModeVerrou::kExclusif);
      if (!estDansArbre(*conteneur, *getHierarchieDoc())) {
        reponse = reponsesdoc::kCategorieIntrouvable;
      } else if (!aLeDroit("suppression", noeud.get(), utilisateur)) {
        reponse = std::string(reponsesdoc::kDroitSupprimer) + champs[1] + ".";
      } else {
        reponse = outilsdoc::supprimerElement(*getHierarchieDoc(), *conteneur, *noeud, champs);
      }
    }
    conteneur->unlock();
  }
  Envoyer(slot, reponse);
}

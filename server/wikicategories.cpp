// Category commands: mkCat, mdCat, mdCatD, rmCat. Each checks and changes under the
// exclusive server lock and the node's edit lock (outilsdoc::changerSousVerrouDeNoeud);
// the reply goes once every lock is released.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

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
  outilsdoc::changerSousVerrouDeNoeud(
      *this,
      [&]() -> std::shared_ptr<CategorieComposite> {
        const auto noeud = extractionChemin(champs[0]);
        if (nom.starts_with(".")) {
          reponse = reponsesdoc::kPremiereLettrePoint;
        } else if (!outilsdoc::estNomDeNoeud(nom,
                                             getHierarchieDoc()->getCategorieRoot()->getNom())) {
          reponse = reponsesdoc::kNomInvalide;
        } else if (noeud == nullptr) {
          reponse = reponsesdoc::kCategorieIntrouvable;
        } else if (!noeud->estCategorie()) {
          reponse = kMkCatDansArticle;
        } else {
          conteneur = std::dynamic_pointer_cast<Categorie>(noeud);
          reponse = verifierCreationCategorie(*this, *conteneur, nom, utilisateur);
        }
        return reponse.empty() ? conteneur : nullptr;
      },
      [&](bool revoir) {
        // Another connection may have removed the container or taken the name meanwhile.
        if (revoir) {
          reponse = !estDansArbre(*conteneur, *getHierarchieDoc())
                        ? std::string(reponsesdoc::kCategorieIntrouvable)
                        : verifierCreationCategorie(*this, *conteneur, nom, utilisateur);
        }
        if (reponse.empty()) {
          getHierarchieDoc()->ajouterCategorie(nom, conteneur.get(), utilisateur);
          reponse = kCategorieCreee;
        }
      });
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
  outilsdoc::changerSousVerrouDeNoeud(
      *this,
      [&]() -> std::shared_ptr<CategorieComposite> {
        const auto noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
        if (noeud == nullptr) {
          reponse = reponsesdoc::kCategorieIntrouvable;
        } else if (!noeud->estCategorie()) {
          reponse = kMdCatSurArticle;
        } else {
          categorie = std::dynamic_pointer_cast<Categorie>(noeud);
          reponse = verifierRenommageCategorie(*this, *categorie, nouveau, utilisateur);
        }
        return reponse.empty() ? categorie : nullptr;
      },
      [&](bool revoir) {
        if (revoir) {
          reponse = !estDansArbre(*categorie, *getHierarchieDoc())
                        ? std::string(reponsesdoc::kCategorieIntrouvable)
                        : verifierRenommageCategorie(*this, *categorie, nouveau, utilisateur);
        }
        if (reponse.empty()) {
          getHierarchieDoc()->renommerElement(categorie.get(), nouveau);
          reponse = reponsesdoc::kCategorieModifiee;
        }
      });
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
  outilsdoc::changerSousVerrouDeNoeud(
      *this,
      [&]() -> std::shared_ptr<CategorieComposite> {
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
        return conteneur;
      },
      [&](bool revoir) {
        if (revoir && !estDansArbre(*conteneur, *getHierarchieDoc())) {
          reponse = reponsesdoc::kCategorieIntrouvable;
        } else if (revoir && !aLeDroit("suppression", noeud.get(), utilisateur)) {
          reponse = std::string(reponsesdoc::kDroitSupprimer) + champs[1] + ".";
        } else {
          reponse = outilsdoc::supprimerElement(*getHierarchieDoc(), *conteneur, *noeud, champs);
        }
      });
  Envoyer(slot, reponse);
}

// Category commands: mkCat, mdCat, mdCatD, rmCat. Each checks and changes under the
// exclusive server lock and the node's edit lock (outilsdoc::changerSousVerrouDeNoeud),
// in a batch, or after waiting for the edit lock and checking again; the reply goes once
// every lock is released.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "common/noms.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "server/wikidocuments.h"

namespace {

constexpr std::string_view kMkCatDansArticle = "Pour créer une catégorie tapez la commande mkCat.";
// Ends with an open colon because the container's name is appended when the refusal is built.
constexpr std::string_view kDroitCreerCategorie =
    "Vous n'avez pas le droit de créer une catégorie dans la catégorie : ";
using phrases::kCategorieCreee;
constexpr std::string_view kMdCatSurArticle =
    "Pour modifier un article veuillez entrer la commande mdArt.";
constexpr std::string_view kDroitModifierCategorie =
    "Vous n'avez pas le droit de modifier cette catégorie.";
// Used by mdCatD alone; mkCat, mdCat and rmCat answer reponsesdoc::kCategorieIntrouvable when a
// path leads nowhere.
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

// The checks of mkCat that depend on the container, in their order.
Verdict verifierCreationCategorie(const Wiki& wiki, const Categorie& conteneur,
                                  const std::string& nom, const Utilisateur* utilisateur)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  // The last argument is room to keep beyond the new name. A category passes the length of its
  // rights file, which depends on the name itself, where mkArt passes 0 because nothing hangs
  // below an article.
  if (outilsdoc::cheminTropLong(conteneur.absoluteAdresse(), nom,
                                outilsdoc::longueurFichierDroits(nom))) {
    return Verdict::refus(reponsesdoc::kNomInvalide);
  }
  // The lookup goes by name alone, and mkArt uses the same one, so an article and a category
  // cannot be created under one name in the same container.
  if (conteneur.premierElement(nom) != nullptr)
    return Verdict::refus(reponsesdoc::kCategorieExiste);
  // The right is asked on the container, since the category does not exist yet. It comes last, so
  // a taken name is reported even to a user who may not write here.
  if (!wiki.aLeDroit(Wiki::Droit::kEcriture, &conteneur, utilisateur)) {
    return Verdict::refus(std::string(kDroitCreerCategorie) + conteneur.getNom());
  }
  return Verdict::admis();
}

}  // namespace

// Hands three steps to changerSousVerrouDeNoeud: find the node to lock, check, change. The first
// two can answer with a refusal; the string returned by the third becomes the reply.
void Wiki::mkCat(int slot, const Champs& champs) {
  const std::string& nom = champs[1];
  Utilisateur* utilisateur = getUtilisateur(slot);
  // Filled by the first step and read by the other two. Shared ownership keeps the object alive if
  // another connection takes it out of the tree during a wait.
  std::shared_ptr<Categorie> conteneur;
  // Another connection may remove the container or take the name while this one waits.
  Envoyer(slot, outilsdoc::changerSousVerrouDeNoeud(
                    *this, reponsesdoc::kCategorieIntrouvable,
                    [&]() REQUIRES(verrou_) -> outilsdoc::Cible {
                      // The result is tested only after the name checks, so the order of replies
                      // holds: an unknown path with the name ".x" is refused for its leading dot,
                      // not for the path.
                      const auto noeud = extractionChemin(champs[0]);
                      if (nom.starts_with("."))
                        return Verdict::refus(reponsesdoc::kPremiereLettrePoint);
                      if (!estNomVisible(nom)) return Verdict::refus(textes::kNomInvisible);
                      if (!outilsdoc::estNomDeNoeud(
                              nom, getHierarchieDoc()->getCategorieRoot()->getNom())) {
                        return Verdict::refus(reponsesdoc::kNomInvalide);
                      }
                      if (noeud == nullptr)
                        return Verdict::refus(reponsesdoc::kCategorieIntrouvable);
                      if (!noeud->estCategorie()) return Verdict::refus(kMkCatDansArticle);
                      // What is returned is the node whose edit lock is taken: the container,
                      // because its list of elements is what changes.
                      conteneur = std::dynamic_pointer_cast<Categorie>(noeud);
                      return conteneur;
                    },
                    [&]() REQUIRES(verrou_) {
                      return verifierCreationCategorie(*this, *conteneur, nom, utilisateur);
                    },
                    [&]() REQUIRES(verrou_) {
                      const auto categorie =
                          getHierarchieDoc()->ajouterCategorie(nom, conteneur.get(), utilisateur);
                      // Noted while the exclusive lock is still held, so no other change can slip
                      // between the tree and its record.
                      outilsdoc::noterCreation(*this, *categorie, utilisateur->getNom());
                      return std::string(kCategorieCreee);
                    }));
}

// --- mdCat -------------------------------------------------------------------------

namespace {

// The checks of mdCat after resolution, in their order.
Verdict verifierRenommageCategorie(Wiki& wiki, const Categorie& categorie,
                                   const std::string& nouveau, const Utilisateur* utilisateur)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  const Categorie* parent = categorie.getParent();
  // The null test comes first and also protects the checks below, which measure and search from
  // the parent. Unlike mkCat, the right is asked on the category itself, not on its container.
  if (parent == nullptr || !wiki.aLeDroit(Wiki::Droit::kEcriture, &categorie, utilisateur)) {
    // The root is never renamed: every path begins with its name.
    return Verdict::refus(kDroitModifierCategorie);
  }
  // A stored name that the rule refuses may be kept; a new one must pass it.
  if (nouveau != categorie.getNom() && !estNomVisible(nouveau)) {
    return Verdict::refus(textes::kNomInvisible);
  }
  const std::string nomRoot = wiki.getHierarchieDoc()->getCategorieRoot()->getNom();
  // These tests apply to an unchanged name too. A rename shifts every path below the category, so
  // the larger of the two lengths counts: with 120 for the subtree and 30 for the rights file, 120
  // is passed.
  if (nouveau.starts_with(".") || !outilsdoc::estNomDeNoeud(nouveau, nomRoot) ||
      outilsdoc::cheminTropLong(parent->absoluteAdresse(), nouveau,
                                std::max(outilsdoc::longueurSousArbre(categorie),
                                         outilsdoc::longueurFichierDroits(nouveau)))) {
    return Verdict::refus(reponsesdoc::kNomInvalide);
  }
  // The category is passed as the exception, or keeping its present name would count as a
  // duplicate of itself.
  if (outilsdoc::autreElementNomme(*parent, nouveau, &categorie)) {
    return Verdict::refus(reponsesdoc::kCategorieExiste);
  }
  return Verdict::admis();
}

}  // namespace

// champs[0] and champs[1] join into the path of the category, and champs[2] is its new name.
void Wiki::mdCat(int slot, const Champs& champs) {
  const std::string& nouveau = champs[2];
  Utilisateur* utilisateur = getUtilisateur(slot);
  std::shared_ptr<Categorie> categorie;
  Envoyer(slot, outilsdoc::changerSousVerrouDeNoeud(
                    *this, reponsesdoc::kCategorieIntrouvable,
                    [&]() REQUIRES(verrou_) -> outilsdoc::Cible {
                      const auto noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
                      if (noeud == nullptr)
                        return Verdict::refus(reponsesdoc::kCategorieIntrouvable);
                      if (!noeud->estCategorie()) return Verdict::refus(kMdCatSurArticle);
                      // Here the category itself is locked, where mkCat and rmCat lock the
                      // container. The kind was tested just above, so the cast cannot give null.
                      categorie = std::dynamic_pointer_cast<Categorie>(noeud);
                      return categorie;
                    },
                    [&]() REQUIRES(verrou_) {
                      return verifierRenommageCategorie(*this, *categorie, nouveau, utilisateur);
                    },
                    [&]() REQUIRES(verrou_) {
                      // Path and name are copied before the rename, because afterwards the node
                      // gives only the new ones and the record needs the old path.
                      std::string ancien = categorie->absoluteAdresse();
                      const std::string ancienNom = categorie->getNom();
                      getHierarchieDoc()->renommerElement(categorie.get(), nouveau);
                      // Compares with the name actually held after the call, so renaming "Notes"
                      // to "Notes", or a rename that did not take effect, leaves no record.
                      if (categorie->getNom() != ancienNom) {
                        outilsdoc::noterRenommage(*this, *categorie, std::move(ancien),
                                                  utilisateur->getNom());
                      }
                      return std::string(reponsesdoc::kCategorieModifiee);
                    }));
}

// --- mdCatD ------------------------------------------------------------------------

void Wiki::mdCatD(int slot, const Champs& champs) {
  // The order is positional: not found, wrong kind, not the owner, changed. Two texts swapped
  // would still compile and send the wrong reply.
  static constexpr outilsdoc::TextesDroits kTextes{kCategorieNonTrouvee, kMdCatDSurArticle,
                                                   kProprietaireCategorie,
                                                   reponsesdoc::kCategorieModifiee};
  // The flag is true for a category; mdArtD calls the same function with false.
  outilsdoc::modifierDroits(*this, slot, champs, true, kTextes);
}

// --- rmCat -------------------------------------------------------------------------

void Wiki::rmCat(int slot, const Champs& champs) {
  Utilisateur* utilisateur = getUtilisateur(slot);
  std::shared_ptr<Categorie> conteneur;
  // Two nodes are kept: the container, which is locked, and this one, which is removed. Both
  // outlive the steps that share them.
  std::shared_ptr<CategorieComposite> noeud;
  Envoyer(slot, outilsdoc::changerSousVerrouDeNoeud(
                    *this, reponsesdoc::kCategorieIntrouvable,
                    [&]() REQUIRES(verrou_) -> outilsdoc::Cible {
                      const auto contenant = extractionChemin(champs[0]);
                      noeud = extractionChemin(outilsdoc::joindre(champs[0], champs[1]));
                      if (contenant == nullptr || noeud == nullptr) {
                        return Verdict::refus(reponsesdoc::kCategorieIntrouvable);
                      }
                      if (!contenant->estCategorie()) return Verdict::refus(kRmCatDansArticle);
                      // No edit mark is tested and no "-a" is read here, unlike rmArt, which
                      // refuses a container under edit unless forced.
                      conteneur = std::dynamic_pointer_cast<Categorie>(contenant);
                      return conteneur;
                    },
                    [&]() REQUIRES(verrou_) {
                      // The right is asked on the element to remove, not on its container.
                      return aLeDroit(Droit::kSuppression, noeud.get(), utilisateur)
                                 ? Verdict::admis()
                                 : Verdict::refus(std::string(reponsesdoc::kDroitSupprimer) +
                                                  champs[1] + ".");
                    },
                    [&]() REQUIRES(verrou_) {
                      // Takes the container as well, since the element has to leave its list; the
                      // string it returns is the reply.
                      return outilsdoc::supprimerElement(*this, *conteneur, *noeud, champs,
                                                         utilisateur->getNom());
                    }));
}

// The commands this file serves (server/commandes.h).
COMMANDE_EN_LOT(5, w.mkCat(s, c));
// Code 6 changes rights and 7 renames, the reverse of their order above. All four commands can run
// in a batch because none exchanges anything with the client before its reply, unlike mkArt and
// mdArt.
COMMANDE_EN_LOT(6, w.mdCatD(s, c));
COMMANDE_EN_LOT(7, w.mdCat(s, c));
COMMANDE_EN_LOT(10, w.rmCat(s, c));

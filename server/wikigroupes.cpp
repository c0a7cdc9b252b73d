// Listings of users and groups (codes 03, 17, 20) and group management (15, 16, 18).
#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/noms.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/outilsgroupes.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "store/enregistrement.h"

namespace {

constexpr std::string_view kGroupeExistant = "Ce groupe existe déjà veuillez changer de nom.";
constexpr std::string_view kPasTonGroupe = "Aucun groupe sous votre responsabilité n'a été trouvé.";

// A name a new or renamed group may not take: one the ban gate or the store would take
// for the root or the banned group, or one that would break a line of `groupes`.
bool estNomReserve(HierarchieUtilisateur& comptes, const std::string& nom) {
  return nom == comptes.getGroupeRoot()->getNom() || nom == comptes.getGroupeBannis()->getNom() ||
         !tientSurUneLigne(nom);
}

// The group of the root group named `nom`, when the requester owns it; otherwise the
// refusal is sent and null returned (rmGrp, mdGrp). Requires the server lock.
Groupe* groupeDuDemandeur(Wiki& wiki, int slot, const std::string& nom)
    REQUIRES_SHARED(wiki.verrouServeur()) {
  Groupe* groupe =
      outilsgroupes::groupeParNom(wiki.getHierarchieUtilisateur()->getGroupeRoot(), nom);
  if (groupe == nullptr) {
    wiki.Envoyer(slot, textes::kGroupeInexistant);
    return nullptr;
  }
  if (!outilsgroupes::estProprietaire(groupe, wiki.getUtilisateur(slot))) {
    wiki.Envoyer(slot, kPasTonGroupe);
    return nullptr;
  }
  return groupe;
}

}  // namespace

// --- Listings ----------------------------------------------------------------------

void Wiki::who(int slot) {
  constexpr std::string_view kAvant = "[ ", kApres = " ]     ";
  std::string texte;
  for (int i = 0; i < nombrePlaces(); ++i) {
    if (const Utilisateur* u = getUtilisateur(i))
      texte.append(kAvant).append(u->nom()).append(kApres);
  }
  Envoyer(slot, texte);
}

void Wiki::lsGroupe(int slot) {
  Envoyer(slot, hierarchieUtilisateur_->getGroupeRoot()->lsGroupe());
}

void Wiki::lsMonGroupe(int slot) {
  const Utilisateur* demandeur = getUtilisateur(slot);
  std::string texte;
  if (Groupe* groupe = demandeur->getGroupe()) texte = groupe->ls();
  if (demandeur->getNom() == nomAdministrateur_) {
    texte += hierarchieUtilisateur_->getGroupeBannis()->ls();
  }
  Envoyer(slot, texte);
}

// --- Group management --------------------------------------------------------------

void Wiki::mkGrp(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* demandeur = getUtilisateur(slot);
  Groupe* racine = hierarchieUtilisateur_->getGroupeRoot();
  if (!estNomVisible(nom)) {
    Envoyer(slot, textes::kNomInvisible);
    return;
  }
  if (racine->appartientParNom(nom) || estNomReserve(*hierarchieUtilisateur_, nom)) {
    Envoyer(slot, kGroupeExistant);
    return;
  }
  if (outilsgroupes::possedeUnGroupe(*hierarchieUtilisateur_, demandeur)) {
    Envoyer(slot, "Vous êtes déjà le propriétaire du groupe : " + demandeur->getGroupe()->getNom());
    return;
  }
  // An owner never stands on a waiting list: acceptance would make it a member too.
  if (demandeur->estEnAttentePourRejoindreGroupe() != nullptr) {
    Envoyer(slot, textes::kDejaEnAttente);
    return;
  }
  Groupe* groupe = hierarchieUtilisateur_->ajouterGroupe(nom, racine, demandeur);
  hierarchieUtilisateur_->enregistrerGroupeEnDur(groupe);
  synchroniserAvantReponse(kFichierGroupes);
  ecrireUtilisateurs();
  Envoyer(slot, std::string(phrases::kGroupeCree) + nom + std::string(phrases::kBienCree));
}

void Wiki::rmGrp(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Groupe* groupe = groupeDuDemandeur(*this, slot, nom);
  if (groupe == nullptr) return;
  outilsgroupes::supprimerGroupe(*this, groupe);
  hierarchieUtilisateur_->enregistrerGroupesEnDur();
  ecrireUtilisateurs();
  Envoyer(slot, nom + std::string(phrases::kBienSupprime) + ".");
}

void Wiki::mdGrp(int slot, const Champs& champs) {
  const std::string& ancien = champs[0];
  const std::string& nouveau = champs[1];
  Groupe* racine = hierarchieUtilisateur_->getGroupeRoot();
  Groupe* groupe = groupeDuDemandeur(*this, slot, ancien);
  if (groupe == nullptr) return;
  if (nouveau != ancien && !estNomVisible(nouveau)) {
    Envoyer(slot, textes::kNomInvisible);
    return;
  }
  // Keeping its own name is allowed; taking another group's is not.
  if ((nouveau != ancien && racine->appartientParNom(nouveau)) ||
      estNomReserve(*hierarchieUtilisateur_, nouveau)) {
    Envoyer(slot, kGroupeExistant);
    return;
  }
  groupe->setNom(nouveau);
  // Those who wait for the group wait for it under its new name.
  for (Utilisateur* attente : groupe->tousMesUtilisateursEnAttente()) {
    noter(store::ChangementCompte{store::SorteCompte::kAttente, attente->getNom(), nouveau, "", 0});
  }
  const std::string notice = "99#Votre groupe a changé de nom pour " + nouveau + ".";
  for (Utilisateur* membre : groupe->tousMesUtilisateurs()) notifier(membre, notice);
  hierarchieUtilisateur_->enregistrerGroupesEnDur();
  ecrireUtilisateurs();
  Envoyer(slot, ancien + std::string(phrases::kGroupeRenomme) + nouveau + ".");
}

// The commands this file serves (server/commandes.h).
COMMANDE_EN_PARTAGE(3, w.who(s));
COMMANDE_EN_EXCLUSIF(15, w.mkGrp(s, c));
COMMANDE_EN_EXCLUSIF(16, w.rmGrp(s, c));
COMMANDE_EN_PARTAGE(17, w.lsGroupe(s));
COMMANDE_EN_EXCLUSIF(18, w.mdGrp(s, c));
COMMANDE_EN_PARTAGE(20, w.lsMonGroupe(s));

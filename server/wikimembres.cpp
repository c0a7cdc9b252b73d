// Membership (codes 19, 21, 25, 26) and user moderation (29, 34).
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/outilsgroupes.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "store/enregistrement.h"

namespace {

using phrases::kAdministrateurNonBannissable;
using phrases::kEstProprietaire;

// Position of the first user named `nom` on the group's waiting list, or -1.
int rangEnAttente(Groupe* groupe, const std::string& nom) {
  // Names are compared exactly, so case counts. With "a", "b" and "c" waiting, "b" gives 1 and "d"
  // gives -1. The position holds only until the list changes, so callers turn it into a user
  // before they touch the list.
  const std::vector<Utilisateur*>& attente = groupe->tousMesUtilisateursEnAttente();
  for (std::size_t i = 0; i < attente.size(); ++i) {
    if (attente[i]->getNom() == nom) return static_cast<int>(i);
  }
  return -1;
}

// Accepts the user named `nom` from the waiting list of the requester's own group; the
// group's users are told first, then the newcomer. False when `nom` does not wait there.
bool accepterMembre(Wiki& wiki, Groupe* groupe, const std::string& nom) {
  const int rang = rangEnAttente(groupe, nom);
  if (rang < 0) return false;
  // The user is taken out of the list before the acceptance: `rang` is a place in the waiting
  // list, and may stand for somebody else once the list has changed.
  Utilisateur* nouveau = groupe->tousMesUtilisateursEnAttente()[static_cast<std::size_t>(rang)];
  const std::string annonce = "99#L'utilisateur " + nom + " vient d'entrer dans votre groupe.";
  // This loop comes before accepterUtilisateur, so it goes through the members as they were
  // without the newcomer, who gets a text of his own below.
  for (Utilisateur* membre : groupe->tousMesUtilisateurs()) wiki.notifier(membre, annonce);
  groupe->accepterUtilisateur(rang);
  // An empty group name in a kAttente record says that the user no longer waits for a group; rjGrp
  // and bannirUtilisateur write the awaited group's name there instead.
  wiki.noter(store::ChangementCompte{store::SorteCompte::kAttente, nouveau->getNom(), "", "", 0});
  wiki.notifier(nouveau,
                "99#" + std::string(phrases::kAccepteDansLeGroupe) + groupe->getNom() + ".");
  return true;
}

// Outcome of confirmerBannissement. Only kConfirme means that something changed; the two others
// are returned before the first modification, and the caller answers each with a different
// refusal.
enum class Bannissement { kPasEnAttente, kAdministrateur, kConfirme };

// The administrator's confirmation of a denunciation. A banned user keeps no group: the
// group it owns is removed first, as rmGrp does.
Bannissement confirmerBannissement(Wiki& wiki, const std::string& nom,
                                   const std::string& nomAdministrateur)
    REQUIRES(wiki.verrouServeur()) {
  HierarchieUtilisateur& comptes = *wiki.getHierarchieUtilisateur();
  Groupe* bannis = comptes.getGroupeBannis();
  const int rang = rangEnAttente(bannis, nom);
  if (rang < 0) return Bannissement::kPasEnAttente;
  Utilisateur* denonce = bannis->tousMesUtilisateursEnAttente()[static_cast<std::size_t>(rang)];
  // Tested before any change, so a denounced administrator keeps his group and the waiting entry
  // stays as it was.
  if (denonce->getNom() == nomAdministrateur) return Bannissement::kAdministrateur;
  Groupe* possede = denonce->getGroupe();
  // The root group is left out because it must outlive any ban: quitGrp and uQuitGrp put users
  // back into it. A denounced user who is a plain member of a group skips this block, and that
  // group stays.
  if (possede != comptes.getGroupeRoot() && outilsgroupes::estProprietaire(possede, denonce)) {
    outilsgroupes::supprimerGroupe(wiki, possede);
    // The groups are written only when one was removed; the user's own change goes through noter
    // below and the caller's ecrireUtilisateurs.
    comptes.enregistrerGroupesEnDur();
  }
  bannis->accepterUtilisateur(rang);
  wiki.noter(store::ChangementCompte{store::SorteCompte::kAttente, denonce->getNom(), "", "", 0});
  return Bannissement::kConfirme;
}

}  // namespace

// --- Membership --------------------------------------------------------------------

void Wiki::rjGrp(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* demandeur = getUtilisateur(slot);
  Groupe* groupe = outilsgroupes::groupeParNom(hierarchieUtilisateur_->getGroupeRoot(), nom);
  if (groupe == nullptr) {
    Envoyer(slot, textes::kGroupeInexistant);
    return;
  }
  // An owner never becomes a member: the tree keeps owners out of member lists.
  if (outilsgroupes::possedeUnGroupe(*hierarchieUtilisateur_, demandeur)) {
    Envoyer(slot, kEstProprietaire);
    return;
  }
  std::string reponse;
  // The account holds a single awaited group, and bannirUtilisateur sets the same field. A user
  // who already waits, for a group or on the banned group's list, therefore cannot add a second
  // request.
  if (demandeur->estEnAttentePourRejoindreGroupe() != nullptr) {
    reponse = textes::kDejaEnAttente;
  } else {
    // A wait has two halves, the group's list and the user's own field, and they must change
    // together: acceptance searches the list, while the test above reads the field.
    groupe->ajouterMembreEnAttente(demandeur);
    demandeur->mettreEnAttentePourRejoindreGroupe(groupe);
    noter(store::ChangementCompte{store::SorteCompte::kAttente, demandeur->getNom(), nom, "", 0});
    reponse = std::string(phrases::kEnAttenteDeValidation) + nom + ".";
  }
  // The owner is told on both paths, with the current length of the list: if the requester is the
  // third to wait, the text starts with "99#3". A group without an owner is skipped.
  if (Utilisateur* proprietaire = groupe->getProprietaire()) {
    notifier(proprietaire, "99#" + std::to_string(groupe->tousMesUtilisateursEnAttente().size()) +
                               std::string(phrases::kDemandesDEntree));
  }
  Envoyer(slot, reponse);
}

// Serves two uses with one command: an owner admits a user who asked to join, and the
// administrator confirms a denunciation. Both need the requester to own his current group, and
// both end in the same success reply.
void Wiki::accepterUtilisateurDansSonGroupe(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* demandeur = getUtilisateur(slot);
  Groupe* groupe = demandeur->getGroupe();
  if (!outilsgroupes::estProprietaire(groupe, demandeur)) {
    Envoyer(slot, "Vous n'êtes propriétaire d'aucun groupe.");
    return;
  }
  // The requester's own group comes first. The banned group's list is tried only when the name
  // does not wait there and the requester is the administrator, so a join request wins over a
  // denunciation.
  bool accepte = accepterMembre(*this, groupe, nom);
  if (!accepte && demandeur->getNom() == nomAdministrateur_) {
    const Bannissement issue = confirmerBannissement(*this, nom, nomAdministrateur_);
    if (issue == Bannissement::kAdministrateur) {
      Envoyer(slot, kAdministrateurNonBannissable);
      return;
    }
    // With kPasEnAttente, `accepte` stays false and the administrator gets the same refusal as any
    // other owner.
    accepte = issue == Bannissement::kConfirme;
  }
  if (!accepte) {
    Envoyer(slot, "Le membre " + nom + " n'a pas demandé à entrer dans votre groupe.");
    return;
  }
  // Reached only after an acceptance or a confirmed ban; each refusal above has already returned,
  // so a refused request writes nothing here.
  ecrireUtilisateurs();
  Envoyer(slot, std::string(phrases::kMembreAjoute) + nom + std::string(phrases::kBienAjoute));
}

// Leaving a group means going back to the root group. The result of removeElement decides: when it
// removes nobody, the requester is answered as an owner and nothing has changed.
void Wiki::quitGrp(int slot) {
  Utilisateur* demandeur = getUtilisateur(slot);
  Groupe* groupe = demandeur->getGroupe();
  // An owner (the administrator included) stands in no member list.
  if (groupe == nullptr || !groupe->removeElement(demandeur)) {
    Envoyer(slot, kEstProprietaire);
    return;
  }
  hierarchieUtilisateur_->getGroupeRoot()->addElement(demandeur);
  noterRetourALaRacine(*demandeur);
  Envoyer(slot, phrases::kPartiDuGroupe);
}

// The owner's counterpart of quitGrp: the same move back to the root group, applied to a member he
// names, who is then told about it.
void Wiki::uQuitGrp(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* demandeur = getUtilisateur(slot);
  Groupe* groupe = demandeur->getGroupe();
  if (!outilsgroupes::estProprietaire(groupe, demandeur)) {
    Envoyer(slot, "Vous n'êtes pas le propriétaire de votre groupe.");
    return;
  }
  // The name is looked up in the requester's group, not among all accounts, which keeps an owner
  // from evicting another group's member.
  Utilisateur* membre = groupe->appartientUtilisateurParNom(nom);
  if (membre == nullptr) {
    Envoyer(slot, nom + " ne fait pas partis de vos membres.");
    return;
  }
  // Removal, return to the root group and record form one move. Without the addition the account
  // would be left out of both member lists.
  groupe->removeElement(membre);
  hierarchieUtilisateur_->getGroupeRoot()->addElement(membre);
  noterRetourALaRacine(*membre);
  notifier(membre, "Le propriétaire du groupe " + groupe->getProprietaire()->getNom() +
                       " vous a bannis de son groupe.");
  Envoyer(slot, std::string(phrases::kMembreBanni) + nom + std::string(phrases::kDuGroupe));
}

// --- User moderation ---------------------------------------------------------------

void Wiki::bannirUtilisateur(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* denonce = hierarchieUtilisateur_->estUtilisateur(nom);
  if (denonce == nullptr) {
    Envoyer(slot, nom + " ne fait pas partis des membres.");
    return;
  }
  if (denonce->estEnAttentePourRejoindreGroupe() != nullptr) {
    Envoyer(slot, nom + " est déjà en demande d'être bannis.");
    return;
  }
  Groupe* bannis = hierarchieUtilisateur_->getGroupeBannis();
  // A denunciation only queues the user: he keeps his present group until the administrator
  // confirms with accepterUtilisateurDansSonGroupe, and debanUtiEnAttenteBannis can withdraw it
  // before then.
  bannis->ajouterMembreEnAttente(denonce);
  denonce->mettreEnAttentePourRejoindreGroupe(bannis);
  noter(store::ChangementCompte{store::SorteCompte::kAttente, denonce->getNom(), bannis->getNom(),
                                "", 0});
  const std::string& admin = nomAdministrateur_;
  notifier(denonce, "99#" + std::string(phrases::kVousEtesDenonce) + admin +
                        std::string(phrases::kVerifieraHistorique) + admin +
                        std::string(phrases::kVotreMessage));
  notifier(bannis->getProprietaire(), "99#" + std::string(phrases::kMembreDenonce) + nom +
                                          std::string(phrases::kMembreDenonceFin));
  Envoyer(slot, std::string(phrases::kDemandeDeBannir) + nom + std::string(phrases::kDesMembres));
}

// Withdraws a denunciation not yet confirmed. Only the banned group's waiting list is searched, so
// a user whose ban was confirmed is not brought back by this command.
void Wiki::debanUtiEnAttenteBannis(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  Utilisateur* compte = hierarchieUtilisateur_->estUtilisateur(nom);
  if (compte == nullptr) {
    Envoyer(slot, nom + " n'existe pas.");
    return;
  }
  Groupe* bannis = hierarchieUtilisateur_->getGroupeBannis();
  const int rang = rangEnAttente(bannis, compte->getNom());
  if (rang < 0) {
    Envoyer(slot, nom + " n'est pas en attente d'être bannis.");
    return;
  }
  Utilisateur* attendu = bannis->tousMesUtilisateursEnAttente()[static_cast<std::size_t>(rang)];
  // Both halves of the wait are undone. If this field stayed set, rjGrp would go on answering that
  // the user already waits and bannirUtilisateur would refuse a new denunciation.
  attendu->mettreEnAttentePourRejoindreGroupe(nullptr);
  noter(store::ChangementCompte{store::SorteCompte::kAttente, attendu->getNom(), "", "", 0});
  bannis->retirerMembreEnAttente(attendu);
  Envoyer(slot, std::string(phrases::kDebanni) + nom + ".");
}

// The commands this file serves (server/commandes.h).
COMMANDE_EN_EXCLUSIF(19, w.rjGrp(s, c));
// Exclusive for both uses: confirmerBannissement requires the server lock held for writing, and it
// may remove a whole group.
COMMANDE_EN_EXCLUSIF(21, w.accepterUtilisateurDansSonGroupe(s, c));
COMMANDE_EN_EXCLUSIF(25, w.quitGrp(s));
COMMANDE_EN_EXCLUSIF(26, w.uQuitGrp(s, c));
COMMANDE_EN_EXCLUSIF(29, w.bannirUtilisateur(s, c));
COMMANDE_EN_EXCLUSIF(34, w.debanUtiEnAttenteBannis(s, c));

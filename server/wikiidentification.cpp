// Identification and registration (codes 00 and 01).
#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/motdepasse.h"
#include "accounts/utilisateur.h"
#include "common/noms.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "store/enregistrement.h"

namespace {

// A registration name must be usable as a history file name and as a line of the users
// file.
bool estNomDeCompteValide(const std::string& nom) {
  return estComposantDeChemin(nom) && tientSurUneLigne(nom);
}

}  // namespace

Wiki::MotDePassePrepare Wiki::preparerMotDePasse(int code, const Champs& champs) {
  MotDePassePrepare prepare;
  const std::string& motDePasse = champs[1];
  if (code == kCodeInscription) {
    if (!motDePasse.empty()) prepare.champ = motdepasse::hacher(motDePasse);
    return prepare;
  }
  std::vector<std::string> stockes;
  {
    Section section(*this, kEnPartage);
    stockes = hierarchieUtilisateur_->motsDePasseStockes(champs[0]);
  }
  // An unknown name costs a derivation too, so that the time of the reply "f" does not
  // tell an unknown name from a wrong password.
  static const std::string kLeurre = motdepasse::hacher("").value_or(std::string());
  if (stockes.empty()) motdepasse::verifier(kLeurre, motDePasse);
  for (std::string& stocke : stockes) {
    const bool juste = motdepasse::verifier(stocke, motDePasse);
    if (juste && motdepasse::estAncienneForme(stocke) && !prepare.champ) {
      prepare.champ = motdepasse::hacher(motDePasse);
    }
    prepare.faites.emplace_back(std::move(stocke), juste);
  }
  return prepare;
}

Utilisateur* Wiki::identification(int slot, const Champs& champs,
                                  const MotDePassePrepare& prepare) {
  Utilisateur* compte =
      hierarchieUtilisateur_->estUtilisateur(champs[0], champs[1], prepare.faites);
  if (compte == nullptr) {
    Envoyer(slot, textes::kEchecIdentification);
    return nullptr;
  }
  // A field of the old form that the password matched is replaced by its hash, which the
  // next write of the accounts file keeps.
  if (prepare.champ) compte->remplacerMotDePasse(champs[1], *prepare.champ);
  placer(slot, compte);
  compte->setConnecte(true);
  segment_.enregistrer(slot, getSocket(slot));
  compte->setIp(getAdresseClient(slot));
  compte->setPort(getPortClient(slot));
  noter(store::ChangementCompte{store::SorteCompte::kConnexion, compte->getNom(), "",
                                compte->getIp(), compte->getPort()});
  Envoyer(slot, "t" + hierarchieDoc_->getCategorieRoot()->getNom());
  remettreAvisSuivis(*compte);
  return compte;
}

Utilisateur* Wiki::inscription(int slot, const Champs& champs, const MotDePassePrepare& prepare) {
  const std::string& nom = champs[0];
  const std::string& motDePasse = champs[1];
  if (!estNomVisible(nom)) {
    Envoyer(slot, textes::kNomInvisible);
    return nullptr;
  }
  if (!estNomDeCompteValide(nom) || motDePasse.empty() || !tientSurUneLigne(motDePasse) ||
      hierarchieUtilisateur_->estUtilisateur(nom) != nullptr) {
    Envoyer(slot, textes::kEchecIdentification);
    return nullptr;
  }
  if (hierarchieUtilisateur_->estNomPris(nom)) {
    Envoyer(slot, textes::kNomPris);
    return nullptr;
  }
  Utilisateur* compte = hierarchieUtilisateur_->ajouterUtilisateur(
      nom, hierarchieUtilisateur_->getGroupeRoot(), prepare.champ.value_or(motDePasse),
      getAdresseClient(slot), getPortClient(slot));
  hierarchieUtilisateur_->enregistrerUtilisateurEnDur(compte);
  synchroniserAvantReponse(kFichierUtilisateurs);
  Envoyer(slot, "t" + hierarchieDoc_->getCategorieRoot()->getNom());
  placer(slot, compte);
  compte->setConnecte(true);
  segment_.enregistrer(slot, getSocket(slot));
  return compte;
}

// --- motDePasse ----------------------------------------------------------------------

void Wiki::motDePasse(int slot, const Champs& champs) {
  Utilisateur* utilisateur = getUtilisateur(slot);
  const std::string& nouveau = champs[1];
  if (nouveau.empty() || !tientSurUneLigne(nouveau)) {
    Envoyer(slot, textes::kArgumentsInsuffisants);
    return;
  }
  // The derivations, a few milliseconds each, run with no server lock held.
  const std::string stocke = utilisateur->getMotDePasse();
  if (!motdepasse::verifier(stocke, champs[0])) {
    Envoyer(slot, phrases::kAncienMotDePasseIncorrect);
    return;
  }
  const std::optional<std::string> champ = motdepasse::hacher(nouveau);
  if (!champ) {
    Envoyer(slot, textes::kEchecEcriture);
    return;
  }
  std::string_view reponse = phrases::kMotDePasseChange;
  {
    Section section(*this, kEnExclusif);
    // Another connection of the same user may have changed it since it was read.
    if (!utilisateur->remplacerMotDePasse(stocke, *champ)) {
      reponse = phrases::kAncienMotDePasseIncorrect;
    } else {
      bool ecrit = false;
      if (utilisateur == hierarchieUtilisateur_->getAdmin()) {
        ecrit = hierarchieUtilisateur_->enregistrerInfosServeurEnDur();
        if (ecrit) synchroniserAvantReponse(kFichierInfosServeur);
      } else {
        ecrit = ecrireUtilisateurs();
        if (ecrit) synchroniserAvantReponse(kFichierUtilisateurs);
      }
      if (!ecrit) {
        utilisateur->setMotDePasse(stocke);
        reponse = textes::kEchecEcriture;
      }
    }
  }
  Envoyer(slot, dernierChangementConfirme() ? reponse : textes::kEchecEcriture);
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(50, w.motDePasse(s, c));

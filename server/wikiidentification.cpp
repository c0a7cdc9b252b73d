// Identification and registration (codes 00 and 01).
#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/noms.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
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

Utilisateur* Wiki::identification(int slot, const Champs& champs) {
  Utilisateur* compte = hierarchieUtilisateur_->estUtilisateur(champs[0], champs[1]);
  if (compte == nullptr) {
    Envoyer(slot, textes::kEchecIdentification);
    return nullptr;
  }
  utilisateurs_[slot].store(compte);
  compte->setConnecte(true);
  segment_.enregistrer(slot, getSocket(slot));
  compte->setIp(getAdresseClient(slot));
  compte->setPort(getPortClient(slot));
  noter(store::ChangementCompte{store::SorteCompte::kConnexion, compte->getNom(), "",
                                compte->getIp(), compte->getPort()});
  Envoyer(slot, "t" + hierarchieDoc_->getCategorieRoot()->getNom());
  return compte;
}

Utilisateur* Wiki::inscription(int slot, const Champs& champs) {
  const std::string& nom = champs[0];
  const std::string& motDePasse = champs[1];
  if (!estNomDeCompteValide(nom) || motDePasse.empty() || !tientSurUneLigne(motDePasse) ||
      hierarchieUtilisateur_->estUtilisateur(nom) != nullptr) {
    Envoyer(slot, textes::kEchecIdentification);
    return nullptr;
  }
  Utilisateur* compte = hierarchieUtilisateur_->ajouterUtilisateur(
      nom, hierarchieUtilisateur_->getGroupeRoot(), motDePasse, getAdresseClient(slot),
      getPortClient(slot));
  hierarchieUtilisateur_->enregistrerUtilisateurEnDur(compte);
  synchroniserAvantReponse(kFichierUtilisateurs);
  Envoyer(slot, "t" + hierarchieDoc_->getCategorieRoot()->getNom());
  utilisateurs_[slot].store(compte);
  compte->setConnecte(true);
  segment_.enregistrer(slot, getSocket(slot));
  return compte;
}

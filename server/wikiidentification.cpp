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

Utilisateur* Wiki::identification(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  Utilisateur* compte = hierarchieUtilisateur_->estUtilisateur(champs[0], champs[1]);
  if (compte == nullptr) {
    Envoyer(slot, textes::kEchecIdentification);
    return nullptr;
  }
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

Utilisateur* Wiki::inscription(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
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
  placer(slot, compte);
  compte->setConnecte(true);
  segment_.enregistrer(slot, getSocket(slot));
  return compte;
}

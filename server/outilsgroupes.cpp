/*
 * Finds, tests and removes groups starting from the root group; ownership compares user names, not
 * pointers.
 */
#include "server/outilsgroupes.h"

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "server/wiki.h"

namespace outilsgroupes {

Groupe* groupeParNom(Groupe* racine, const std::string& nom) {
  return racine->sousGroupeParNom(nom);
}

bool estProprietaire(const Groupe* groupe, const Utilisateur* utilisateur) {
  // A null group gives a null owner and so false, which lets a failed groupeParNom result be
  // passed directly.
  const Utilisateur* proprietaire = groupe != nullptr ? groupe->getProprietaire() : nullptr;
  return proprietaire != nullptr && proprietaire->getNom() == utilisateur->getNom();
}

bool possedeUnGroupe(HierarchieUtilisateur& comptes, const Utilisateur* utilisateur) {
  Groupe* racine = comptes.getGroupeRoot();
  // The root is tested apart because the loop covers only the groups it contains.
  if (estProprietaire(racine, utilisateur)) return true;
  for (const Groupe* groupe : racine->tousMesGroupes()) {
    if (estProprietaire(groupe, utilisateur)) return true;
  }
  return false;
}

void supprimerGroupe(Wiki& wiki, Groupe* groupe) {
  Groupe* racine = wiki.getHierarchieUtilisateur()->getGroupeRoot();
  const std::string notice =
      "99#Votre groupe a été supprimé, vous êtes désormet dans le groupe " + racine->getNom() + ".";
  // The recipients are read from the group before removeElement takes it out of the root.
  for (Utilisateur* membre : groupe->tousMesUtilisateurs()) wiki.notifier(membre, notice);
  racine->removeElement(groupe);
}

}  // namespace outilsgroupes

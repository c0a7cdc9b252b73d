#pragma once

#include <string>

#include "server/wiki.h"

class Groupe;
class HierarchieUtilisateur;
class Utilisateur;

// Steps that several group, membership and moderation commands share. All require the
// server lock held exclusively (shared for the read-only ones) and run inside a Section,
// so their notices leave once the lock is released.
namespace outilsgroupes {

// The first group standing directly in `racine` named `nom`, or null.
Groupe* groupeParNom(Groupe* racine, const std::string& nom);

// True when the owner of `groupe` has the name of `utilisateur`; a group without owner
// is owned by nobody.
bool estProprietaire(const Groupe* groupe, const Utilisateur* utilisateur);

// True when `utilisateur` owns the root group or a group standing in it.
bool possedeUnGroupe(HierarchieUtilisateur& comptes, const Utilisateur* utilisateur);

// Removes a group of the root group: its direct users are told, then the owner and the
// members become listed members of the root group. Writes nothing: callers rewrite
// `groupes` and `utilisateurs`.
void supprimerGroupe(Wiki& wiki, Groupe* groupe) REQUIRES(wiki.verrouServeur());

}  // namespace outilsgroupes

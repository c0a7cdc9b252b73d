#pragma once

#include <memory>
#include <string>
#include <vector>

#include "documents/categoriecomposite.h"
#include "store/journal.h"

class HierarchieDoc;
class HierarchieUtilisateur;

// The replay at start: the records of wiki.db after the last save, applied over the tree
// and the accounts read from the files.
//
// Why applying them again is harmless, whatever instant the last run ended at:
// - The replay changes the memory only (except the disk side of the records of the last
//   batch, below), so a replay cut short leaves the files as they were and the next one
//   starts from the same place.
// - The tree's files hold the state of the last save, with its later removals and moves
//   already done on disk (each runs after its record's commit), and maybe the new files
//   of a save cut short. The replay first takes the moves back in memory, newest first,
//   which puts every node read from disk where it stood at the save; then it applies
//   every record in order. Each record sets a state rather than adding to one: a
//   creation replaces what stands at its path (only a node written by a save cut short
//   can stand on a path that was free when the change was made; it is made again by its
//   own record), a text or rights record sets them, a move or a removal of a node that
//   is not there is skipped (it was removed later, on disk already).
// - The records after the "disque" mark belong to the last batch, whose moves and
//   removals may not have run: the replay runs them on disk when the file is still
//   at the old place.
// - The account records set a user's whole state (his waiting list, his address): the
//   last record of each user wins, and the saves write the waiting lists, which no file
//   holds, as the first records after their mark.
namespace store {

// Applies `reprise` over `doc` and `comptes` (read from the files, owners linked).
// Returns the number of records applied.
int reprendre(const Journal::Reprise& reprise, HierarchieDoc& doc, HierarchieUtilisateur& comptes);

// Makes again, in memory, the subtree `noeuds` (encoderArbre's) at `chemin`, over what
// stands there; a node whose category is missing is skipped. Returns its top node (null
// when its category is missing). Requires the exclusive server lock.
std::shared_ptr<CategorieComposite> recreerArbre(HierarchieDoc& doc, HierarchieUtilisateur& comptes,
                                                 const std::string& chemin,
                                                 const std::vector<NoeudConserve>& noeuds);

// What `noeud` and everything below it are, in pre-order, as the trash keeps them.
// Requires the server lock.
std::vector<NoeudConserve> conserverArbre(const CategorieComposite& noeud);

// The nine flags as a record holds them (Changement::droits).
std::string texteDroits(const struc_droits& d);

// What a save keeps in wiki.db since no file holds it: one kAttente per waiting user.
std::vector<Contenu> etatsAGarder(HierarchieUtilisateur& comptes);

}  // namespace store

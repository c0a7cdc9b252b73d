#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accounts/groupecomposite.h"

class Utilisateur;

// A group of the group tree: its members (users and subgroups, in the order they were
// added), its waiting list (oldest first) and its owner.
//
// Ownership: a group owns none of the nodes it lists; the user registry owns them all.
// Member lists, the waiting list and the owner are references.
//
// Look-ups by name cost the same whatever the size of the group: beside the ordered
// member list the group keeps, per name, its direct users and its direct subgroups in
// member order, and the position of every member for removal in constant time.
//
// Contract: guarded by the server-wide lock that the caller holds (shared for the const
// operations, exclusive for the others); no lock is taken here. Lists are returned as
// fresh copies, except the waiting list (see `tousMesUtilisateursEnAttente`).
class Groupe : public GroupeComposite {
 public:
  // Builds an empty group, enters it into `parent` (when given) and installs `proprietaire`
  // (when given) as `setProprietaire` does.
  Groupe(std::string nom, Groupe* parent, Utilisateur* proprietaire);
  ~Groupe() override = default;

  // Number of entries of the member list.
  virtual int nbElement() const;
  // Makes `e` a member of this group, wherever it stood: nothing when it already stands
  // here; otherwise it is removed from its parent (when that is another group), its
  // parent becomes this group and it is appended. Returns this group.
  virtual Groupe* addElement(GroupeComposite* e);
  // Takes `e` out of the member list; false (and no change) when it is not a member. A
  // removed group first hands its owner, then its direct users in order, to this group
  // as `addElement` does; its waiting list is left as it is. A removed user keeps this
  // group as parent.
  virtual bool removeElement(GroupeComposite* e);
  // True when `e` itself stands in the member list.
  virtual bool appartient(const GroupeComposite* e) const;
  // True when a direct subgroup has that name (users are ignored).
  virtual bool appartientParNom(const std::string& nom) const;
  // The first direct user of that name in member order, or null; the owner is not
  // examined.
  virtual Utilisateur* appartientUtilisateurParNom(const std::string& nom) const;
  // Depth first over the members in order: the first user of that name, a subgroup
  // being searched the same way where it stands; owners are not examined. Null if none.
  virtual Utilisateur* appartientUtilisateurParNomRecursif(const std::string& nom) const;
  // The direct users in member order, without the owner.
  virtual std::vector<Utilisateur*> tousMesUtilisateurs() const;
  // The owner (when there is one), then for each member in order: a user itself, a
  // subgroup its own recursive list.
  virtual std::vector<Utilisateur*> tousMesUtilisateursRecursif() const;
  // The direct subgroups in member order.
  virtual std::vector<Groupe*> tousMesGroupes() const;
  // Pre-order: each direct subgroup followed by its own recursive list; not this group.
  virtual std::vector<Groupe*> tousMesGroupesRecursif() const;
  // The first direct subgroup of that name in member order, or null.
  virtual Groupe* sousGroupeParNom(const std::string& nom) const;

  virtual Utilisateur* getProprietaire() const;
  // Installs `u` as owner: `u` leaves the member list of its group and its group becomes
  // this one. Null leaves the group without owner.
  virtual void setProprietaire(Utilisateur* u);

  // "Groupes : \n      " then "[name]\n      " per direct subgroup, or the no-group text.
  virtual std::string lsGroupe() const;
  // The group's name, " : ", then "[name]    " per direct user.
  virtual std::string lsUtilisateur() const;
  // The listing of the group: owner and members, connected first, then the waiting list.
  virtual std::string ls() const;

  // Replaces the name (the name indexes of the groups listing this one follow).
  virtual void setNom(std::string nom);

  // Appends `u` to the waiting list; the caller sets the user's pending group.
  virtual void ajouterMembreEnAttente(Utilisateur* u);
  // The live waiting list, oldest first: callers may scan it and erase from it (the
  // release of a denounced user does), and what `accepterUtilisateur` removes leaves it.
  virtual std::vector<Utilisateur*>& tousMesUtilisateursEnAttente();
  // Removes the first waiting entry that is `u`; false when `u` is not waiting here.
  // The user's pending group is the caller's affair.
  virtual bool retirerMembreEnAttente(Utilisateur* u);
  // Entry `i` of the waiting list becomes a member (`addElement`), its pending group is
  // cleared and it leaves the waiting list. An index out of range changes nothing.
  virtual void accepterUtilisateur(int i);

 private:
  struct Membre {
    GroupeComposite* noeud;
    Utilisateur* utilisateur;  // null for a subgroup
    Groupe* groupe;            // null for a user
    std::uint64_t rang;        // increases with each append: the member order
  };
  // Per name, the members of that name with their ranks, in member order.
  template <typename T>
  using IndexNoms = std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, T*>>>;

  template <typename T>
  static void indexer(IndexNoms<T>& index, const std::string& nom, std::uint64_t rang, T* noeud);
  template <typename T>
  static void desindexer(IndexNoms<T>& index, const std::string& nom, const T* noeud);
  // Moves a subgroup's entry of the name index after the subgroup was renamed.
  void renommerSousGroupe(Groupe* g, const std::string& ancien, const std::string& nouveau);
  std::string ligneUtilisateur(const Utilisateur* u) const;

  std::list<Membre> membres_;
  std::unordered_map<const GroupeComposite*, std::list<Membre>::iterator> positions_;
  std::map<std::uint64_t, Groupe*> sousGroupes_;  // by rank
  IndexNoms<Utilisateur> utilisateursParNom_;
  IndexNoms<Groupe> groupesParNom_;
  std::uint64_t prochainRang_ = 1;  // 0 stands for the owner in the order of the tree walk
  std::vector<Utilisateur*> membresEnAttente_;
  Utilisateur* proprietaire_ = nullptr;

  friend class HierarchieUtilisateur;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Groupe;

// A node of the group tree: a group (`Groupe`) or a user (`Utilisateur`), with its name
// and the group that contains it.
//
// Contract: the tree is guarded by the server-wide lock that every caller holds (shared
// for reads, exclusive for changes); nothing here takes a lock. A node owns nothing: the
// user registry owns every node, and destroying a node never touches another one.
class GroupeComposite {
 public:
  // Sets the name and remembers `parent`. The derived constructors, once their object is
  // complete, enter it into `parent` as `Groupe::addElement` does (the group needs to
  // know whether it receives a user or a group).
  GroupeComposite(std::string nom, Groupe* parent);
  virtual ~GroupeComposite() = default;
  GroupeComposite(const GroupeComposite&) = delete;
  GroupeComposite& operator=(const GroupeComposite&) = delete;

  // The names from the topmost ancestor down to this node joined by "/", e.g.
  // "utilisateurs/g1/alice".
  virtual std::string absoluteAdresse() const;
  virtual std::string getNom() const;
  // The name without a copy, for listings built under the server lock.
  const std::string& nom() const { return nom_; }
  virtual Groupe* getParent() const;
  // Sets the parent only: no member list changes.
  virtual void setParent(Groupe* parent);

 protected:
  // Enters this finished node into `parent` (nothing when null).
  void rejoindreParent(Groupe* parent);

  std::string nom_;
  Groupe* parent_ = nullptr;

 private:
  friend class Groupe;
  friend class HierarchieUtilisateur;

  // One entry of a member list that holds this node: the group and the node's rank
  // there. Kept by `Groupe` so that name look-ups can place a node in the order of the
  // tree walk without walking the tree. Usually one entry.
  struct Appartenance {
    Groupe* groupe;
    std::uint64_t rang;
  };
  std::vector<Appartenance> appartenances_;
};

/*
 * Stores the name and parent of a tree node and builds its path by climbing the parents;
 * Groupe::addElement does the actual listing.
 */
#include "accounts/groupecomposite.h"

#include <utility>

#include "accounts/groupe.h"

GroupeComposite::GroupeComposite(std::string nom, Groupe* parent)
    : nom_(std::move(nom)), parent_(parent) {}

void GroupeComposite::rejoindreParent(Groupe* parent) {
  if (parent != nullptr) parent->addElement(this);
}

std::string GroupeComposite::absoluteAdresse() const {
  std::string adresse = nom_;
  for (const Groupe* g = parent_; g != nullptr; g = g->getParent()) {
    // Ancestors are prepended: "alice", then "g1/alice", then "utilisateurs/g1/alice".
    adresse.insert(0, g->getNom() + "/");
  }
  return adresse;
}

std::string GroupeComposite::getNom() const { return nom_; }

Groupe* GroupeComposite::getParent() const { return parent_; }

void GroupeComposite::setParent(Groupe* parent) { parent_ = parent; }

/*
 * Ties a node's edit lock to noeud_: a non-null pointer means there is a lock to release.
 */
#include "server/verrouedition.h"

#include "documents/categoriecomposite.h"

VerrouEdition::VerrouEdition(const Wiki&, std::shared_ptr<CategorieComposite> noeud)
    : noeud_(std::move(noeud)) {
  noeud_->lock();
}

VerrouEdition VerrouEdition::essayer(std::shared_ptr<CategorieComposite> noeud) {
  VerrouEdition verrou;
  // On failure noeud_ stays null, so the destructor unlocks nothing.
  if (noeud->try_lock()) verrou.noeud_ = std::move(noeud);
  return verrou;
}

VerrouEdition& VerrouEdition::operator=(VerrouEdition&& autre) noexcept {
  if (this != &autre) {
    liberer();
    noeud_ = std::move(autre.noeud_);
  }
  return *this;
}

void VerrouEdition::liberer() {
  if (noeud_ == nullptr) return;
  // Unlocks before dropping the reference, which may be the last.
  noeud_->unlock();
  noeud_ = nullptr;
}

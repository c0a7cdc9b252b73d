#pragma once

#include <memory>

#include "common/verrouserveur.h"
#include "server/wiki.h"

class CategorieComposite;

// Holds a node's edit lock for its scope, so that no way out of a command, an exception
// included, leaves the node locked. Movable; holds nothing once released or moved from.
class VerrouEdition {
 public:
  VerrouEdition() = default;
  // Waits for the node's edit lock. Never with the server lock held: the holder of the
  // edit lock may be waiting for its client.
  VerrouEdition(const Wiki& wiki, std::shared_ptr<CategorieComposite> noeud)
      EXCLUDES(wiki.verrouServeur());
  // Takes the node's edit lock only when it is free at once (never waits, so the server
  // lock may be held); tenu() tells.
  static VerrouEdition essayer(std::shared_ptr<CategorieComposite> noeud);
  ~VerrouEdition() { liberer(); }
  VerrouEdition(VerrouEdition&& autre) noexcept : noeud_(std::move(autre.noeud_)) {}
  VerrouEdition& operator=(VerrouEdition&& autre) noexcept;
  VerrouEdition(const VerrouEdition&) = delete;
  VerrouEdition& operator=(const VerrouEdition&) = delete;

  bool tenu() const { return noeud_ != nullptr; }
  // Releases the edit lock now, when it is held (a reply follows every release).
  void liberer();

 private:
  std::shared_ptr<CategorieComposite> noeud_;
};

#pragma once

#include <functional>

// The disk side of a removal or a rename in the tree (an unlink, a directory removed, a
// move). By default it runs at once. A server that records its changes in wiki.db
// installs a receiver: the action then waits for the commit of the change's record and
// runs after it, with no server lock held, so that a move is never on disk while the
// record that explains it is not. A replay that rebuilds the memory only skips them.
namespace actionsdisque {

using Action = std::function<void()>;
using Recepteur = void (*)(Action&&, void* contexte);

// Every action from now on goes to `recepteur` (null: they run at once again).
void installer(Recepteur recepteur, void* contexte);

// True when an action would run at once (no receiver, no Ignorer on this thread).
bool estImmediat();

// Runs `action`, hands it to the receiver, or drops it inside an Ignorer on this thread.
void executer(Action&& action);

// While alive, the actions of this thread are dropped.
class Ignorer {
 public:
  Ignorer();
  ~Ignorer();
  Ignorer(const Ignorer&) = delete;
  Ignorer& operator=(const Ignorer&) = delete;

 private:
  bool precedent_;
};

// While alive, the actions of this thread run at once (a save writes its files itself).
class Immediat {
 public:
  Immediat();
  ~Immediat();
  Immediat(const Immediat&) = delete;
  Immediat& operator=(const Immediat&) = delete;

 private:
  bool precedent_;
};

// Set by a deferred move that failed: the next whole save rewrites every file, since the
// nodes' fingerprints no longer tell what their new places hold.
void signalerDeplacementEchoue();
// True once since the last call when a deferred move failed.
bool prendreDeplacementEchoue();

}  // namespace actionsdisque

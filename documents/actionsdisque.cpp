/*
 * Routes a disk action to one of three ends: dropped, run on the spot, or handed to the
 * process-wide receiver, as decided by two flags local to the thread and one shared pointer.
 */
#include "documents/actionsdisque.h"

#include <atomic>

namespace actionsdisque {

namespace {

std::atomic<Recepteur> recepteur_{nullptr};
std::atomic<void*> contexte_{nullptr};
std::atomic<bool> deplacementEchoue_{false};
thread_local bool ignorer_ = false;
thread_local bool immediat_ = false;

}  // namespace

void installer(Recepteur recepteur, void* contexte) {
  contexte_.store(contexte);
  // Stored after the context, so that a thread which sees a first receiver also finds its context.
  recepteur_.store(recepteur);
}

bool estImmediat() { return !ignorer_ && (immediat_ || recepteur_.load() == nullptr); }

void executer(Action&& action) {
  // Tested first: inside both guards, an action is dropped, not run.
  if (ignorer_) return;
  // Loaded once, so that the pointer tested is the pointer called.
  if (const Recepteur r = recepteur_.load(); r != nullptr && !immediat_) {
    r(std::move(action), contexte_.load());
    return;
  }
  action();
}

// Both guards put back the value they found, not false, so that they can nest.
Ignorer::Ignorer() : precedent_(ignorer_) { ignorer_ = true; }
Ignorer::~Ignorer() { ignorer_ = precedent_; }

Immediat::Immediat() : precedent_(immediat_) { immediat_ = true; }
Immediat::~Immediat() { immediat_ = precedent_; }

void signalerDeplacementEchoue() { deplacementEchoue_.store(true); }
bool prendreDeplacementEchoue() { return deplacementEchoue_.exchange(false); }

}  // namespace actionsdisque

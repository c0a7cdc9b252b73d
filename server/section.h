#pragma once

#include <vector>

#include "common/annotations.h"
#include "server/wiki.h"
#include "store/journal.h"

// The two ways a Section holds the server lock.
struct EnPartage {};
struct EnExclusif {};
inline constexpr EnPartage kEnPartage{};
inline constexpr EnExclusif kEnExclusif{};

// Holds the wiki's server-wide reader/writer lock for its scope (shared to read,
// exclusive to change) and defers every reply (Wiki::Envoyer) and notice
// (Wiki::notifier) made meanwhile until the lock is released; the changes noted in it
// are committed before those replies leave. Never nested on one thread, nor opened
// inside a change of a batch: a second one ends the process (it would wait for ever on
// the lock the thread holds). Clang's -Wthread-safety knows what it holds: code in its
// scope may read (shared) or change (exclusive) what the lock guards.
class SCOPED_CAPABILITY Section {
 public:
  Section(Wiki& wiki, EnPartage) ACQUIRE_SHARED(wiki.verrouServeur());
  Section(Wiki& wiki, EnExclusif) ACQUIRE(wiki.verrouServeur());
  ~Section() RELEASE();
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

 private:
  Section(Wiki& wiki, Wiki::ModeVerrou mode);

  Wiki& wiki_;
  Wiki::ModeVerrou mode_;
  std::vector<Wiki::Envoi>* precedents_;
  Wiki::AValider notesPrecedentes_;
  std::vector<Wiki::Envoi> envois_;
  // The records and disk actions noted in the section, handed to the journal together
  // before the lock is released.
  store::Journal::Ensemble ensemble_;
  store::Journal::Ensemble* ensemblePrecedent_;
};

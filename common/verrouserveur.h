#pragma once

#include <pthread.h>

#include "common/annotations.h"

// The server-wide reader/writer lock: shared for commands that only read, exclusive for
// commands that change. Writers are preferred, so a stream of readers never starves a
// change. Not recursive: a thread never takes it twice.
class CAPABILITY("mutex") VerrouServeur {
 public:
  VerrouServeur() {
    pthread_rwlockattr_t attributs;
    pthread_rwlockattr_init(&attributs);
    pthread_rwlockattr_setkind_np(&attributs, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&verrou_, &attributs);
    pthread_rwlockattr_destroy(&attributs);
  }
  ~VerrouServeur() { pthread_rwlock_destroy(&verrou_); }
  VerrouServeur(const VerrouServeur&) = delete;
  VerrouServeur& operator=(const VerrouServeur&) = delete;

  void lockExclusif() ACQUIRE() { pthread_rwlock_wrlock(&verrou_); }
  void unlockExclusif() RELEASE() { pthread_rwlock_unlock(&verrou_); }
  void lockPartage() ACQUIRE_SHARED() { pthread_rwlock_rdlock(&verrou_); }
  void unlockPartage() RELEASE_SHARED() { pthread_rwlock_unlock(&verrou_); }

 private:
  pthread_rwlock_t verrou_;
};

// Holds the server lock exclusively for its scope.
class SCOPED_CAPABILITY VerrouExclusif {
 public:
  explicit VerrouExclusif(VerrouServeur& v) ACQUIRE(v) : v_(v) { v_.lockExclusif(); }
  ~VerrouExclusif() RELEASE() { v_.unlockExclusif(); }
  VerrouExclusif(const VerrouExclusif&) = delete;
  VerrouExclusif& operator=(const VerrouExclusif&) = delete;

 private:
  VerrouServeur& v_;
};

// Holds the server lock in shared mode for its scope.
class SCOPED_CAPABILITY VerrouPartage {
 public:
  explicit VerrouPartage(VerrouServeur& v) ACQUIRE_SHARED(v) : v_(v) { v_.lockPartage(); }
  ~VerrouPartage() RELEASE() { v_.unlockPartage(); }
  VerrouPartage(const VerrouPartage&) = delete;
  VerrouPartage& operator=(const VerrouPartage&) = delete;

 private:
  VerrouServeur& v_;
};

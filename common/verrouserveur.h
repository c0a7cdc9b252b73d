#pragma once

#include <pthread.h>

// Thread-safety annotations, checked by clang's -Wthread-safety; empty elsewhere.
#if defined(__clang__)
#define WIKI_ATTRIBUT(x) __attribute__((x))
#else
#define WIKI_ATTRIBUT(x)
#endif
#define CAPABILITY(x) WIKI_ATTRIBUT(capability(x))
#define SCOPED_CAPABILITY WIKI_ATTRIBUT(scoped_lockable)
#define GUARDED_BY(x) WIKI_ATTRIBUT(guarded_by(x))
#define PT_GUARDED_BY(x) WIKI_ATTRIBUT(pt_guarded_by(x))
#define REQUIRES(...) WIKI_ATTRIBUT(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) WIKI_ATTRIBUT(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) WIKI_ATTRIBUT(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) WIKI_ATTRIBUT(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) WIKI_ATTRIBUT(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) WIKI_ATTRIBUT(release_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) WIKI_ATTRIBUT(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) WIKI_ATTRIBUT(assert_capability(x))
#define ASSERT_SHARED_CAPABILITY(x) WIKI_ATTRIBUT(assert_shared_capability(x))
#define LOCK_RETURNED(x) WIKI_ATTRIBUT(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS WIKI_ATTRIBUT(no_thread_safety_analysis)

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

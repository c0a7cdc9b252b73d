#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/annotations.h"

// The project's mutex: a std::mutex that clang's -Wthread-safety knows, so a field marked
// GUARDED_BY(m) read or written without `m` held, or a helper marked REQUIRES(m) called
// without it, does not compile. Not recursive. Each header that owns mutexes says in which
// order they are taken.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // Takes the mutex when it is free; true then.
  bool tryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // Tells the analysis that the caller holds it (where the code cannot show it).
  void assertHeld() ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A condition variable. Every wait names the Mutex it releases while it waits, which the
// caller holds (the analysis checks it) and holds again on return; every wait on one
// condition names the same Mutex. Waits may end spuriously, so callers wait in a loop on
// their condition, written where the analysis sees the mutex held.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> verrou(mutex.mutex_, std::adopt_lock);
    condition_.wait(verrou);
    verrou.release();
  }
  // False once `echeance` has passed.
  template <class Horloge, class Duree>
  bool waitUntil(Mutex& mutex, const std::chrono::time_point<Horloge, Duree>& echeance)
      REQUIRES(mutex) {
    std::unique_lock<std::mutex> verrou(mutex.mutex_, std::adopt_lock);
    const bool avant = condition_.wait_until(verrou, echeance) == std::cv_status::no_timeout;
    verrou.release();
    return avant;
  }
  void signal() { condition_.notify_one(); }
  void signalAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

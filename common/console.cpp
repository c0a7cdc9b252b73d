#include "common/console.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "common/mutex.h"
#include "common/pause.h"
#include "common/priorite.h"

namespace console {
namespace {

// Pending text from which a thread that writes a piece writes the batch itself when no
// other write is in progress: the writer thread is one among the threads answering
// clients and may wait long for a core while they produce.
constexpr std::size_t kSeuilAide = std::size_t{256} << 10;
// Pending text from which writing threads wait for their turn to write: a console slower
// than the replies slows the replies instead of filling the memory.
constexpr std::size_t kAttenteMax = std::size_t{64} << 20;

// Guards the pending text for the few instructions of an append or a swap. A thread
// that finds it taken spins a while before sleeping: a futex sleep and wake per contended
// line would cost more than the append itself. (States: 0 free, 1 taken, 2 taken with
// sleepers.)
class CAPABILITY("mutex") VerrouCourt {
 public:
  void lock() ACQUIRE() {
    for (int tour = 0; tour < kTours; ++tour) {
      int libre = 0;
      if (etat_.load(std::memory_order_relaxed) == 0 &&
          etat_.compare_exchange_weak(libre, 1, std::memory_order_acquire)) {
        return;
      }
      pauseAttente();
    }
    while (etat_.exchange(2, std::memory_order_acquire) != 0) etat_.wait(2);
  }
  void unlock() RELEASE() {
    if (etat_.exchange(0, std::memory_order_release) == 2) etat_.notify_one();
  }

 private:
  static constexpr int kTours = 1000;
  std::atomic<int> etat_{0};
};

// Holds a VerrouCourt for its scope.
class SCOPED_CAPABILITY GardeCourte {
 public:
  explicit GardeCourte(VerrouCourt& verrou) ACQUIRE(verrou) : verrou_(verrou) { verrou_.lock(); }
  ~GardeCourte() RELEASE() { verrou_.unlock(); }
  GardeCourte(const GardeCourte&) = delete;
  GardeCourte& operator=(const GardeCourte&) = delete;

 private:
  VerrouCourt& verrou_;
};

// One output stream shared by every thread. A piece is appended to the pending text;
// batches of it are written and flushed one at a time, in order, under the write lock,
// so pieces never interleave and keep their order. Until ecrireEnArrierePlan(), each
// thread writes the batch holding its piece before it returns. Afterwards a writer thread
// of the stream's own writes the batches, and a thread answering a client only appends
// (or writes one batch when much is pending).
class Flux {
 public:
  explicit Flux(FILE* f) : flux_(f) {}

  void ecrire(std::string_view texte, bool finDeLigne, std::string_view suite = {}) {
    std::size_t taille;
    {
      const GardeCourte garde(attente_);
      enAttente_.append(texte).append(suite);
      if (finDeLigne) enAttente_.push_back('\n');
      taille = enAttente_.size();
    }
    if (!enArrierePlan_.load() || taille >= kAttenteMax) {
      // Written by this thread, or by a batch written before it gets the lock.
      const MutexLock garde(ecriture_);
      ecrireUnLot();
    } else if (taille >= kSeuilAide && ecriture_.tryLock()) {
      ecrireUnLot();
      ecriture_.unlock();
    } else if (endormi_.load()) {
      reveil_.fetch_add(1);
      reveil_.notify_one();
    }
  }

  void demarrer() {
    const MutexLock garde(ecriture_);
    if (enArrierePlan_.load()) return;
    std::thread([this] { ecrivain(); }).detach();
    enArrierePlan_.store(true);
  }

  // Returns once every piece written so far has reached the stream: the batch taken
  // here holds whatever earlier batches did not.
  void vider() {
    const MutexLock garde(ecriture_);
    ecrireUnLot();
  }

 private:
  // Takes the pending text and writes it; the caller holds ecriture_.
  void ecrireUnLot() REQUIRES(ecriture_) {
    {
      const GardeCourte garde(attente_);
      lot_.swap(enAttente_);
    }
    if (lot_.empty()) return;
    std::fwrite(lot_.data(), 1, lot_.size(), flux_);
    std::fflush(flux_);
    lot_.clear();
  }

  // Lines come in bursts: the writer looks again a few times, a short while apart, before
  // it sleeps, so a thread appending a line seldom has to wake it (a wake-up costs the
  // appending thread more than the line; it may be holding the server lock). True when
  // a piece came meanwhile.
  bool arriveBientot() {
    for (int regard = 0; regard < kRegardsAvantSommeil; ++regard) {
      std::this_thread::sleep_for(kIntervalleRegards);
      if (!rienEnAttente()) return true;
    }
    return false;
  }

  bool rienEnAttente() {
    const GardeCourte garde(attente_);
    return enAttente_.empty();
  }

  void ecrivain() {
    priorite::demanderPrioriteHaute();
    for (;;) {
      if (rienEnAttente() && !arriveBientot()) {
        // Announces the sleep before looking again, so a piece appended after the look
        // sees the announce and wakes the writer.
        endormi_.store(true);
        const std::uint32_t r = reveil_.load();
        if (rienEnAttente()) reveil_.wait(r);
        endormi_.store(false);
        continue;
      }
      const MutexLock garde(ecriture_);
      ecrireUnLot();
    }
  }

  static constexpr int kRegardsAvantSommeil = 20;
  static constexpr std::chrono::microseconds kIntervalleRegards{100};

  FILE* const flux_;
  // Lock order: ecriture_, then attente_.
  Mutex ecriture_;                         // one batch written at a time
  std::string lot_ GUARDED_BY(ecriture_);  // the batch being written
  VerrouCourt attente_ ACQUIRED_AFTER(ecriture_);
  std::string enAttente_ GUARDED_BY(attente_);  // text not yet taken by a batch
  std::atomic<bool> enArrierePlan_{false};
  std::atomic<bool> endormi_{false};      // the writer thread waits on reveil_
  std::atomic<std::uint32_t> reveil_{0};  // bumped to wake it
};

// Never destroyed: the writer threads may still run while the process ends.
Flux& sortie() {
  static Flux* f = new Flux(stdout);
  return *f;
}

Flux& erreurs() {
  static Flux* f = new Flux(stderr);
  return *f;
}

}  // namespace

void ligne(std::string_view t) { sortie().ecrire(t, true); }

void ligne(std::string_view debut, std::string_view suite) { sortie().ecrire(debut, true, suite); }

void texte(std::string_view t) { sortie().ecrire(t, false); }

void erreurSysteme(const char* libelle) {
  const int numero = errno;
  std::string message(libelle);
  if (!message.empty()) message += ": ";
  message += std::strerror(numero);
  erreurs().ecrire(message, true);
  errno = numero;
}

void ecrireEnArrierePlan() {
  static std::once_flag une;
  std::call_once(une, [] {
    sortie().demarrer();
    erreurs().demarrer();
    // A process that ends through exit() writes what is still pending first.
    std::atexit(vider);
  });
}

void vider() {
  sortie().vider();
  erreurs().vider();
}

}  // namespace console

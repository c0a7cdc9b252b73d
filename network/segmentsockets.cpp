/*
 * Keeps socket numbers in a System V shared-memory segment, so that another process attaching
 * under the same key can read them. attacher comes first; without it, writes are dropped and reads
 * give 0.
 */
#include "network/segmentsockets.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "common/console.h"

key_t SegmentSockets::cle() { return ::ftok("keys", 1); }

bool SegmentSockets::attacher(const char* libelleEchec) {
  identifiant_ = ::shmget(cle(), kTaille, IPC_CREAT | 0666);
  // If shmget failed, the identifier is -1 and shmat fails too, so the single test below covers
  // both calls.
  void* adresse = ::shmat(identifiant_, nullptr, 0);
  // shmat's failure value is the address -1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (adresse == reinterpret_cast<void*>(-1)) {
    console::erreurSysteme(libelleEchec);
    adresse_ = nullptr;
    return false;
  }
  adresse_ = static_cast<volatile std::int32_t*>(adresse);
  return true;
}

void SegmentSockets::enregistrer(int entree, int fd) {
  if (adresse_ != nullptr && entree >= 0 && entree < kEntrees) adresse_[entree] = fd;
}

int SegmentSockets::lire(int entree) const {
  // 0 also stands for an entry with no socket, so callers need no separate error case.
  if (adresse_ == nullptr || entree < 0 || entree >= kEntrees) return 0;
  return adresse_[entree];
}

void SegmentSockets::detacherEtSupprimer() {
  if (adresse_ != nullptr && ::shmdt(const_cast<std::int32_t*>(adresse_)) != 0) {
    console::erreurSysteme("error de shmdt");
  }
  adresse_ = nullptr;
  if (::shmctl(identifiant_, IPC_RMID, nullptr) != 0) console::erreurSysteme("error de shmctl");
  identifiant_ = -1;
}

#include "network/segmentsockets.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstddef>

#include "common/console.h"

key_t SegmentSockets::cle() { return ::ftok("keys", 1); }

bool SegmentSockets::attacher(const char* libelleEchec, int places) {
  const auto taille = static_cast<std::size_t>(entreesSegmentPour(places)) * 4;
  identifiant_ = ::shmget(cle(), taille, IPC_CREAT | 0666);
  if (identifiant_ < 0 && errno == EINVAL) {
    // A segment of fewer slots, left by a server that ended without removing it: what it
    // recorded belonged to that process, which is gone.
    if (const int ancien = ::shmget(cle(), 0, 0); ancien >= 0) ::shmctl(ancien, IPC_RMID, nullptr);
    identifiant_ = ::shmget(cle(), taille, IPC_CREAT | 0666);
  }
  shmid_ds etat{};
  entrees_ = identifiant_ >= 0 && ::shmctl(identifiant_, IPC_STAT, &etat) == 0
                 ? static_cast<int>(etat.shm_segsz / 4)
                 : entreesSegmentPour(places);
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
  if (adresse_ != nullptr && entree >= 0 && entree < entrees_) adresse_[entree] = fd;
}

int SegmentSockets::lire(int entree) const {
  if (adresse_ == nullptr || entree < 0 || entree >= entrees_) return 0;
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

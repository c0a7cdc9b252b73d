#pragma once

#include <sys/types.h>

#include <cstdint>

// The socket segment shared by the server process and its supervisor: a System V
// shared-memory segment of 202 32-bit entries (808 bytes). Entries 0 to 99 hold the
// socket of each identified slot, 200 the listening socket, 201 the UDP announce socket;
// 0 records nothing. After the server process ends, the supervisor closes what it
// recorded and removes the segment.
class SegmentSockets {
 public:
  static constexpr int kEntrees = 202;
  static constexpr int kTaille = kEntrees * 4;  // 808 bytes
  static constexpr int kEntreeEcoute = 200;
  static constexpr int kEntreeUdp = 201;

  SegmentSockets() = default;
  SegmentSockets(const SegmentSockets&) = delete;
  SegmentSockets& operator=(const SegmentSockets&) = delete;

  // The key: ftok("keys", 1), or -1 when no file "keys" exists in the working directory.
  static key_t cle();

  // Gets the segment (created when missing, mode 0666) and attaches it. On failure
  // reports `libelleEchec` as perror does and returns false; the object then records
  // nothing.
  bool attacher(const char* libelleEchec);
  bool estAttache() const { return adresse_ != nullptr; }

  // Records a descriptor in an entry (ignored when not attached).
  void enregistrer(int entree, int fd);
  int lire(int entree) const;

  // Detaches ("error de shmdt" on failure) and removes the segment ("error de shmctl").
  void detacherEtSupprimer();

 private:
  int identifiant_ = -1;
  volatile std::int32_t* adresse_ = nullptr;
};

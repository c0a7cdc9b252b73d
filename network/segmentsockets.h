#pragma once

#include <sys/types.h>

#include <cstdint>

// The socket segment shared by the server process and its supervisor: a System V
// shared-memory segment of 32-bit entries, two per connection slot and two more. With the
// 100 slots of the default settings that is 202 entries (808 bytes): entries 0 to 99 hold
// the socket of each identified slot, 200 the listening socket, 201 the UDP announce
// socket. With N slots, entries 0 to N-1, 2N and 2N+1 (the segment's size says N). 0
// records nothing. After the server process ends, the supervisor closes what it recorded
// and removes the segment.
// The entries of a segment for `places` slots.
constexpr int entreesSegmentPour(int places) { return 2 * places + 2; }

class SegmentSockets {
 public:
  static constexpr int kPlacesParDefaut = 100;
  static constexpr int kEntrees = 2 * kPlacesParDefaut + 2;
  static constexpr int kTaille = kEntrees * 4;  // 808 bytes

  SegmentSockets() = default;
  SegmentSockets(const SegmentSockets&) = delete;
  SegmentSockets& operator=(const SegmentSockets&) = delete;

  // The key: ftok("keys", 1), or -1 when no file "keys" exists in the working directory.
  static key_t cle();

  // Gets the segment, sized for `places` slots (created when missing, mode 0666; one
  // left smaller by a server of fewer slots is made anew), and attaches it. On failure
  // reports `libelleEchec` as perror does and returns false; the object then records
  // nothing. The supervisor attaches with the default: it then sees the segment whole,
  // whatever its size.
  bool attacher(const char* libelleEchec, int places = kPlacesParDefaut);
  bool estAttache() const { return adresse_ != nullptr; }

  // The slots the attached segment has room for, and its two last entries.
  int places() const { return (entrees_ - 2) / 2; }
  int entreeEcoute() const { return entrees_ - 2; }
  int entreeUdp() const { return entrees_ - 1; }

  // Records a descriptor in an entry (ignored when not attached).
  void enregistrer(int entree, int fd);
  int lire(int entree) const;

  // Detaches ("error de shmdt" on failure) and removes the segment ("error de shmctl").
  void detacherEtSupprimer();

 private:
  int identifiant_ = -1;
  int entrees_ = kEntrees;
  volatile std::int32_t* adresse_ = nullptr;
};

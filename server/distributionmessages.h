#pragma once

#include <pthread.h>

#include <atomic>
#include <vector>

#include "common/mutex.h"

class TCPserveur;
class Utilisateur;

// The delivery of the users' messages: one message thread per identified slot, blocked in
// its receive on the System V queue for the key of the slot's user (it uses no CPU while
// idle), which writes each message to the slot's connection as it arrives. A thread is
// started after a successful identification or registration and stopped (and waited for)
// before the slot's user changes or the slot is freed, so no message is written to a
// connection that no longer holds its recipient. Never called with the server lock held:
// a message thread never takes it, so the reboot, which keeps the lock for good, stops
// them with it held.
class DistributionMessages {
 public:
  // `utilisateurs` holds the user of each slot (null: none); `serveur` sends on the slots.
  DistributionMessages(TCPserveur& serveur,
                       const std::vector<std::atomic<Utilisateur*>>& utilisateurs);
  DistributionMessages(const DistributionMessages&) = delete;
  DistributionMessages& operator=(const DistributionMessages&) = delete;

  // Starts the slot's thread for the user the slot holds now (none: nothing is started).
  void demarrer(int slot);
  // Stops the slot's thread and waits for its end; nothing when it runs none.
  void arreter(int slot);

 private:
  // The state of one slot's thread. `verrou` serialises starting and stopping it (its
  // connection thread and a reboot may both stop it).
  struct ThreadMessages {
    Mutex verrou;
    std::atomic<bool> actif{false};
    std::atomic<bool> arret{false};
    std::atomic<bool> termine{false};
    pthread_t thread GUARDED_BY(verrou){};
  };
  struct Demarrage;
  static void* executer(void* demarrage);
  // The thread's loop: the messages of the slot's user until it is stopped.
  void distribuer(int slot);

  TCPserveur& serveur_;
  const std::vector<std::atomic<Utilisateur*>>& utilisateurs_;
  std::vector<ThreadMessages> threads_;  // one per slot
};

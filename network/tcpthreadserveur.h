#pragma once

#include "common/mutex.h"
#include "network/tcpserveur.h"

// A TCP server that runs each accepted connection on a thread of its own, which calls
// the virtual Recevoir for the connection's slot. Threads are detached: they end on
// their own.
class TCPThreadServeur : public TCPserveur {
 public:
  explicit TCPThreadServeur(int port, int places = kNombrePlaces);
  // Ends the connections still open and waits for their threads (terminerConnexions).
  ~TCPThreadServeur() override;

  // Shuts down every open connection, so that each connection thread sees its peer go,
  // and waits until every connection thread has ended. Used before destruction.
  void terminerConnexions();

  void onConnect(int slot) override;

  // Start record of the two thread entry points; the thread releases it.
  struct Demarrage {
    TCPThreadServeur* serveur;
    int slot;
  };
  static void* startThreadEnvoyer(void* demarrage);
  static void* startThreadRecevoir(void* demarrage);

 protected:
  // Starts a detached thread at `entree` with a start record for the slot. False (and
  // "pthread_create" reported) when the thread could not be started.
  bool demarrerThread(void* (*entree)(void*), int slot);

 private:
  void finDeThread();

  Mutex verrouThreads_;
  CondVar threadTermine_;  // waited on with verrouThreads_
  int threadsActifs_ GUARDED_BY(verrouThreads_) = 0;
};

#include "network/tcpthreadserveur.h"

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>

#include "common/console.h"

TCPThreadServeur::TCPThreadServeur(int port, int places) : TCPserveur(port, places) {}

// A derived class's members are already gone here; if its Recevoir uses them, it must call
// terminerConnexions earlier, in its own destructor for instance.
TCPThreadServeur::~TCPThreadServeur() { terminerConnexions(); }

void TCPThreadServeur::terminerConnexions() {
  for (int slot = 0; slot < nombrePlaces(); ++slot) {
    if (const int fd = getSocket(slot); fd > 0) ::shutdown(fd, SHUT_RDWR);
  }
  const MutexLock garde(verrouThreads_);
  while (threadsActifs_ != 0) threadTermine_.wait(verrouThreads_);
}

bool TCPThreadServeur::demarrerThread(void* (*entree)(void*), int slot) {
  {
    const MutexLock garde(verrouThreads_);
    ++threadsActifs_;
  }
  auto* demarrage = new Demarrage{this, slot};
  pthread_t thread;
  const int erreur = ::pthread_create(&thread, nullptr, entree, demarrage);
  if (erreur != 0) {
    delete demarrage;
    finDeThread();
    errno = erreur;
    console::erreurSysteme("pthread_create");
    return false;
  }
  ::pthread_detach(thread);
  return true;
}

void TCPThreadServeur::onConnect(int slot) {
  // Without a thread nothing else would free the slot.
  if (!demarrerThread(&TCPThreadServeur::startThreadRecevoir, slot)) libererPlace(slot);
}

void* TCPThreadServeur::startThreadEnvoyer(void* d) {
  auto* demarrage = static_cast<Demarrage*>(d);
  TCPThreadServeur* serveur = demarrage->serveur;
  const int slot = demarrage->slot;
  delete demarrage;
  serveur->Envoyer(slot);
  serveur->finDeThread();
  return nullptr;
}

void* TCPThreadServeur::startThreadRecevoir(void* d) {
  auto* demarrage = static_cast<Demarrage*>(d);
  TCPThreadServeur* serveur = demarrage->serveur;
  const int slot = demarrage->slot;
  delete demarrage;
  serveur->Recevoir(slot);
  serveur->finDeThread();
  return nullptr;
}

void TCPThreadServeur::finDeThread() {
  // The thread's last act on the server: nothing of it is touched after the unlock.
  const MutexLock garde(verrouThreads_);
  --threadsActifs_;
  threadTermine_.signalAll();
}

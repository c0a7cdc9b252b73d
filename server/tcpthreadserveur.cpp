/*
 * Gives a connection its own detached threads: onConnect starts the receiving one, whose static
 * entry point unpacks the server and slot, then runs Recevoir.
 */
#include "tcpthreadserveur.h"

#include <pthread.h>

#include <cerrno>

#include "console.h"

TCPThreadServeur::TCPThreadServeur(int port) : TCPserveur(port) {}

TCPThreadServeur::~TCPThreadServeur() = default;

bool TCPThreadServeur::demarrerThread(void* (*entree)(void*), int slot) {
  // On the heap because the new thread may read it after this function returns; that thread
  // deletes it, or the failure branch does.
  auto* demarrage = new Demarrage{this, slot};
  pthread_t thread;
  const int erreur = ::pthread_create(&thread, nullptr, entree, demarrage);
  if (erreur != 0) {
    delete demarrage;
    // pthread_create returns its error code without setting errno.
    errno = erreur;
    console::erreurSysteme("pthread_create");
    return false;
  }
  ::pthread_detach(thread);
  return true;
}

void TCPThreadServeur::onConnect(int slot) {
  // Without a thread nothing would serve the slot, so it is given back.
  if (!demarrerThread(&TCPThreadServeur::startThreadRecevoir, slot)) libererPlace(slot);
}

void* TCPThreadServeur::startThreadEnvoyer(void* d) {
  auto* demarrage = static_cast<Demarrage*>(d);
  TCPThreadServeur* serveur = demarrage->serveur;
  const int slot = demarrage->slot;
  delete demarrage;
  serveur->Envoyer(slot);
  return nullptr;
}

void* TCPThreadServeur::startThreadRecevoir(void* d) {
  auto* demarrage = static_cast<Demarrage*>(d);
  TCPThreadServeur* serveur = demarrage->serveur;
  const int slot = demarrage->slot;
  delete demarrage;
  serveur->Recevoir(slot);
  return nullptr;
}

// To stop a message thread, the slot's stop flag is set and SIGUSR1 is sent to it until
// it has ended: the handler does nothing and is installed without SA_RESTART, so the
// blocking receive returns EINTR and the loop sees the flag.
#include "server/distributionmessages.h"

#include <errno.h>
#include <signal.h>
#include <time.h>

#include <mutex>
#include <string>
#include <string_view>

#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/priorite.h"
#include "network/filemessages.h"
#include "network/tcpserveur.h"

namespace {

// How often a stopping message thread is signalled until it has ended.
constexpr timespec kIntervalleReveil{0, 1000000};
// Pause after a receive that failed for another reason than a signal.
constexpr timespec kPauseApresEchec{0, 100000000};

void reveilSansEffet(int) {}

// Installs the wake-up handler once for the process.
void installerReveil() {
  static std::once_flag fait;
  std::call_once(fait, [] {
    struct sigaction action {};
    action.sa_handler = reveilSansEffet;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked receive returns EINTR
    if (::sigaction(SIGUSR1, &action, nullptr) != 0) console::erreurSysteme("sigaction");
  });
}

}  // namespace

// What a message thread needs to start: its delivery and its slot.
struct DistributionMessages::Demarrage {
  DistributionMessages* distribution;
  int slot;
};

DistributionMessages::DistributionMessages(
    TCPserveur& serveur, const std::vector<std::atomic<Utilisateur*>>& utilisateurs)
    : serveur_(serveur), utilisateurs_(utilisateurs), threads_(utilisateurs.size()) {}

void DistributionMessages::demarrer(int slot) {
  installerReveil();
  ThreadMessages& etat = threads_[static_cast<std::size_t>(slot)];
  const MutexLock garde(etat.verrou);
  // A reboot may have emptied the slot meanwhile: then no thread is needed.
  if (etat.actif.load() || utilisateurs_[static_cast<std::size_t>(slot)].load() == nullptr) return;
  etat.arret.store(false);
  etat.termine.store(false);
  auto* demarrage = new Demarrage{this, slot};
  const int erreur =
      ::pthread_create(&etat.thread, nullptr, &DistributionMessages::executer, demarrage);
  if (erreur != 0) {
    delete demarrage;
    errno = erreur;
    console::erreurSysteme("pthread_create");
    return;
  }
  etat.actif.store(true);
}

void DistributionMessages::arreter(int slot) {
  ThreadMessages& etat = threads_[static_cast<std::size_t>(slot)];
  const MutexLock garde(etat.verrou);
  if (!etat.actif.load()) return;
  etat.arret.store(true);
  // A signal that lands just before the thread enters its receive is lost; the next one
  // interrupts the receive.
  while (!etat.termine.load()) {
    ::pthread_kill(etat.thread, SIGUSR1);
    ::nanosleep(&kIntervalleReveil, nullptr);
  }
  ::pthread_join(etat.thread, nullptr);
  etat.actif.store(false);
}

void* DistributionMessages::executer(void* demarrage) {
  auto* d = static_cast<Demarrage*>(demarrage);
  DistributionMessages* distribution = d->distribution;
  const int slot = d->slot;
  delete d;
  // A message is written the moment it arrives, even when every core answers requests.
  priorite::demanderPrioriteHaute();
  distribution->distribuer(slot);
  distribution->threads_[static_cast<std::size_t>(slot)].termine.store(true);
  return nullptr;
}

void DistributionMessages::distribuer(int slot) {
  // User records live until the registry is destroyed, and a reboot stops every message
  // thread first, so the loop reads the slot's user without the server lock.
  const ThreadMessages& etat = threads_[static_cast<std::size_t>(slot)];
  const std::atomic<Utilisateur*>& utilisateur = utilisateurs_[static_cast<std::size_t>(slot)];
  while (!etat.arret.load()) {
    Utilisateur* destinataire = utilisateur.load();
    if (destinataire == nullptr) return;
    const long cle = destinataire->getCleMessage();
    std::string texte;
    if (!FileMessages::recevoir(cle, texte)) {
      if (errno == EINTR) continue;
      console::erreurSysteme("msgrcv");
      // A queue that fails for good must not make the loop spin.
      ::nanosleep(&kPauseApresEchec, nullptr);
      continue;
    }
    if (utilisateur.load() == destinataire) {
      serveur_.Envoyer(slot, std::string_view(texte));
    } else {
      // The slot lost its user while the text was taken: it stays mail.
      FileMessages::deposer(cle, texte);
    }
  }
}

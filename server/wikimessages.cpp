// User messaging: the message thread of each identified slot and code 22.
//
// A message thread blocks in its receive on the queue for the key of the slot's user; it
// uses no CPU while idle. To stop it, the slot's stop flag is set and SIGUSR1 is sent to
// it until it has ended: the handler does nothing and is installed without SA_RESTART, so
// the blocking receive returns EINTR and the loop sees the flag.
#include <errno.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/priorite.h"
#include "network/filemessages.h"
#include "protocol/phrases.h"
#include "server/wiki.h"

namespace {

using phrases::kMessageEnvoye;
// How often a stopping message thread is signalled until it has ended.
constexpr timespec kIntervalleReveil{0, 1000000};
// Pause after a receive that failed for another reason than a signal.
constexpr timespec kPauseApresEchec{0, 100000000};

// What a message thread needs to start: its server and its slot.
struct DemarrageThreadMessages {
  Wiki* wiki;
  int slot;
};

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

void Wiki::demarrerThreadMessages(int slot) {
  installerReveil();
  ThreadMessages& etat = threadsMessages_[slot];
  const MutexLock garde(etat.verrou);
  // A reboot may have emptied the slot meanwhile: then no thread is needed.
  if (etat.actif.load() || getUtilisateur(slot) == nullptr) return;
  etat.arret.store(false);
  etat.termine.store(false);
  auto* demarrage = new DemarrageThreadMessages{this, slot};
  const int erreur = ::pthread_create(&etat.thread, nullptr, &Wiki::startThreadMessages, demarrage);
  if (erreur != 0) {
    delete demarrage;
    errno = erreur;
    console::erreurSysteme("pthread_create");
    return;
  }
  etat.actif.store(true);
}

void Wiki::arreterThreadMessages(int slot) { attendreFinThreadMessages(slot); }

void Wiki::attendreFinThreadMessages(int slot) {
  ThreadMessages& etat = threadsMessages_[slot];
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

void* Wiki::startThreadMessages(void* demarrage) {
  auto* d = static_cast<DemarrageThreadMessages*>(demarrage);
  Wiki* wiki = d->wiki;
  const int slot = d->slot;
  delete d;
  // A message is written the moment it arrives, even when every core answers requests.
  priorite::demanderPrioriteHaute();
  wiki->verifierMessage(slot);
  wiki->threadsMessages_[slot].termine.store(true);
  return nullptr;
}

void Wiki::verifierMessage(int slot) {
  // User records live until the registry is destroyed, and a reboot stops every message
  // thread first, so the loop reads the slot's user without the server lock.
  const ThreadMessages& etat = threadsMessages_[slot];
  while (!etat.arret.load()) {
    Utilisateur* destinataire = getUtilisateur(slot);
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
    if (getUtilisateur(slot) == destinataire) {
      Envoyer(slot, std::string_view(texte));
    } else {
      // The slot lost its user while the text was taken: it stays mail.
      FileMessages::deposer(cle, texte);
    }
  }
}

void Wiki::envoyerMessageA(int slot, const char* requete) {
  const auto champs = lireChamps(requete);
  const std::string& nom = champs[0];
  Utilisateur* destinataire = hierarchieUtilisateur_->estUtilisateur(nom);
  if (destinataire == nullptr) {
    Envoyer(slot, "Aucun utilisateur " + nom + " trouvé sur ce serveur.");
    return;
  }
  const std::string expediteur = getUtilisateur(slot)->getNom();
  const char* forme = destinataire->estConnecte() ? "|conversation] " : "|mail] ";
  std::string message = "98#[" + expediteur + forme + expediteur + " : ";
  // The queue carries at most FileMessages::kTailleMax bytes: a longer message would
  // arrive cut while its sender read that it was sent.
  if (message.size() + champs[1].size() > FileMessages::kTailleMax) {
    const std::size_t place =
        FileMessages::kTailleMax - std::min(message.size(), FileMessages::kTailleMax);
    Envoyer(slot, std::string(phrases::kMessageTropLong) + std::to_string(place) +
                      std::string(phrases::kMessageTropLongFin));
    return;
  }
  message += champs[1];
  // Queued once the server lock is released (a full queue may make the send wait); the
  // sender's reply says whether the queue took it.
  remettre(slot, destinataire, std::move(message), kMessageEnvoye, phrases::kMessageNonRemis);
}

// Administration: save, reboot, crash (codes 30, 28, 27).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "accounts/hierarchieutilisateur.h"
#include "common/console.h"
#include "documents/actionsdisque.h"
#include "documents/hierarchiedoc.h"
#include "protocol/phrases.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/wiki.h"
#include "store/reprise.h"

namespace {

using phrases::kEnregistrementReussi;
using phrases::kRedemarrage;

}  // namespace

// Two saves never run at once: they would write the same temporary files. Taken before
// the journal's committing role (Journal::Sauvegarde).
Mutex& Wiki::verrouEnregistrement() {
  static Mutex verrou;
  return verrou;
}

void Wiki::sauvegarderTout() {
  const MutexLock garde(verrouEnregistrement());
  // What is noted is committed and its moves and removals are on disk; no other commit
  // runs until the mark, so the files written hold exactly the records it lets go.
  store::Journal::Sauvegarde sauvegarde(*journal_);
  // The save writes its own files (textes_bannis included) before its mark.
  const actionsdisque::Immediat immediat;
  // Each save reports its own failures; the next one runs all the same.
  hierarchieDoc_->enregistrerEnDur();
  hierarchieDoc_->enregistrerArticleEnAttenteBannis();
  hierarchieUtilisateur_->enregistrerGroupesEnDur();
  hierarchieUtilisateur_->enregistrerUtilisateursEnDur();
  hierarchieUtilisateur_->enregistrerHistoriqueUtilisateurs();
  // Every file and directory written (new categories' directories included) reaches the
  // disk before the records they now hold are let go.
  const int repertoire = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synchronise = repertoire >= 0 && ::syncfs(repertoire) == 0;
  if (repertoire >= 0) ::close(repertoire);
  if (!synchronise) {
    console::erreurSysteme("syncfs");
    return;
  }
  try {
    sauvegarde.marquer(store::etatsAGarder(*hierarchieUtilisateur_));
  } catch (const store::ErreurJournal& e) {
    // The records stay: the next start applies them again over the saved files.
    console::ligne(e.what());
  }
}

void Wiki::enregistrer(int slot) {
  // Runs inside the dispatcher's shared Section: reads go on, nothing changes meanwhile.
  sauvegarderTout();
  Envoyer(slot, kEnregistrementReussi);
}

void Wiki::reboot() {
  // The section is never left: no handler runs on a registry or a tree again, the save
  // reads a still state, and the process ends without releasing the lock.
  Section section(*this, kEnExclusif);
  sauvegarderTout();
  console::ligne(kRedemarrage);
  // Message threads do not take the server lock: end them before what they read goes.
  for (int slot = 0; slot < nombrePlaces(); ++slot) {
    utilisateurs_[slot].store(nullptr);
    distribution_.arreter(slot);
  }
  liberer();
  serveur_.fermerEcoute();
  console::vider();
  std::fflush(nullptr);
  ::_exit(0);
}

void Wiki::crash() {
  // As a fault would: nothing saved, nothing released, the segment left to the supervisor
  // (the console keeps the lines already written).
  console::vider();
  ::raise(SIGKILL);
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(27, w.crash());
COMMANDE_PAR_ETAPES(28, w.reboot());
COMMANDE_EN_PARTAGE(30, w.enregistrer(s));

#include "common/combineur.h"

#include "common/pause.h"

Combineur::Combineur(VerrouServeur& verrou, void (*finDeLot)())
    : verrou_(verrou), finDeLot_(finDeLot) {}

void Combineur::executer(Appel appel, void* contexte) {
  Tache tache;
  tache.appel = appel;
  tache.contexte = contexte;
  Tache* tete = tete_.load(std::memory_order_relaxed);
  do {
    tache.suivante = tete;
  } while (!tete_.compare_exchange_weak(tete, &tache));
  // With the role free, this thread runs what is queued. Its own change may not be there:
  // a batch that ended while this thread was between its push and this exchange took
  // it, and that batch's threads are still to wake this one.
  if (!actif_.exchange(true) && combiner(tete_.exchange(nullptr), tache)) {
    if (tache.erreur) std::rethrow_exception(tache.erreur);
    return;
  }
  // The thread running batches takes this change in its next batch, or hands it over.
  int etat;
  while ((etat = tache.etat.load(std::memory_order_acquire)) == kEnAttente ||
         etat == kPreparezVous) {
    if (etat == kPreparezVous) {
      // The batch before this thread's own is running: wait awake a while.
      for (int tour = 0; tour < kToursEveille && tache.etat.load() == kPreparezVous; ++tour) {
        pauseAttente();
      }
    }
    tache.etat.wait(etat, std::memory_order_acquire);
  }
  if (etat == kAVousDeCombiner) {
    combiner(transmis_, tache);
  } else {
    for (Tache* t : tache.aReveiller) reveiller(t);
  }
  if (tache.erreur) std::rethrow_exception(tache.erreur);
}

bool Combineur::combiner(Tache* lot, const Tache& propre) {
  if (lot == nullptr) {
    transmettre();
    return false;
  }
  // Oldest first: the queue is a stack.
  Tache* ordre = nullptr;
  while (lot != nullptr) {
    Tache* suivante = lot->suivante;
    lot->suivante = ordre;
    ordre = lot;
    lot = suivante;
  }
  {
    VerrouExclusif garde(verrou_);
    bool suivantPrepare = false;
    for (Tache* t = ordre; t != nullptr; t = t->suivante) {
      try {
        t->appel(t->contexte);
      } catch (...) {
        t->erreur = std::current_exception();
      }
      if (!suivantPrepare) suivantPrepare = preparerSuivant();
    }
    if (finDeLot_ != nullptr) finDeLot_();
  }
  // The next batch may start while this one's threads are woken.
  std::vector<Tache*> autres;
  bool proprePresente = false;
  for (Tache* t = ordre; t != nullptr; t = t->suivante) {
    if (t == &propre) {
      proprePresente = true;
    } else {
      autres.push_back(t);
    }
  }
  transmettre();
  // A tree: this thread wakes the first two, each woken thread the next two of its own.
  for (std::size_t i = 0; i < autres.size(); ++i) {
    for (std::size_t k = 0; k < 2; ++k) {
      const std::size_t enfant = 2 * i + 2 + k;
      if (enfant < autres.size()) autres[i]->aReveiller[k] = autres[enfant];
    }
  }
  for (std::size_t i = 0; i < 2 && i < autres.size(); ++i) reveiller(autres[i]);
  return proprePresente;
}

void Combineur::reveiller(Tache* tache) {
  if (tache == nullptr) return;
  tache->etat.store(kFaite, std::memory_order_release);
  // The woken thread may return at once and end its task: nothing of it is read after.
  tache->etat.notify_one();
}

bool Combineur::preparerSuivant() {
  // Only the thread holding the role takes from the queue, and a push changes only its
  // head: the links below the head stay as they are until the next hand-over.
  Tache* plusAncienne = tete_.load();
  if (plusAncienne == nullptr) return false;
  while (plusAncienne->suivante != nullptr) plusAncienne = plusAncienne->suivante;
  plusAncienne->etat.store(kPreparezVous, std::memory_order_release);
  plusAncienne->etat.notify_one();
  return true;
}

void Combineur::transmettre() {
  for (;;) {
    Tache* lot = tete_.exchange(nullptr);
    if (lot != nullptr) {
      Tache* plusAncienne = lot;
      while (plusAncienne->suivante != nullptr) plusAncienne = plusAncienne->suivante;
      transmis_ = lot;
      plusAncienne->etat.store(kAVousDeCombiner, std::memory_order_release);
      plusAncienne->etat.notify_one();
      return;
    }
    actif_.store(false);
    // A change queued after the exchange above, whose thread found the role taken, would
    // wait for ever: take the role back for it unless another thread has.
    if (tete_.load() == nullptr || actif_.exchange(true)) return;
  }
}

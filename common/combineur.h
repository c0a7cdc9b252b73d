#pragma once

#include <atomic>
#include <exception>
#include <vector>

#include "common/verrouserveur.h"

// Runs short changes under the exclusive server lock in batches. A thread that brings a
// change while another thread holds the lock for a batch leaves it in a queue and sleeps;
// the next batch runs every change queued meanwhile, one after the other, under one
// acquisition of the lock, then wakes their threads together. Each hand-over of the lock
// to a sleeping thread costs a wake-up, far longer than a change to the tree: batching
// pays it once per batch instead of once per change, so writes that all go through the
// one lock keep up with many connections. The thread that ran a batch hands the next one
// to the thread of its oldest change and returns: no thread runs batch after batch while
// its own client waits. That thread is woken while the batch still runs, so the lock
// passes from batch to batch without waiting for a wake-up.
//
// A change must not wait (for a client, an edit lock, a full message queue): it holds up
// every change of its batch. It may run on another thread than the one that brought it,
// which sleeps until it has run; an exception it throws is thrown again in that thread.
class Combineur {
 public:
  using Appel = void (*)(void*);

  // `finDeLot`, when given, runs at the end of each batch, the lock still held.
  Combineur(VerrouServeur& verrou, void (*finDeLot)());
  Combineur(const Combineur&) = delete;
  Combineur& operator=(const Combineur&) = delete;

  // Runs `changement()` under the exclusive lock, here or on the thread running a batch;
  // returns once it has run. Never called with the server lock held.
  template <class F>
  void executer(F& changement) EXCLUDES(verrou_) {
    executer([](void* f) { (*static_cast<F*>(f))(); }, &changement);
  }
  void executer(Appel appel, void* contexte) EXCLUDES(verrou_);

 private:
  struct Tache {
    Appel appel;
    void* contexte;
    std::exception_ptr erreur;
    // kEnAttente, then kFaite, or kAVousDeCombiner when this thread runs the next batch
    // (kPreparezVous before that, when it is woken early).
    std::atomic<int> etat{0};
    Tache* suivante = nullptr;
    // The threads this one wakes once woken itself, when its batch is done: the wake-ups
    // of a batch spread over its threads instead of queuing on one.
    Tache* aReveiller[2] = {nullptr, nullptr};
  };
  static constexpr int kEnAttente = 0;
  static constexpr int kFaite = 1;
  static constexpr int kAVousDeCombiner = 2;
  static constexpr int kPreparezVous = 3;
  // Pauses of a thread woken early before it sleeps again (some hundreds of microseconds).
  static constexpr int kToursEveille = 20000;

  // Runs `lot` (newest first, as queued) oldest first under the lock, hands the queue on
  // (or lets the role go when it is empty), then wakes the threads of the batch's other
  // changes. Called by the one thread that holds the role. True when `propre`, the
  // calling thread's own change, was in the batch.
  bool combiner(Tache* lot, const Tache& propre) EXCLUDES(verrou_);
  // Marks a task done and wakes its thread, which then wakes its own aReveiller.
  static void reveiller(Tache* tache);
  // Wakes the thread of the oldest change queued, if any, which runs the next batch: it
  // wakes while this batch runs and waits awake, so the hand-over costs no wake-up.
  // Returns false when the queue is empty.
  bool preparerSuivant();
  // With the role held and the batch done: gives what is queued to the thread of its
  // oldest change, or lets the role go (and takes it back if a change came meanwhile).
  void transmettre();

  VerrouServeur& verrou_;
  void (*finDeLot_)();
  // The queue: a stack of changes pushed by their threads.
  std::atomic<Tache*> tete_{nullptr};
  // True while one thread holds the role of running batches.
  std::atomic<bool> actif_{false};
  // The batch handed to the thread woken with kAVousDeCombiner; written by the thread
  // handing the role on, read by the one taking it (ordered by the task's state).
  Tache* transmis_ = nullptr;
};

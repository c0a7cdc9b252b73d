#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/mutex.h"
#include "store/changement.h"
#include "store/enregistrement.h"
#include "store/sqlite.h"

namespace store {

// A failure of wiki.db: its message is a whole sentence for the console.
class ErreurJournal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Console texts of the journal.
inline constexpr std::string_view kIllisible = "La base wiki.db ne peut pas être lue (";
inline constexpr std::string_view kIllisibleFin =
    ") : le serveur ne démarre pas, pour ne pas servir un état plus ancien que ce qui a été "
    "confirmé.";
inline constexpr std::string_view kTronque = "Enregistrement incomplet ignoré dans wiki.db : n° ";
inline constexpr std::string_view kDefaillance =
    "wiki.db : le disque a refusé une écriture ; plus aucun changement ne sera confirmé "
    "avant le redémarrage du serveur.";
inline constexpr std::string_view kVersionInconnue =
    "wiki.db a été écrite par une version plus récente du serveur";

// The database of confirmed changes, `wiki.db` in the data directory: WAL journal, every
// commit on disk before its replies, one writing connection. Handlers note records under
// the server lock into the pending batch; the journal's committing thread commits a batch
// in one transaction with no server lock held, and `valider` returns once the batch of a
// change is committed and flushed, before its replies go; the observers (features with
// tables of their own in wiki.db) write in the same transaction. `enregistrer` and
// `reboot` mark the records saved once the files of the store are synced.
//
// Group commit: every writer whose change is pending when a commit starts is served by
// it; a writer that comes while a commit runs joins the next one, which starts as soon as
// that commit ends. Two of the journal's own threads, at the priority of the short
// latency-bound threads (every writer waits for them), make a batch durable in turn, so
// the work of one batch overlaps the disk flush of the one before:
//   - the committing thread writes the batch's transaction (records, observers) into the
//     WAL, which SQLite does not flush at commit (synchronous NORMAL);
//   - the durability thread then flushes the WAL once for every batch committed since its
//     last flush (and the data files written at once), runs the batches' disk actions in
//     order, and wakes the first few of the writers served: each of them wakes a few more.
// A transaction is thus confirmed only once the WAL holding it is on disk, as with full
// synchronous commits. SQLite's NORMAL mode keeps the database consistent at any cut:
// the WAL is flushed before each checkpoint and its header when it starts again.
// Checkpoints copy the WAL into the database on a connection and a thread of their own,
// beside the commits; the committing thread finishes one itself, between two commits,
// only when the WAL has grown long, so that it starts again from its beginning.
//
// What the tables hold (schema version kVersionSchema, in user_version):
//   changements(sequence, donnees): the records after the last save, in order, each as
//     encoder() makes it;
//   etat(cle, valeur): "enregistre", the last sequence number the files hold; "disque",
//     the last sequence number whose actions on disk (moves, removals) have run.
class Journal {
 public:
  static constexpr int kVersionSchema = 1;

  // Opens or creates the database at `chemin`. Throws ErreurJournal with the console
  // sentence when it cannot be opened or read.
  explicit Journal(const std::string& chemin);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Adds a feature's observer, which creates its tables now (in a transaction). Before
  // any change is noted.
  void ajouterObservateur(Observateur& observateur);

  // --- Under the server lock -------------------------------------------------------
  // Appends a record to the pending batch; returns its sequence number. The observers
  // see document changes at the commit.
  std::uint64_t noter(Contenu contenu);
  // A data file written at once by the change being made: it (and its directory) is
  // synced by the commit of the batch, before the replies. Returns the batch's number
  // (for valider).
  std::uint64_t noterSynchronisation(std::string chemin);
  // An action on disk of the change (a move, a removal), run after the batch's commit,
  // in order with the others, with no server lock held. Returns the batch's number.
  std::uint64_t noterAction(std::function<void()> action);
  // The sequence number of the last record noted (0 before any).
  std::uint64_t dernierNote() const;
  // The records and disk actions of one change, gathered while it is made and noted
  // together: a commit taking the pending batch meanwhile takes all of them or none (a
  // record without its companion, or an action before its record, would be what a kill
  // at the wrong instant leaves).
  struct Ensemble {
    std::vector<Contenu> contenus;
    std::vector<std::function<void()>> actions;
    bool vide() const { return contenus.empty() && actions.empty(); }
  };
  // Where an ensemble went: its last record's sequence number (0 when it has none) and
  // its batch's number, for valider.
  struct Place {
    std::uint64_t sequence = 0;
    std::uint64_t lot = 0;
  };
  // Appends the ensemble to the pending batch at once.
  Place noterEnsemble(Ensemble ensemble);

  // --- With no server lock ---------------------------------------------------------
  // Returns once every record up to `sequence` and every batch up to `lot` (a number
  // that noterSynchronisation or noterAction returned) are committed, their files synced
  // and their disk actions run: one commit serves every record noted before it starts.
  // valider(0): commits whatever is pending (files to sync, actions without a record of
  // their own). Throws ErreurJournal when one of those batches could not be committed.
  // After a failure of the disk (a write or a flush of wiki.db or of a data file), the
  // journal is failed until the process ends: no later batch is written, every one of
  // them fails so (memory is ahead of the disk from that change on, and a later commit
  // would confirm changes that rest on a lost one). A batch refused by an observer fails
  // alone: the database and the disk are unharmed.
  void valider(std::uint64_t sequence, std::uint64_t lot = 0);
  // True once the journal is failed.
  bool defaillant() const { return defaillant_.load(); }

  // --- Start -------------------------------------------------------------------------
  struct Reprise {
    std::vector<Enregistrement> enregistrements;  // after the last save, in order
    std::uint64_t disque = 0;  // records up to this one have their disk actions done
    int tronques = 0;          // records that could not be decoded (dropped)
  };
  // Reads the records to replay. A record that does not decode is dropped with a console
  // line. Throws ErreurJournal when the database cannot be read.
  Reprise lireReprise();

  // --- Save --------------------------------------------------------------------------
  // Held for a whole save: commits what is pending, runs its actions, and keeps any
  // other commit out until `marquer` or the end, so the files written are those of a
  // still state that the mark then names.
  class SCOPED_CAPABILITY Sauvegarde {
   public:
    explicit Sauvegarde(Journal& journal) ACQUIRE(journal.commitVerrou_);
    ~Sauvegarde() RELEASE();
    Sauvegarde(const Sauvegarde&) = delete;
    Sauvegarde& operator=(const Sauvegarde&) = delete;
    // Once the store's files and directories are synced: every record so far is marked
    // saved and removed; `gardes` (the state that the files do not hold, such as the
    // waiting lists) are written as the first records after the mark. One transaction.
    void marquer(const std::vector<Contenu>& gardes);

   private:
    Journal& journal_;
  };

  // A batch committed to the WAL, not yet durable (below).
 private:
  struct Commis;

 public:
  // Held while a backup takes its still copy of the store. Made under the shared server
  // lock: commits what is pending into the WAL at once (no flush, no waiting for one) and
  // keeps every other commit, save and disk action out until it ends, so the files and
  // the database hold the same changes. `rendreDurable`, with no server lock, then waits
  // for the batches before it, flushes its own and runs their disk actions; `copier`
  // writes the database into a new file (SQLite's online backup).
  class Instantane {
   public:
    explicit Instantane(Journal& journal);
    // Makes durable what it committed when rendreDurable was not called.
    ~Instantane();
    Instantane(const Instantane&) = delete;
    Instantane& operator=(const Instantane&) = delete;
    // Throws ErreurJournal when the batch it committed could not be made durable.
    void rendreDurable();
    // Throws ErreurJournal with SQLite's reason.
    void copier(const std::string& destination);

   private:
    Journal& journal_;
    std::vector<Commis> commis_;  // the one batch it committed
    bool durable_ = false;
  };

  // A feature's own transaction on the writing connection between the commits of the
  // batches (the search index built in the background, a chunk at a time): holds the
  // committing role, so no batch commits and no save runs meanwhile. Taking it never
  // waits, so it may be tried under the server lock (the save takes the server lock, then
  // the role: waiting for the role under the lock could deadlock with it).
  class Exclusivite {
   public:
    // Takes the role when no thread has it; otherwise obtenue() is false.
    explicit Exclusivite(Journal& journal);
    // Gives the role back: the committing thread goes on with what waits.
    ~Exclusivite();
    Exclusivite(const Exclusivite&) = delete;
    Exclusivite& operator=(const Exclusivite&) = delete;
    bool obtenue() const { return obtenue_; }
    // True when every record noted is committed: read under the server lock, the tree
    // and the database then hold the same changes.
    bool aJour() const;
    // Commits what is pending (records, syncs, disk actions), with no server lock held.
    void committerAttente();
    sqlite3* db() const { return journal_.db_; }

   private:
    Journal& journal_;
    bool obtenue_ = false;
  };

  // A read-only connection for a reader thread (a search, a history listing), taken
  // from the journal's reading pool and given back when the handle goes. It sees the last
  // commit. Throws ErreurJournal when the database cannot be opened.
  using Lecture = PoolLecture::Connexion;
  Lecture lecture();

  // The writing connection, for tests and tools that run on a still server.
  sqlite3* ecriture() { return db_; }
  const std::string& chemin() const { return chemin_; }

 private:
  struct Attente {
    std::uint64_t sequence;
    Contenu contenu;
  };
  // What a commit took: the last record's sequence number and the batch's number.
  struct Pris {
    std::uint64_t dernier = 0;
    std::uint64_t lot = 0;
  };
  // How many writers a commit wakes, and how many each woken writer wakes in turn.
  static constexpr std::size_t kEveils = 4;
  // A writer waiting in valider, until `servi`; then it wakes its `enfants`.
  struct Attendant {
    std::uint64_t sequence;
    std::uint64_t lot;
    std::atomic<int> servi{0};
    std::array<Attendant*, kEveils> enfants{};
  };
  // A batch committed to the WAL, not yet durable: what the durability thread does for it.
  struct Commis {
    Pris pris;
    std::uint64_t premier = 0;  // its first record (0: none)
    std::vector<std::string> synchronisations;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> actions;
  };
  // Commits what is pending into the WAL (commitVerrou_ held): records, observers, marks.
  // Not yet durable: rendreDurable follows, on the durability thread or (drained) inline.
  Commis committer() REQUIRES(commitVerrou_);
  // Writes a batch's records in one transaction; throws on a failure.
  void ecrireLot(const std::vector<Attente>& lot, std::uint64_t numero) REQUIRES(commitVerrou_);
  // Notes a failure of the disk from the record `sequence` and the batch `lot` on: the
  // journal is failed, every record and batch from those on refused.
  void noterDefaillance(std::uint64_t sequence, std::uint64_t lot);
  // Flushes the data files and the WAL of the given batches (committed in that order),
  // runs their disk actions, and tells their writers. Failures are the batches' own.
  void rendreDurable(std::vector<Commis>& commis);
  // Hands a committed batch to the durability thread.
  void remettre(Commis commis);
  // Returns once the durability thread has done everything handed to it (commitVerrou_
  // held, so nothing more comes meanwhile): a save or a feature's own transaction then
  // commits and flushes inline, its disk actions after those before.
  void attendreDurabilite() REQUIRES(commitVerrou_);
  // Commits what is pending and makes it durable on this thread (commitVerrou_ held).
  void committerEtRendreDurable() REQUIRES(commitVerrou_);
  // The durability thread: a flush each time batches are committed.
  void durabilite();
  // The checkpointing thread: copies the WAL into the database, beside the commits.
  void pointeur();
  // Flushes the WAL (opened on first use; SQLite keeps the file while it is open).
  void synchroniserWal();
  // A passive checkpoint on `db` (pointVerrou_ held): copies what is committed, waits for
  // no one, and notes how far it copied.
  void copierWal(sqlite3* db) REQUIRES(pointVerrou_);
  void noterEchec(std::uint64_t premier, std::uint64_t dernier, std::uint64_t lot);
  // Tells the writers what a commit (or a save's mark) made durable, and wakes those it
  // served.
  void publier(std::uint64_t dernier, std::uint64_t lot);
  static void reveiller(Attendant* attendant);
  // True once every record up to `sequence` and every batch up to `lot` is durable.
  bool servi(std::uint64_t sequence, std::uint64_t lot) const;
  // The committing thread: a commit each time a writer asks for one.
  void committeur();
  // After each commit (SQLite's WAL hook): asks for a checkpoint once the WAL is long.
  static int apresCommit(void* journal, sqlite3* db, const char* base, int pages);
  std::int64_t lireEtat(const char* cle);

  // Lock order: commitVerrou_, then pointVerrou_, attenteVerrou_ or durabiliteVerrou_;
  // attendantsVerrou_ and echecsVerrou_ are taken alone (nothing is
  // taken while one of them is held).

  std::string chemin_;
  sqlite3* db_ = nullptr;
  // Held by the one thread that commits (or saves), while it writes to the database.
  Mutex commitVerrou_;
  // The statements of every commit, prepared once, and the observers.
  std::unique_ptr<CacheInstructions> instructions_ GUARDED_BY(commitVerrou_) =
      std::make_unique<CacheInstructions>();
  std::vector<Observateur*> observateurs_ GUARDED_BY(commitVerrou_);

  // The pending batch.
  mutable Mutex attenteVerrou_ ACQUIRED_AFTER(commitVerrou_);
  std::vector<Attente> attente_ GUARDED_BY(attenteVerrou_);
  std::vector<std::string> synchronisations_ GUARDED_BY(attenteVerrou_);
  std::vector<std::pair<std::uint64_t, std::function<void()>>> actions_ GUARDED_BY(attenteVerrou_);
  std::uint64_t prochaine_ GUARDED_BY(attenteVerrou_) = 1;
  std::uint64_t lot_ GUARDED_BY(attenteVerrou_) = 1;  // the number of the batch being filled
  // What the commits took so far: the last record, the last batch (written under
  // attenteVerrou_). A writer whose change is taken waits without asking for a commit.
  std::atomic<std::uint64_t> prisJusqua_{0};
  std::atomic<std::uint64_t> lotPris_{0};

  // Every record up to this one has had its disk actions (the durability thread writes
  // it, the committing thread writes it into each batch).
  std::atomic<std::uint64_t> disque_{0};

  // What is durable: every record up to valide_, every batch up to lotsFinis_ (written
  // under attendantsVerrou_, with the writers waiting for a commit).
  Mutex attendantsVerrou_;
  std::atomic<std::uint64_t> valide_{0};
  std::atomic<std::uint64_t> lotsFinis_{0};
  std::vector<Attendant*> attendants_ GUARDED_BY(attendantsVerrou_);
  struct Echec {
    std::uint64_t premier;
    std::uint64_t dernier;
    std::uint64_t lot;
  };
  Mutex echecsVerrou_;
  std::vector<Echec> echecs_ GUARDED_BY(echecsVerrou_);  // failed batches
  // Set once by a failure of the disk, never cleared (written under echecsVerrou_): from
  // the record and the batch that failed on, every one fails.
  std::atomic<bool> defaillant_{false};
  std::uint64_t sequenceDefaillance_ GUARDED_BY(echecsVerrou_) = 0;
  std::uint64_t lotDefaillance_ GUARDED_BY(echecsVerrou_) = 0;

  // The committing thread sleeps on demandes_, which writers change to ask for a commit.
  std::atomic<std::uint32_t> demandes_{0};
  std::atomic<bool> arret_{false};
  std::thread committeur_;

  // The batches committed and not yet durable, in order (durabiliteVerrou_); `enCours_`
  // while the durability thread works on some it took.
  Mutex durabiliteVerrou_ ACQUIRED_AFTER(commitVerrou_);
  CondVar durabiliteSignal_;
  CondVar durabiliteFinie_;
  std::vector<Commis> commis_ GUARDED_BY(durabiliteVerrou_);
  bool enCours_ GUARDED_BY(durabiliteVerrou_) = false;
  std::thread durabilite_;
  int walFd_ = -1;  // the WAL, for its flushes (the durability thread, or a drained save)

  // Checkpoints: the checkpointing thread sleeps on demandesPoint_; `copie_` is how far
  // in the WAL its last checkpoint copied; `finir_` asks the committing thread to finish
  // one (the WAL has grown long).
  sqlite3* dbPoint_ = nullptr;
  // Held by whoever checkpoints: the save's truncating checkpoint waits for the one that
  // runs instead of failing busy (taken after commitVerrou_, never before it).
  Mutex pointVerrou_ ACQUIRED_AFTER(commitVerrou_);
  std::atomic<std::uint32_t> demandesPoint_{0};
  std::atomic<int> copie_{0};
  std::atomic<bool> finir_{false};
  std::thread pointeur_;

  PoolLecture lectures_;
};

}  // namespace store

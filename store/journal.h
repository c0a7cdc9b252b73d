#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "store/changement.h"
#include "store/enregistrement.h"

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
inline constexpr std::string_view kVersionInconnue =
    "wiki.db a été écrite par une version plus récente du serveur";

// The database of confirmed changes, `wiki.db` in the data directory: WAL journal, full
// synchronous commits, one writing connection. Handlers note records under the server
// lock into the pending batch; the journal's committing thread commits a batch in one
// transaction with no server lock held, and `valider` returns once the batch of a change
// is committed, before its replies go; the observers (features with tables of their own
// in wiki.db) write in the same transaction. `enregistrer` and `reboot` mark the records
// saved once the files of the store are synced.
//
// Group commit: every writer whose change is pending when a commit starts is served by
// it; a writer that comes while a commit runs joins the next one, which starts as soon as
// that commit ends. The committing thread is one of the journal's own, at the priority of
// the short latency-bound threads (every writer waits for it), and wakes only the first
// few of the writers a commit served: each of them wakes a few more.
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
  void valider(std::uint64_t sequence, std::uint64_t lot = 0);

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
  class Sauvegarde {
   public:
    explicit Sauvegarde(Journal& journal);
    ~Sauvegarde();
    Sauvegarde(const Sauvegarde&) = delete;
    Sauvegarde& operator=(const Sauvegarde&) = delete;
    // Once the store's files and directories are synced: every record so far is marked
    // saved and removed; `gardes` (the state that the files do not hold, such as the
    // waiting lists) are written as the first records after the mark. One transaction.
    void marquer(const std::vector<Contenu>& gardes);

   private:
    Journal& journal_;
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
  // from a pool and given back when the handle goes. It sees the last commit.
  class Lecture {
   public:
    Lecture(Lecture&& autre) noexcept
        : journal_(autre.journal_), db_(std::exchange(autre.db_, nullptr)) {}
    Lecture& operator=(Lecture&&) = delete;
    ~Lecture();
    sqlite3* db() const { return db_; }

   private:
    friend class Journal;
    Lecture(Journal& journal, sqlite3* db) : journal_(journal), db_(db) {}
    Journal& journal_;
    sqlite3* db_;
  };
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
  // Commits what is pending (commitVerrou_ held): syncs, records, observers, marks.
  Pris committer();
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
  void executer(const char* sql);
  std::int64_t lireEtat(const char* cle);

  std::string chemin_;
  sqlite3* db_ = nullptr;
  // The statements of every commit, prepared once (commitVerrou_).
  sqlite3_stmt* insertion_ = nullptr;
  sqlite3_stmt* marqueDisque_ = nullptr;
  std::vector<Observateur*> observateurs_;

  // The pending batch, guarded by attenteVerrou_.
  mutable std::mutex attenteVerrou_;
  std::vector<Attente> attente_;
  std::vector<std::string> synchronisations_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> actions_;
  std::uint64_t prochaine_ = 1;
  std::uint64_t lot_ = 1;  // the number of the batch being filled
  // What the commits took so far: the last record, the last batch (written under
  // attenteVerrou_). A writer whose change is taken waits without asking for a commit.
  std::atomic<std::uint64_t> prisJusqua_{0};
  std::atomic<std::uint64_t> lotPris_{0};

  // Held by the one thread that commits (or saves), while it writes to the database.
  std::mutex commitVerrou_;
  std::uint64_t disque_ = 0;  // every record up to this one has had its disk actions

  // What is durable: every record up to valide_, every batch up to lotsFinis_ (written
  // under attendantsVerrou_, with the writers waiting for a commit).
  std::mutex attendantsVerrou_;
  std::atomic<std::uint64_t> valide_{0};
  std::atomic<std::uint64_t> lotsFinis_{0};
  std::vector<Attendant*> attendants_;
  struct Echec {
    std::uint64_t premier;
    std::uint64_t dernier;
    std::uint64_t lot;
  };
  std::mutex echecsVerrou_;
  std::vector<Echec> echecs_;  // failed batches (echecsVerrou_)

  // The committing thread sleeps on demandes_, which writers change to ask for a commit.
  std::atomic<std::uint32_t> demandes_{0};
  std::atomic<bool> arret_{false};
  std::thread committeur_;
  // Set after a commit that left the WAL long: the committing thread checkpoints.
  std::atomic<bool> pointDeControle_{false};

  std::mutex lecturesVerrou_;
  std::vector<sqlite3*> lectures_;
};

}  // namespace store

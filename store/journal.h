#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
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
// lock into the pending batch; `valider` commits a batch in one transaction with no
// server lock held, before the replies of its changes go; the observers (features with
// tables of their own in wiki.db) write in the same transaction. `enregistrer` and
// `reboot` mark the records saved once the files of the store are synced.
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
  // synced by the commit of the batch, before the replies.
  void noterSynchronisation(std::string chemin);
  // An action on disk of the change (a move, a removal), run after the batch's commit,
  // in order with the others, with no server lock held.
  void noterAction(std::function<void()> action);
  // The sequence number of the last record noted (0 before any).
  std::uint64_t dernierNote() const;
  // The records and disk actions of one change, gathered while it is made and noted
  // together: a commit running meanwhile on another thread takes all of them or none
  // (a record without its companion, or an action before its record, would be what a
  // kill at the wrong instant leaves).
  struct Lot {
    std::vector<Contenu> contenus;
    std::vector<std::function<void()>> actions;
    bool vide() const { return contenus.empty() && actions.empty(); }
  };
  // Appends the lot to the pending batch at once; returns its last record's sequence
  // number (0 when it has none: valider(0) then commits its actions).
  std::uint64_t noterLot(Lot lot);

  // --- With no server lock ---------------------------------------------------------
  // Returns once every record up to `sequence` is committed, its files synced and its
  // batch's disk actions run: one commit serves every record noted before it starts.
  // 0: commits whatever is pending (files to sync, actions without a record of their
  // own). Throws ErreurJournal when the batch of `sequence` could not be committed.
  void valider(std::uint64_t sequence);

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
    // Gives the role back and wakes the threads waiting to commit.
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
  // Commits what is pending (commitVerrou_ held): syncs, records, observers, marks.
  // Returns the last sequence number it took.
  std::uint64_t committer();
  // Takes the role of the committing thread once no other thread has it.
  void prendreRole(std::unique_lock<std::mutex>& etat);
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

  // Held by the one thread that commits (or saves), while it writes to the database.
  std::mutex commitVerrou_;
  std::uint64_t disque_ = 0;  // every record up to this one has had its disk actions
  // The threads waiting for a commit sleep on `attenteCommit_` and all wake when one
  // ends: those it served return at once, one of the others commits the next batch.
  std::mutex etatVerrou_;
  std::condition_variable attenteCommit_;
  bool enCours_ = false;      // a thread has the committing role (etatVerrou_)
  std::uint64_t valide_ = 0;  // every record up to this one has had its commit (etatVerrou_)
  std::vector<std::pair<std::uint64_t, std::uint64_t>> echecs_;  // failed batches (etatVerrou_)

  std::mutex lecturesVerrou_;
  std::vector<sqlite3*> lectures_;
};

}  // namespace store

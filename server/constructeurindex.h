#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class Categorie;
class Wiki;
namespace search {
class IndexRecherche;
}

// The build of the search index from the document tree beside the live changes (see
// constructeurindex.cpp for how its writes and the commits of the changes keep one
// order). Its fields are the builder's (the construction, then its thread) but for the
// two flags.
class ConstructeurIndex {
 public:
  ConstructeurIndex(Wiki& wiki, search::IndexRecherche& index);
  // Stops the thread and waits for it.
  ~ConstructeurIndex();
  ConstructeurIndex(const ConstructeurIndex&) = delete;
  ConstructeurIndex& operator=(const ConstructeurIndex&) = delete;

  // Reads the index's state row. An index missing, of another version or damaged is made
  // anew, empty, and its build from the tree begins (console lines): its first chunk now,
  // the rest in the background once the server is up (demarrer). A complete index is
  // checked against the tree in the background. A failure is reported and the server
  // runs on. Part of the server's construction, before any other thread.
  void preparer();
  // After the banner: the thread that checks the index and builds the rest of it.
  void demarrer();
  void arreter();
  // Searches say the index is being built.
  bool enCours() const { return enCours_; }

 private:
  // One step of the build: under the shared lock and the journal's committing role (see
  // Journal::Exclusivite), the next chunk of articles read from the tree, then written
  // with no server lock held. kOccupe: another thread commits, try again later;
  // kAttente: changes noted were not committed yet (now they are), try again at once.
  enum class Pas { kFait, kOccupe, kAttente, kFini };
  // The thread's work: the check, then the chunks until the index is complete.
  void construire();
  Pas lot();
  // The check of an index complete at start: its counts against the tree's articles. A
  // damaged one is made anew and kFait is returned (its build follows); kFini: intact.
  Pas verifier();
  // The build's list of paths: the articles below the root now (under the server lock).
  void releverChemins(const Categorie& racine);
  // The build begins (console line; the observer follows the renames), on the index made
  // anew and empty when `recommencer`. With the committing role, or before any thread.
  void commencer(sqlite3* db, bool recommencer);

  Wiki& wiki_;
  search::IndexRecherche& index_;
  bool verifier_ = false;             // complete at start: to be checked against the tree
  std::vector<std::string> chemins_;  // the articles' paths when the build began
  std::size_t suivant_ = 0;           // the next of them to read
  long ecrits_ = 0;                   // articles whose rows the build wrote
  std::int64_t debutMs_ = 0;          // when the build began (steady clock)
  std::atomic<bool> enCours_{false};  // searches say the index is being built
  std::atomic<bool> arret_{false};    // the server ends: the thread stops
  std::thread thread_;
};

#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/mutex.h"
#include "web/asio.h"
#include "web/sessionweb.h"

// Every signed-in browser session by its identifier, the accounts they share (one per
// user), their idle limit, and the slowing down of sign-in guesses per account and per
// address. Shared by the event loops' threads: the tables are under a lock; a session and
// its account are used on their own event loop only (executeur()), so what concerns their
// state (ending them, their edits) is done on that loop.
class Sessions {
 public:
  explicit Sessions(const Reglages& reglages);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // The live session of that identifier, or null.
  std::shared_ptr<SessionWeb> trouver(const std::string& id);

  // The account of user `nom`, made on `executeur` when he has none live. The caller holds
  // it: rendreCompte() lets it go, or creer() passes the hold to a session. An account
  // nobody holds any more is ended (its wiki connection closes).
  std::shared_ptr<CompteWeb> prendreCompte(const std::string& nom,
                                           const asio::any_io_executor& executeur);
  void rendreCompte(const std::shared_ptr<CompteWeb>& compte);
  // A new session of `compte`, signed in, holding the caller's hold on the account. Beyond
  // kSessionsMax the least recently used session is ended.
  std::shared_ptr<SessionWeb> creer(std::shared_ptr<CompteWeb> compte);
  // Ends the session and forgets it. Called on the session's loop.
  void retirer(const std::string& id);
  // Ends the sessions of the loop `executeur` idle for longer than the idle limit, and the
  // edits whose page is gone. Called on that loop.
  void balayer(std::chrono::steady_clock::time_point maintenant,
               const asio::any_io_executor& executeur);
  // Ends every session of the loop `executeur` (at shutdown). Called on that loop.
  void toutTerminer(const asio::any_io_executor& executeur);
  std::size_t nombre() const;
  std::size_t comptes() const;

  // What this front end knows of each signed-in user now, by name: his open pages (the
  // live streams of his sessions; the session `ici`, whose page is being made, counts one
  // at least), the wiki connections his account holds, and his last request.
  struct Presence {
    int pages = 0;
    int connexions = 0;
    std::chrono::steady_clock::time_point derniere;
  };
  std::unordered_map<std::string, Presence> presences(const SessionWeb* ici) const;

  // One sign-in try, from its start to its outcome. While it lives, the other tries of
  // the same account wait (one at a time).
  class Essai {
   public:
    Essai(Sessions& sessions, std::string nom, std::string adresse);
    ~Essai();
    Essai(const Essai&) = delete;
    Essai& operator=(const Essai&) = delete;
    // The server refused the password: the account and the address wait longer.
    void echec();
    // The server took it: the account's failures are forgotten (not the address's), and
    // this address is no longer slowed for this account by the guesses of others.
    void reussite();

   private:
    Sessions& sessions_;
    const std::string nom_;
    const std::string adresse_;
  };
  // Waits for the tries of account `nom` before this one, then for the slowing its
  // failures and those of `adresse` call for; the try is the caller's while the Essai
  // lives.
  Tache<std::unique_ptr<Essai>> essayer(std::string nom, std::string adresse);
  // What a try of `nom` from `adresse` waits now: nothing for the first failures, then
  // doubling up to kAttenteMax, the larger of the account's and the address's; the
  // address's does not apply to an account signed into from it before.
  std::chrono::milliseconds attente(const std::string& nom, const std::string& adresse) const;
  static constexpr std::chrono::milliseconds kAttenteMax{30000};
  // The entries of the sign-in state (accounts, addresses, signed-in pairs): bounded.
  std::size_t etatsRetenus() const;

 private:
  struct Echecs {
    int nombre = 0;
    std::chrono::steady_clock::time_point dernier;
  };
  // One account's sign-in state: its failures and the tries waiting for their turn.
  struct EtatCompte {
    Echecs echecs;
    bool occupe = false;
    std::deque<std::pair<asio::any_io_executor, std::shared_ptr<asio::steady_timer>>> attente;
  };
  // The sessions of one loop, taken under the lock.
  std::vector<std::shared_ptr<SessionWeb>> sessionsDe(const asio::any_io_executor& executeur);
  void finirEssai(const std::string& nom) EXCLUDES(verrou_);
  // The entry of `cle` in `table`, made (after dropping the oldest idle one when the table
  // is full) when absent. Called with verrou_ held.
  template <typename Table>
  typename Table::mapped_type& entree(Table& table, const std::string& cle) REQUIRES(verrou_);
  static std::chrono::milliseconds delai(int echecs);
  static std::string paire(const std::string& nom, const std::string& adresse);

  const Reglages& reglages_;
  mutable Mutex verrou_;
  std::unordered_map<std::string, std::shared_ptr<SessionWeb>> sessions_ GUARDED_BY(verrou_);
  struct Tenu {
    std::shared_ptr<CompteWeb> compte;
    int porteurs = 0;
  };
  std::unordered_map<std::string, Tenu> comptes_;
  std::unordered_map<std::string, EtatCompte> essais_;  // by account name
  std::unordered_map<std::string, Echecs> adresses_;    // failures by address
  std::unordered_set<std::string> sures_;               // (account, address) signed in
};

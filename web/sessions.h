#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/mutex.h"
#include "web/asio.h"
#include "web/sessionweb.h"

// Every browser session by its identifier, their idle limit, and the slowing down of
// repeated failed sign-ins per address. Shared by the event loops' threads: the table and
// the failures are under a lock; a session itself is used on its own event loop only
// (SessionWeb::executeur()), so what concerns one session's state (ending it, its edits)
// is done by the sweep of that loop.
class Sessions {
 public:
  explicit Sessions(const Reglages& reglages);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // The live session of that identifier, or null.
  std::shared_ptr<SessionWeb> trouver(const std::string& id);
  // A new session, not yet signed in, living on `executeur`. Beyond kSessionsMax the least
  // recently used session that is not signed in is dropped.
  std::shared_ptr<SessionWeb> creer(asio::any_io_executor executeur);
  // Ends the session and forgets it. Called on the session's loop.
  void retirer(const std::string& id);
  // Ends the sessions of the loop `executeur` idle for longer than the idle limit and the
  // edits whose page is gone. Called on that loop.
  void balayer(std::chrono::steady_clock::time_point maintenant,
               const asio::any_io_executor& executeur);
  // Ends every session of the loop `executeur` (at shutdown). Called on that loop.
  void toutTerminer(const asio::any_io_executor& executeur);
  std::size_t nombre() const;

  // How long a sign-in from `adresse` waits before it is tried: nothing for the first
  // failures, then doubling up to a few seconds; the user is never locked out.
  std::chrono::milliseconds attenteAvantEssai(const std::string& adresse);
  void echec(const std::string& adresse);
  void reussite(const std::string& adresse);

 private:
  struct Echecs {
    int nombre = 0;
    std::chrono::steady_clock::time_point dernier;
  };
  // The sessions of one loop, taken under the lock.
  std::vector<std::shared_ptr<SessionWeb>> sessionsDe(const asio::any_io_executor& executeur);

  const Reglages& reglages_;
  mutable Mutex verrou_;
  std::unordered_map<std::string, std::shared_ptr<SessionWeb>> sessions_ GUARDED_BY(verrou_);
  std::unordered_map<std::string, Echecs> echecs_ GUARDED_BY(verrou_);
};

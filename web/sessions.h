#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "web/asio.h"
#include "web/sessionweb.h"

// Every browser session by its identifier, their idle limit, and the slowing down of
// repeated failed sign-ins per address. Used from the event loop's thread only.
class Sessions {
 public:
  Sessions(asio::any_io_executor executeur, const Reglages& reglages);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // The live session of that identifier, or null.
  std::shared_ptr<SessionWeb> trouver(const std::string& id);
  // A new session, not yet signed in. Beyond kSessionsMax the least recently used
  // session that is not signed in is dropped.
  std::shared_ptr<SessionWeb> creer();
  // Ends the session and forgets it.
  void retirer(const std::string& id);
  // Ends the sessions idle for longer than the idle limit and the edits whose page is
  // gone.
  void balayer(std::chrono::steady_clock::time_point maintenant);
  // Ends every session (at shutdown).
  void toutTerminer();
  std::size_t nombre() const { return sessions_.size(); }
  template <typename F>
  void pourChaque(F f) {
    for (auto& [id, session] : sessions_) f(*session);
  }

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

  asio::any_io_executor executeur_;
  const Reglages& reglages_;
  std::unordered_map<std::string, std::shared_ptr<SessionWeb>> sessions_;
  std::unordered_map<std::string, Echecs> echecs_;
};

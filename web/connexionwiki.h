#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/decoupeur.h"
#include "web/asio.h"

// One TCP connection to the wiki server, driven from the event loop. A reader runs for as
// long as the connection is open: the replies it reads wait for the exchange that asked,
// the messages and notices nobody asked for (cut out by the client library's Decoupeur)
// go at once to `arrivee`, whenever they come. An exchange sends at once and reads what
// has come before it waits: on one machine the server has often answered by then, and
// the exchange goes on without a turn of the event loop. Not thread safe: the event
// loop's thread uses it, one exchange at a time (see Tour).
class ConnexionWiki : public std::enable_shared_from_this<ConnexionWiki> {
 public:
  using Arrivee = std::function<void(const Message&)>;

  ConnexionWiki(asio::any_io_executor executeur, Arrivee arrivee);
  ~ConnexionWiki();
  ConnexionWiki(const ConnexionWiki&) = delete;
  ConnexionWiki& operator=(const ConnexionWiki&) = delete;

  // Connects to `hote`:`port` and starts the reader; false when the server cannot be
  // reached within `delai`.
  Tache<bool> ouvrir(const std::string& hote, const std::string& port,
                     std::chrono::milliseconds delai);
  // Sends one message in one write; false when the connection is gone.
  Tache<bool> envoyer(std::string message);
  // The next reply, or nullopt when the connection closed or nothing came within `delai`.
  Tache<std::optional<std::string>> reponse(std::chrono::milliseconds delai);
  // Announces that the next `nombre` bytes are a text, not to be cut into messages; call
  // it before sending the acknowledgement that makes the server send them.
  void attendreTexte(std::size_t nombre);
  // The text announced by attendreTexte, or nullopt (closed, or too slow).
  Tache<std::optional<std::string>> texte(std::chrono::milliseconds delai);
  // Puts a reply back in front of those to come (what was glued to "#t").
  void remettre(std::string reponse);

  // Closes the connection (the server takes it as a disconnect).
  void fermer();
  bool ouverte() const { return ouverte_; }

 private:
  Tache<void> lire(std::shared_ptr<ConnexionWiki> garde);
  // Reads whatever the socket holds now, without waiting; false once it is closed.
  bool lireDisponible();
  void recu(std::string_view octets);
  Tache<bool> attendre(const std::function<bool()>& pret, std::chrono::milliseconds delai);

  tcp::socket socket_;
  asio::steady_timer signal_;
  Decoupeur decoupeur_;
  Arrivee arrivee_;
  bool ouverte_ = false;
  std::deque<std::string> reponses_;
  std::size_t texteAttendu_ = 0;
  bool texteEnCours_ = false;
  std::string texte_;
};

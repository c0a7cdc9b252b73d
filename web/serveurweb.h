#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <set>

#include "web/application.h"
#include "web/asio.h"

// Limits that keep a slow or hostile client from holding the gateway.
struct Limites {
  std::size_t enteteMax = std::size_t{8} * 1024;
  std::size_t corpsMax = std::size_t{2} * 1024 * 1024;
  // Time to send a whole request (headers and body), and the idle time allowed between
  // two requests of a kept-alive connection.
  std::chrono::seconds delaiRequete{10};
  std::chrono::seconds delaiEcriture{30};
  std::size_t connexionsMax = 512;
};

// The HTTP/1.1 server: accepts connections (optionally TLS), reads requests within the
// limits, hands them to the application, writes the answers with the security headers,
// and holds the live streams. Everything runs on the io_context's thread, so an open live
// stream costs a socket and a small coroutine frame, no thread.
class ServeurWeb {
 public:
  ServeurWeb(asio::io_context& io, Application& application, const tcp::endpoint& ecoute,
             Limites limites, asio::ssl::context* tls);
  ServeurWeb(const ServeurWeb&) = delete;
  ServeurWeb& operator=(const ServeurWeb&) = delete;

  // Starts accepting and the periodic sweep of idle sessions.
  void demarrer();
  // Stops accepting, ends every session (closing its wiki connections and live streams)
  // and closes every open connection, so that the io_context's run() returns once the
  // coroutines have ended. Called on the io_context's thread.
  void arreter();
  tcp::endpoint adresse() const { return accepteur_.local_endpoint(); }

 private:
  Tache<void> accepter();
  Tache<void> balayer();
  Tache<void> connexion(tcp::socket socket);
  template <typename Flux>
  Tache<void> servir(Flux& flux, const std::string& adresse);
  template <typename Flux>
  Tache<void> diffuser(Flux& flux, Reponse reponse);

  asio::io_context& io_;
  Application& application_;
  tcp::acceptor accepteur_;
  const Limites limites_;
  asio::ssl::context* tls_;
  std::size_t ouvertes_ = 0;
  bool arrete_ = false;
  asio::steady_timer minuterieBalayage_;
  std::set<tcp::socket*> sockets_;  // every open connection's, to close them at the end
};

// The JSON text of a string: quotes, backslashes and control characters escaped, and
// "<", ">", "&" written \u00XX so that the text is inert wherever it lands.
std::string texteJson(std::string_view texte);

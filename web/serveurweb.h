#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "web/application.h"
#include "web/asio.h"
#include "web/places.h"

// Limits that keep a slow or hostile client from holding the gateway.
struct Limites {
  std::size_t enteteMax = std::size_t{8} * 1024;        // beyond: 431
  std::size_t adresseMax = 4096;                        // of the request's target; beyond: 414
  std::size_t corpsMax = std::size_t{2} * 1024 * 1024;  // beyond: 413
  // The body of a POST to the upload route (vuefichiers::kPrefixeJoindre): a whole attached file
  // of the largest size and the form's other fields.
  std::size_t corpsTeleversementMax = std::size_t{17} * 1024 * 1024;
  // Time to send a whole request (headers and body), and the idle time allowed between
  // two requests of a kept-alive connection.
  std::chrono::seconds delaiRequete{10};
  std::chrono::seconds delaiEcriture{30};
  std::size_t connexionsMax = 512;
  // Per client: the connections and live streams of one address not signed in, and the
  // connections of one signed-in user (from any address).
  std::size_t connexionsParAdresse = 16;
  std::size_t fluxParAdresse = 4;
  std::size_t connexionsParUtilisateur = 64;
  // A live stream sends a comment this often; one whose bytes have not left for that long
  // (its client does not read) is closed.
  std::chrono::seconds battement{25};
  // The reverse proxy whose X-Forwarded-For is believed: its connections count as the
  // address that header names. Nobody else's header is. Empty: none.
  std::string mandataire;
};

// The HTTP/1.1 server: accepts connections (optionally TLS), reads requests within the
// limits, hands them to the application, writes the answers with the security headers,
// and holds the live streams. It runs on several event loops, one thread each: the
// connections are spread over them in turn, and a session lives on the loop where it was
// made, so a request is handled on its session's loop (a hop when the connection is on
// another) and no state of a session is ever touched by two threads. An open live stream
// costs a socket and a small coroutine frame, no thread.
class ServeurWeb {
 public:
  ServeurWeb(std::vector<asio::io_context*> boucles, Application& application,
             const tcp::endpoint& ecoute, Limites limites, asio::ssl::context* tls);
  ServeurWeb(asio::io_context& io, Application& application, const tcp::endpoint& ecoute,
             Limites limites, asio::ssl::context* tls)
      : ServeurWeb(std::vector<asio::io_context*>{&io}, application, ecoute, limites, tls) {}
  ServeurWeb(const ServeurWeb&) = delete;
  ServeurWeb& operator=(const ServeurWeb&) = delete;

  // Starts accepting and the periodic sweep of idle sessions on every loop.
  void demarrer();
  // Stops accepting, ends every session (closing its wiki connections and live streams)
  // and closes every open connection, each on its own loop, so that the loops' run()
  // return once the coroutines have ended. Called from any thread.
  void arreter();
  tcp::endpoint adresse() const { return adresse_; }

 private:
  // What belongs to one loop, touched on that loop's thread only.
  struct Boucle {
    explicit Boucle(asio::io_context& io)
        : io(io), travail(asio::make_work_guard(io)), minuterieBalayage(io) {}
    asio::io_context& io;
    // Keeps the loop running at shutdown until every connection has ended: a connection's
    // last steps may hop to its session's loop.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> travail;
    asio::steady_timer minuterieBalayage;
    std::set<tcp::socket*> sockets;  // every open connection's, to close them at the end
  };

  Tache<void> accepter();
  Tache<void> balayer(Boucle& boucle);
  Tache<void> connexion(tcp::socket socket, Boucle& boucle, Place place);
  template <typename Flux>
  Tache<void> servir(Flux& flux, const std::string& adresse, Place& place);
  template <typename Flux, typename Corps>
  Tache<bool> ecrire(Flux& flux, http::response<Corps>& message);
  template <typename Flux>
  Tache<bool> repondre(Flux& flux, Reponse& reponse, unsigned version, bool garder, bool tete);
  template <typename Flux>
  Tache<void> diffuser(Flux& flux, Reponse reponse);
  // The address a request counts as: the socket's, or the proxy's X-Forwarded-For.
  std::string adresseDuClient(const std::string& pair, std::string_view transmise) const;
  void arreterBoucle(Boucle& boucle);
  // Lets every loop's run() return once idle (the last connection ended after arreter()).
  void libererBoucles();
  // Counts an open connection for the time it lives.
  struct Ouverte {
    explicit Ouverte(ServeurWeb& serveur);
    ~Ouverte();
    Ouverte(const Ouverte&) = delete;
    Ouverte& operator=(const Ouverte&) = delete;
    ServeurWeb& serveur_;
  };

  std::vector<std::unique_ptr<Boucle>> boucles_;
  Application& application_;
  tcp::acceptor accepteur_;  // on the first loop
  tcp::endpoint adresse_;
  const Limites limites_;
  asio::ssl::context* tls_;
  std::size_t prochaine_ = 0;  // the loop of the next connection (the acceptor's loop only)
  std::atomic<std::size_t> ouvertes_ = 0;
  Places places_;
  std::atomic<bool> arrete_ = false;
  std::atomic<bool> liberees_ = false;
};

// The JSON text of a string: quotes, backslashes and control characters escaped, and
// "<", ">", "&" written \u00XX so that the text is inert wherever it lands.
std::string texteJson(std::string_view texte);

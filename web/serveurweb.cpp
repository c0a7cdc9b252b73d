#include "web/serveurweb.h"

#include <cstdio>

namespace {

constexpr auto kPeriodeBalayage = std::chrono::seconds(2);
constexpr auto kBattement = std::chrono::seconds(25);
constexpr std::string_view kPolitique =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

template <typename Corps>
void entetesDeSurete(http::response<Corps>& reponse) {
  reponse.set("Content-Security-Policy", std::string(kPolitique));
  reponse.set("X-Content-Type-Options", "nosniff");
  reponse.set("X-Frame-Options", "DENY");
  reponse.set("Referrer-Policy", "same-origin");
}

std::string evenement(const MessageRecu& message) {
  return "id: " + std::to_string(message.id) +
         "\nevent: message\ndata: {\"id\":" + std::to_string(message.id) + ",\"genre\":\"" +
         (message.genre == Message::Genre::kNotice ? "notice" : "message") +
         "\",\"texte\":" + texteJson(message.texte) + "}\n\n";
}

struct Compteur {
  explicit Compteur(std::size_t& n) : n_(n) { ++n_; }
  ~Compteur() { --n_; }
  std::size_t& n_;
};

// Keeps a connection's socket in the server's set while it is open.
struct Inscrite {
  Inscrite(std::set<tcp::socket*>& ensemble, tcp::socket& socket)
      : ensemble_(ensemble), socket_(&socket) {
    ensemble_.insert(socket_);
  }
  ~Inscrite() { ensemble_.erase(socket_); }
  std::set<tcp::socket*>& ensemble_;
  tcp::socket* socket_;
};

// Keeps a read pending on a live stream's socket: it ends when the browser leaves (or
// sends anything), and wakes the stream. (A plain function: GCC 12 miscopies lambda
// captures made inside coroutines.)
template <typename Flux>
void surveillerFermeture(Flux& flux, std::shared_ptr<Abonne> abonne, std::shared_ptr<bool> finie) {
  auto octets = std::make_shared<std::array<char, 64>>();
  flux.async_read_some(asio::buffer(*octets),
                       [abonne = std::move(abonne), octets, finie = std::move(finie)](
                           boost::system::error_code, std::size_t) {
                         *finie = true;
                         abonne->ferme = true;
                         abonne->signal.cancel();
                       });
}

}  // namespace

std::string texteJson(std::string_view texte) {
  std::string sortie = "\"";
  for (unsigned char c : texte) {
    if (c == '"' || c == '\\') {
      sortie += '\\';
      sortie += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      sortie += code;
    } else {
      sortie += static_cast<char>(c);
    }
  }
  return sortie + "\"";
}

ServeurWeb::ServeurWeb(asio::io_context& io, Application& application, const tcp::endpoint& ecoute,
                       Limites limites, asio::ssl::context* tls)
    : io_(io),
      application_(application),
      accepteur_(io),
      limites_(limites),
      tls_(tls),
      minuterieBalayage_(io) {
  accepteur_.open(ecoute.protocol());
  accepteur_.set_option(asio::socket_base::reuse_address(true));
  accepteur_.bind(ecoute);
  accepteur_.listen(asio::socket_base::max_listen_connections);
}

void ServeurWeb::demarrer() {
  asio::co_spawn(io_, accepter(), asio::detached);
  asio::co_spawn(io_, balayer(), asio::detached);
}

void ServeurWeb::arreter() {
  arrete_ = true;
  boost::system::error_code erreur;
  accepteur_.close(erreur);
  minuterieBalayage_.cancel();
  application_.sessions().toutTerminer();
  for (tcp::socket* socket : sockets_) {
    socket->shutdown(tcp::socket::shutdown_both, erreur);
    socket->cancel(erreur);
  }
}

Tache<void> ServeurWeb::balayer() {
  while (!arrete_) {
    minuterieBalayage_.expires_after(kPeriodeBalayage);
    boost::system::error_code erreur;
    co_await minuterieBalayage_.async_wait(asio::redirect_error(kAttendre, erreur));
    if (arrete_) co_return;
    application_.sessions().balayer(std::chrono::steady_clock::now());
  }
}

Tache<void> ServeurWeb::accepter() {
  for (;;) {
    boost::system::error_code erreur;
    tcp::socket socket = co_await accepteur_.async_accept(asio::redirect_error(kAttendre, erreur));
    if (erreur) {
      if (arrete_ || erreur == asio::error::operation_aborted) co_return;
      // Out of descriptors, or a connection reset before it was taken: wait a little.
      asio::steady_timer pause(io_, std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::redirect_error(kAttendre, erreur));
      continue;
    }
    if (ouvertes_ >= limites_.connexionsMax) {
      socket.close(erreur);  // full: refused at once rather than queued
      continue;
    }
    asio::co_spawn(io_, connexion(std::move(socket)), asio::detached);
  }
}

Tache<void> ServeurWeb::connexion(tcp::socket socket) {
  Compteur compteur(ouvertes_);
  boost::system::error_code erreur;
  const auto distant = socket.remote_endpoint(erreur);
  const std::string adresse = erreur ? std::string() : distant.address().to_string();
  socket.set_option(tcp::no_delay(true), erreur);
  beast::tcp_stream tcp(std::move(socket));
  if (!tls_) {
    Inscrite inscrite(sockets_, tcp.socket());
    co_await servir(tcp, adresse);
    tcp.socket().shutdown(tcp::socket::shutdown_send, erreur);
    co_return;
  }
  beast::ssl_stream<beast::tcp_stream> flux(std::move(tcp), *tls_);
  Inscrite inscrite(sockets_, beast::get_lowest_layer(flux).socket());
  beast::get_lowest_layer(flux).expires_after(limites_.delaiRequete);
  co_await flux.async_handshake(asio::ssl::stream_base::server,
                                asio::redirect_error(kAttendre, erreur));
  if (erreur) co_return;
  co_await servir(flux, adresse);
  beast::get_lowest_layer(flux).expires_after(std::chrono::seconds(2));
  co_await flux.async_shutdown(asio::redirect_error(kAttendre, erreur));
}

template <typename Flux>
Tache<void> ServeurWeb::servir(Flux& flux, const std::string& adresse) {
  beast::flat_buffer tampon;
  while (!arrete_) {
    http::request_parser<http::string_body> analyseur;
    analyseur.header_limit(static_cast<std::uint32_t>(limites_.enteteMax));
    analyseur.body_limit(limites_.corpsMax);
    boost::system::error_code erreur;
    beast::get_lowest_layer(flux).expires_after(limites_.delaiRequete);
    co_await http::async_read(flux, tampon, analyseur, asio::redirect_error(kAttendre, erreur));
    if (erreur) co_return;
    auto demande = analyseur.release();
    Requete requete;
    requete.methode = demande.method();
    const std::string cible(demande.target());
    const std::size_t question = cible.find('?');
    requete.chemin = cible.substr(0, question);
    if (question != std::string::npos) requete.requete = cible.substr(question + 1);
    requete.corps = std::move(demande.body());
    requete.cookie = std::string(demande[http::field::cookie]);
    requete.origine = std::string(demande[http::field::origin]);
    requete.hote = std::string(demande[http::field::host]);
    requete.adresse = adresse;
    requete.tls = tls_ != nullptr;

    Reponse reponse;
    if (requete.methode != http::verb::get && requete.methode != http::verb::post) {
      reponse.statut = http::status::method_not_allowed;
      reponse.type = "text/plain; charset=utf-8";
      reponse.corps = "Méthode non permise.";
    } else if (!requete.chemin.starts_with('/')) {
      reponse.statut = http::status::bad_request;
      reponse.type = "text/plain; charset=utf-8";
      reponse.corps = "Adresse invalide.";
    } else {
      reponse = co_await application_.traiter(std::move(requete));
    }
    if (reponse.flux) {
      const std::string dernier(demande["Last-Event-ID"]);
      std::uint64_t id = 0;
      for (char c : dernier) {
        if (c < '0' || c > '9' || id > UINT64_MAX / 10 - 9) break;
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
      }
      reponse.depuis = std::max(reponse.depuis, id);
      co_await diffuser(flux, std::move(reponse));
      co_return;
    }
    http::response<http::string_body> envoi{reponse.statut, demande.version()};
    envoi.set(http::field::content_type, reponse.type);
    envoi.set(http::field::cache_control, reponse.enCache ? "max-age=3600" : "no-store");
    entetesDeSurete(envoi);
    if (!reponse.lieu.empty()) envoi.set(http::field::location, reponse.lieu);
    // (An index, not a range-for: GCC 12 miscompiles some of them in coroutines.)
    for (std::size_t i = 0; i < reponse.cookies.size(); ++i) {
      envoi.insert(http::field::set_cookie, reponse.cookies[i]);
    }
    envoi.keep_alive(demande.keep_alive());
    envoi.body() = std::move(reponse.corps);
    envoi.prepare_payload();
    beast::get_lowest_layer(flux).expires_after(limites_.delaiEcriture);
    co_await http::async_write(flux, envoi, asio::redirect_error(kAttendre, erreur));
    if (erreur || !envoi.keep_alive()) co_return;
  }
}

// A live stream: the messages newer than `depuis`, then each arrival, and a comment now
// and then so that a dead peer is noticed. A read kept pending on the socket tells at once
// when the browser leaves the page.
template <typename Flux>
Tache<void> ServeurWeb::diffuser(Flux& flux, Reponse reponse) {
  auto session = reponse.flux;
  auto& bas = beast::get_lowest_layer(flux);
  boost::system::error_code erreur;
  std::string envoi =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: 3000\n\n";
  auto abonne = std::make_shared<Abonne>(io_.get_executor());
  session->abonner(abonne);
  if (reponse.editionSuivie) {
    ++reponse.editionSuivie->pagesOuvertes;
    reponse.editionSuivie->fermeeDepuis.reset();
  }
  auto lectureFinie = std::make_shared<bool>(false);
  bas.expires_never();
  surveillerFermeture(flux, abonne, lectureFinie);
  std::uint64_t dernier = reponse.depuis;
  for (;;) {
    for (const MessageRecu& m : session->messages()) {
      if (m.id > dernier) {
        envoi += evenement(m);
        dernier = m.id;
      }
    }
    if (!envoi.empty()) {
      co_await asio::async_write(flux, asio::buffer(envoi),
                                 asio::redirect_error(kAttendre, erreur));
      if (erreur) break;
      envoi.clear();
    }
    if (abonne->ferme || session->terminee()) break;
    abonne->signal.expires_after(kBattement);
    co_await abonne->signal.async_wait(asio::redirect_error(kAttendre, erreur));
    if (!erreur) envoi = ": \n\n";
  }
  session->desabonner(abonne);
  if (reponse.editionSuivie && --reponse.editionSuivie->pagesOuvertes == 0) {
    reponse.editionSuivie->fermeeDepuis = std::chrono::steady_clock::now();
  }
  // The pending read must end before the stream goes away.
  bas.socket().shutdown(tcp::socket::shutdown_both, erreur);
  bas.cancel();
  asio::steady_timer attente(io_);
  while (!*lectureFinie) {
    attente.expires_after(std::chrono::milliseconds(5));
    co_await attente.async_wait(asio::redirect_error(kAttendre, erreur));
  }
}

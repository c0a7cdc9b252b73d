#include "web/serveurweb.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "web/entetes.h"
#include "web/pages.h"
#include "web/suivis.h"
#include "web/surboucle.h"
#include "web/vuefichiers.h"

namespace {

constexpr auto kPeriodeBalayage = std::chrono::seconds(2);
constexpr std::string_view kPermises = "GET, HEAD, POST";
constexpr std::string_view kTropDeConnexions =
    "Trop de connexions sont ouvertes depuis votre adresse ou par votre compte. Fermez des "
    "pages, puis réessayez.";

// A follow notice carries its links (to the node, to an edit's difference) in "liens".
std::string evenement(const MessageRecu& message, const std::string& racine) {
  const bool notice = message.genre == Message::Genre::kNotice;
  return "id: " + std::to_string(message.id) +
         "\nevent: message\ndata: {\"id\":" + std::to_string(message.id) + ",\"genre\":\"" +
         (notice ? "notice" : "message") + "\",\"texte\":" + texteJson(message.texte) +
         (notice ? ",\"liens\":" + suivis::liensJson(message.texte, racine) : std::string()) +
         "}\n\n";
}

// What a live stream sends next, made on the session's loop.
struct Lot {
  std::string texte;
  std::uint64_t dernier = 0;
  bool fin = false;
  bool battement = false;  // the heartbeat's time came
};

// The bytes a socket has not yet delivered to its peer (sent but not acknowledged, or not
// sent), or 0 when unknown.
int nonLivres(tcp::socket& socket) {
  int n = 0;
  if (::ioctl(socket.native_handle(), SIOCOUTQ, &n) != 0) return 0;
  return n;
}

// A short page of the program's own, for an answer given before any session is known.
Reponse pageDErreur(http::status statut, std::string_view titre, std::string_view raison) {
  Reponse r;
  r.statut = statut;
  r.corps = pages::erreur(nullptr, titre, raison);
  return r;
}

// On the session's loop: takes the stream in (and the edit page it keeps alive).
Tache<void> abonnerFlux(std::shared_ptr<SessionWeb> session, std::shared_ptr<Abonne> abonne,
                        std::shared_ptr<Edition> edition) {
  session->abonner(abonne);
  if (edition) {
    ++edition->pagesOuvertes;
    edition->fermeeDepuis.reset();
  }
  co_return;
}

Tache<void> desabonnerFlux(std::shared_ptr<SessionWeb> session, std::shared_ptr<Abonne> abonne,
                           std::shared_ptr<Edition> edition) {
  session->desabonner(abonne);
  if (edition && --edition->pagesOuvertes == 0) {
    edition->fermeeDepuis = std::chrono::steady_clock::now();
  }
  co_return;
}

// On the session's loop: waits (when `attendre`) for an arrival or the heartbeat, then
// the events of the messages newer than `dernier`.
Tache<Lot> prochainLot(std::shared_ptr<SessionWeb> session, std::shared_ptr<Abonne> abonne,
                       std::uint64_t dernier, bool attendre, std::chrono::seconds battement) {
  Lot lot;
  lot.dernier = dernier;
  if (attendre && !abonne->ferme && !session->terminee()) {
    abonne->signal.expires_after(battement);
    boost::system::error_code erreur;
    co_await abonne->signal.async_wait(asio::redirect_error(kAttendre, erreur));
    if (!erreur) {
      lot.texte = ": \n\n";
      lot.battement = true;
    }
  }
  const auto& messages = session->messages();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].id > lot.dernier) {
      lot.texte += evenement(messages[i], session->racine());
      lot.dernier = messages[i].id;
    }
  }
  lot.fin = abonne->ferme || session->terminee();
  co_return lot;
}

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

// The end of a stream's pending read, and the timer that waits for it: set to never
// expire, it is cancelled when the read ends (both on the connection's loop).
struct FinDeLecture {
  explicit FinDeLecture(const asio::any_io_executor& executeur) : reveil(executeur) {
    reveil.expires_at(asio::steady_timer::time_point::max());
  }
  bool finie = false;
  asio::steady_timer reveil;
};

// Keeps a read pending on a live stream's socket: it ends when the browser leaves (or
// sends anything), and wakes the stream. (A plain function: GCC 12 miscopies lambda
// captures made inside coroutines.)
template <typename Flux>
void surveillerFermeture(Flux& flux, std::shared_ptr<Abonne> abonne,
                         std::shared_ptr<FinDeLecture> finie) {
  auto octets = std::make_shared<std::array<char, 64>>();
  flux.async_read_some(asio::buffer(*octets),
                       [abonne = std::move(abonne), octets, finie = std::move(finie)](
                           boost::system::error_code, std::size_t) {
                         finie->finie = true;
                         finie->reveil.cancel();
                         // The stream's state is the session's loop's.
                         asio::post(abonne->signal.get_executor(), [abonne] {
                           abonne->ferme = true;
                           abonne->signal.cancel();
                         });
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

ServeurWeb::ServeurWeb(std::vector<asio::io_context*> boucles, Application& application,
                       const tcp::endpoint& ecoute, Limites limites, asio::ssl::context* tls)
    : application_(application), accepteur_(*boucles.at(0)), limites_(limites), tls_(tls) {
  for (asio::io_context* io : boucles) boucles_.push_back(std::make_unique<Boucle>(*io));
  accepteur_.open(ecoute.protocol());
  accepteur_.set_option(asio::socket_base::reuse_address(true));
  accepteur_.bind(ecoute);
  accepteur_.listen(asio::socket_base::max_listen_connections);
  adresse_ = accepteur_.local_endpoint();
}

ServeurWeb::Ouverte::Ouverte(ServeurWeb& serveur) : serveur_(serveur) { ++serveur_.ouvertes_; }

ServeurWeb::Ouverte::~Ouverte() {
  if (--serveur_.ouvertes_ == 0 && serveur_.arrete_) serveur_.libererBoucles();
}

void ServeurWeb::libererBoucles() {
  if (liberees_.exchange(true)) return;
  for (auto& boucle : boucles_) {
    Boucle* b = boucle.get();
    asio::post(b->io, [b] { b->travail.reset(); });
  }
}

void ServeurWeb::demarrer() {
  asio::co_spawn(boucles_.front()->io, accepter(), asio::detached);
  for (auto& boucle : boucles_) asio::co_spawn(boucle->io, balayer(*boucle), asio::detached);
}

void ServeurWeb::arreter() {
  arrete_ = true;
  for (auto& boucle : boucles_) {
    Boucle* b = boucle.get();
    asio::post(b->io, [this, b] { arreterBoucle(*b); });
  }
  if (ouvertes_ == 0) libererBoucles();
}

void ServeurWeb::arreterBoucle(Boucle& boucle) {
  boost::system::error_code erreur;
  if (&boucle == boucles_.front().get()) accepteur_.close(erreur);
  boucle.minuterieBalayage.cancel();
  application_.terminer(boucle.io.get_executor());
  for (tcp::socket* socket : boucle.sockets) {
    socket->shutdown(tcp::socket::shutdown_both, erreur);
    socket->cancel(erreur);
  }
}

Tache<void> ServeurWeb::balayer(Boucle& boucle) {
  const asio::any_io_executor executeur = boucle.io.get_executor();
  while (!arrete_) {
    boucle.minuterieBalayage.expires_after(kPeriodeBalayage);
    boost::system::error_code erreur;
    co_await boucle.minuterieBalayage.async_wait(asio::redirect_error(kAttendre, erreur));
    if (arrete_) co_return;
    application_.sessions().balayer(std::chrono::steady_clock::now(), executeur);
  }
}

Tache<void> ServeurWeb::accepter() {
  for (;;) {
    boost::system::error_code erreur;
    Boucle& boucle = *boucles_[prochaine_];
    prochaine_ = (prochaine_ + 1) % boucles_.size();
    tcp::socket socket =
        co_await accepteur_.async_accept(boucle.io, asio::redirect_error(kAttendre, erreur));
    if (erreur) {
      if (arrete_ || erreur == asio::error::operation_aborted) co_return;
      // Out of descriptors, or a connection reset before it was taken: wait a little.
      asio::steady_timer pause(boucles_.front()->io, std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::redirect_error(kAttendre, erreur));
      continue;
    }
    if (ouvertes_ >= limites_.connexionsMax) {
      socket.close(erreur);  // full: refused at once rather than queued
      continue;
    }
    // Until a request shows it a signed-in user's, a connection counts as its address's
    // (a proxy's, as the address each request names).
    Place place(places_);
    const auto pair = socket.remote_endpoint(erreur);
    if (!erreur && pair.address().to_string() != limites_.mandataire &&
        !place.tenir("a:" + pair.address().to_string(), limites_.connexionsParAdresse)) {
      socket.non_blocking(true, erreur);
      socket.send(asio::buffer(entetes::refusImmediat()), 0, erreur);
      socket.shutdown(tcp::socket::shutdown_both, erreur);
      socket.close(erreur);
      continue;
    }
    asio::co_spawn(boucle.io, connexion(std::move(socket), boucle, std::move(place)),
                   asio::detached);
  }
}

Tache<void> ServeurWeb::connexion(tcp::socket socket, Boucle& boucle, Place place) {
  Ouverte ouverte(*this);
  boost::system::error_code erreur;
  const auto distant = socket.remote_endpoint(erreur);
  const std::string adresse = erreur ? std::string() : distant.address().to_string();
  socket.set_option(tcp::no_delay(true), erreur);
  // The answers are sent at once when the socket takes them (repondre): a socket that
  // cannot be made non-blocking would stall the loop, so it is not served.
  socket.non_blocking(true, erreur);
  if (erreur) co_return;
  beast::tcp_stream tcp(std::move(socket));
  if (!tls_) {
    Inscrite inscrite(boucle.sockets, tcp.socket());
    co_await servir(tcp, adresse, place);
    tcp.socket().shutdown(tcp::socket::shutdown_send, erreur);
    co_return;
  }
  beast::ssl_stream<beast::tcp_stream> flux(std::move(tcp), *tls_);
  Inscrite inscrite(boucle.sockets, beast::get_lowest_layer(flux).socket());
  beast::get_lowest_layer(flux).expires_after(limites_.delaiRequete);
  co_await flux.async_handshake(asio::ssl::stream_base::server,
                                asio::redirect_error(kAttendre, erreur));
  if (erreur) co_return;
  co_await servir(flux, adresse, place);
  beast::get_lowest_layer(flux).expires_after(std::chrono::seconds(2));
  co_await flux.async_shutdown(asio::redirect_error(kAttendre, erreur));
}

// Sends a message. Without TLS it leaves at once when the socket's buffer takes it, as it
// nearly always does, without a turn of the event loop; what is left waits for the socket.
template <typename Flux, typename Corps>
Tache<bool> ServeurWeb::ecrire(Flux& flux, http::response<Corps>& message) {
  http::response_serializer<Corps> serialiseur(message);
  boost::system::error_code erreur;
  if constexpr (std::is_same_v<Flux, beast::tcp_stream>) {
    while (!serialiseur.is_done()) {
      std::size_t envoye = 0;
      serialiseur.next(erreur, [&](boost::system::error_code& e, const auto& tampons) {
        envoye = flux.socket().send(tampons, 0, e);
      });
      if (erreur == asio::error::would_block) break;
      if (erreur) co_return false;
      serialiseur.consume(envoye);
    }
    if (serialiseur.is_done()) co_return true;
    erreur.clear();
  }
  beast::get_lowest_layer(flux).expires_after(limites_.delaiEcriture);
  co_await http::async_write(flux, serialiseur, asio::redirect_error(kAttendre, erreur));
  co_return !erreur;
}

// An answer: its head, and its body unless the request was a HEAD (whose length it still
// gives).
template <typename Flux>
Tache<bool> ServeurWeb::repondre(Flux& flux, Reponse& reponse, unsigned version, bool garder,
                                 bool tete) {
  if (tete) {
    http::response<http::empty_body> message;
    entetes::remplir(message, reponse, version, garder, reponse.corps.size());
    co_return co_await ecrire(flux, message);
  }
  http::response<http::string_body> message;
  entetes::remplir(message, reponse, version, garder, reponse.corps.size());
  message.body() = std::move(reponse.corps);
  co_return co_await ecrire(flux, message);
}

std::string ServeurWeb::adresseDuClient(const std::string& pair, std::string_view transmise) const {
  if (limites_.mandataire.empty() || pair != limites_.mandataire) return pair;
  // The proxy appends the address it got the request from: the last one is its own word.
  const std::size_t virgule = transmise.rfind(',');
  std::string_view derniere =
      virgule == std::string_view::npos ? transmise : transmise.substr(virgule + 1);
  while (!derniere.empty() && (derniere.front() == ' ' || derniere.front() == '\t'))
    derniere.remove_prefix(1);
  while (!derniere.empty() && (derniere.back() == ' ' || derniere.back() == '\t'))
    derniere.remove_suffix(1);
  boost::system::error_code erreur;
  const auto adresse = asio::ip::make_address(std::string(derniere), erreur);
  return erreur ? pair : adresse.to_string();
}

template <typename Flux>
Tache<void> ServeurWeb::servir(Flux& flux, const std::string& adresse, Place& place) {
  beast::flat_buffer tampon;
  while (!arrete_) {
    http::request_parser<http::string_body> analyseur;
    analyseur.header_limit(static_cast<std::uint32_t>(limites_.enteteMax));
    boost::system::error_code erreur;
    beast::get_lowest_layer(flux).expires_after(limites_.delaiRequete);
    // The headers first: the upload route alone may have a body as large as a file. The
    // parser checks a Content-Length against its limit with the headers, so the larger
    // limit stands until the route is known.
    analyseur.body_limit(std::max(limites_.corpsMax, limites_.corpsTeleversementMax));
    co_await http::async_read_header(flux, tampon, analyseur,
                                     asio::redirect_error(kAttendre, erreur));
    if (!erreur) {
      const bool televersement =
          analyseur.get().method() == http::verb::post &&
          std::string_view(analyseur.get().target().data(), analyseur.get().target().size())
              .starts_with(vuefichiers::kPrefixeJoindre);
      if (televersement) {
        beast::get_lowest_layer(flux).expires_after(limites_.delaiRequete * 6);
      } else if (analyseur.content_length().value_or(0) > limites_.corpsMax) {
        erreur = http::error::body_limit;
      } else {
        analyseur.body_limit(limites_.corpsMax);
      }
      if (!erreur) {
        co_await http::async_read(flux, tampon, analyseur, asio::redirect_error(kAttendre, erreur));
      }
    }
    // A request too large is answered with what was too large, then the connection ends
    // (the rest of it is not read).
    std::optional<Reponse> tropGrande;
    if (erreur == http::error::header_limit) {
      // The parser takes the request line first: no target means that line was too long.
      const std::size_t cible = analyseur.get().target().size();
      tropGrande =
          cible == 0 || cible > limites_.adresseMax
              ? pageDErreur(http::status::uri_too_long, "Adresse trop longue",
                            "L'adresse demandée est trop longue.")
              : pageDErreur(http::status::request_header_fields_too_large, "En-têtes trop grands",
                            "Les en-têtes de la requête sont trop grands.");
    } else if (erreur == http::error::body_limit) {
      tropGrande = pageDErreur(http::status::payload_too_large, "Envoi trop grand",
                               "Le contenu envoyé est trop grand.");
    } else if (erreur) {
      co_return;
    } else if (analyseur.get().target().size() > limites_.adresseMax) {
      tropGrande = pageDErreur(http::status::uri_too_long, "Adresse trop longue",
                               "L'adresse demandée est trop longue.");
    }
    if (tropGrande) {
      co_await repondre(flux, *tropGrande, 11, false, false);
      co_return;
    }
    auto demande = analyseur.release();
    Requete requete;
    requete.methode = demande.method();
    const bool tete = requete.methode == http::verb::head;
    if (tete) requete.methode = http::verb::get;  // answered as GET, without the body
    const std::string cible(demande.target());
    const std::size_t question = cible.find('?');
    requete.chemin = cible.substr(0, question);
    if (question != std::string::npos) requete.requete = cible.substr(question + 1);
    requete.corps = std::move(demande.body());
    requete.cookie = std::string(demande[http::field::cookie]);
    requete.origine = std::string(demande[http::field::origin]);
    requete.hote = std::string(demande[http::field::host]);
    requete.typeContenu = std::string(demande[http::field::content_type]);
    const std::string client = adresseDuClient(adresse, std::string(demande["X-Forwarded-For"]));
    requete.adresse = client;
    requete.tls = tls_ != nullptr;

    // A signed-in user's connections count as his, the others as their address's.
    const auto session = application_.sessionDe(requete);
    const std::string utilisateur = session ? session->utilisateur() : std::string();
    const bool place_ok = utilisateur.empty()
                              ? place.tenir("a:" + client, limites_.connexionsParAdresse)
                              : place.tenir("u:" + utilisateur, limites_.connexionsParUtilisateur);
    Reponse reponse;
    if (!place_ok) {
      reponse =
          pageDErreur(http::status::service_unavailable, "Trop de connexions", kTropDeConnexions);
    } else if (requete.methode != http::verb::get && requete.methode != http::verb::post) {
      reponse.statut = http::status::method_not_allowed;
      reponse.type = "text/plain; charset=utf-8";
      reponse.corps = "Méthode non permise.";
      reponse.permises = std::string(kPermises);
    } else if (!requete.chemin.starts_with('/')) {
      reponse.statut = http::status::bad_request;
      reponse.type = "text/plain; charset=utf-8";
      reponse.corps = "Adresse invalide.";
    } else {
      // On the loop of the request's session.
      const asio::any_io_executor lieu =
          session ? session->executeur() : application_.lieuDesVisiteurs(requete.methode);
      reponse = co_await surBoucle(lieu, application_.traiter(std::move(requete)));
    }
    Place placeFlux(places_);
    if (reponse.flux && utilisateur.empty() &&
        !placeFlux.tenir("f:" + client, limites_.fluxParAdresse)) {
      reponse =
          pageDErreur(http::status::service_unavailable, "Trop de connexions", kTropDeConnexions);
    }
    if (reponse.flux && !tete) {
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
    if (reponse.flux) reponse.type = "text/event-stream";
    const bool garder = place_ok && !reponse.flux && demande.keep_alive();
    if (!co_await repondre(flux, reponse, demande.version(), garder, tete)) co_return;
    if (!garder) co_return;
  }
}

// A live stream: the messages newer than `depuis`, then each arrival, and a comment now
// and then so that a dead peer is noticed. A read kept pending on the socket tells at once
// when the browser leaves the page.
template <typename Flux>
Tache<void> ServeurWeb::diffuser(Flux& flux, Reponse reponse) {
  auto session = reponse.flux;
  const asio::any_io_executor lieu = session->executeur();
  auto& bas = beast::get_lowest_layer(flux);
  boost::system::error_code erreur;
  std::string envoi = entetes::duFlux() + "retry: 3000\n\n";
  auto abonne = std::make_shared<Abonne>(lieu);
  co_await surBoucle(lieu, abonnerFlux(session, abonne, reponse.editionSuivie));
  auto lectureFinie = std::make_shared<FinDeLecture>(co_await asio::this_coro::executor);
  bas.expires_never();
  surveillerFermeture(flux, abonne, lectureFinie);
  std::uint64_t dernier = reponse.depuis;
  int enAttente = 0;  // what had not left at the last heartbeat
  for (bool attendre = false;; attendre = true) {
    Lot lot = co_await surBoucle(
        lieu, prochainLot(session, abonne, dernier, attendre, limites_.battement));
    dernier = lot.dernier;
    if (lot.battement) {
      // Nothing left the socket for a whole heartbeat while bytes wait: the client does
      // not read, and the stream is closed.
      const int maintenant = nonLivres(bas.socket());
      if (maintenant > 0 && enAttente > 0 && maintenant >= enAttente) break;
      enAttente = maintenant;
    }
    envoi += lot.texte;
    if (!envoi.empty()) {
      // A write that cannot end within the heartbeat ends the stream (the timer closes the
      // socket); the pending read is not bounded otherwise.
      bas.expires_after(limites_.battement);
      co_await asio::async_write(flux, asio::buffer(envoi),
                                 asio::redirect_error(kAttendre, erreur));
      if (erreur) break;
      bas.expires_never();
      envoi.clear();
    }
    if (lot.fin) break;
  }
  co_await surBoucle(lieu, desabonnerFlux(session, abonne, reponse.editionSuivie));
  // The pending read must end before the stream goes away.
  bas.socket().shutdown(tcp::socket::shutdown_both, erreur);
  bas.cancel();
  while (!lectureFinie->finie) {
    co_await lectureFinie->reveil.async_wait(asio::redirect_error(kAttendre, erreur));
  }
}

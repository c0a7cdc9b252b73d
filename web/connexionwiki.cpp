#include "web/connexionwiki.h"

#include <array>

ConnexionWiki::ConnexionWiki(asio::any_io_executor executeur, Arrivee arrivee)
    : socket_(executeur), signal_(executeur), arrivee_(std::move(arrivee)) {}

ConnexionWiki::~ConnexionWiki() {
  // Only a timer's cancel can throw here, on a failure left to nobody: a destructor never
  // lets it out.
  try {
    fermer();
  } catch (...) {
  }
}

Tache<bool> ConnexionWiki::ouvrir(const std::string& hote, const std::string& port,
                                  std::chrono::milliseconds delai) {
  boost::system::error_code erreur;
  tcp::resolver resolveur(socket_.get_executor());
  auto adresses =
      co_await resolveur.async_resolve(hote, port, asio::redirect_error(kAttendre, erreur));
  if (erreur) co_return false;
  // The connection attempt is bounded by a timer that closes the socket.
  asio::steady_timer limite(socket_.get_executor(), delai);
  limite.async_wait([this](boost::system::error_code e) {
    if (!e && !ouverte_) socket_.close();
  });
  co_await asio::async_connect(socket_, adresses, asio::redirect_error(kAttendre, erreur));
  limite.cancel();
  if (erreur || !socket_.is_open()) co_return false;
  socket_.set_option(tcp::no_delay(true), erreur);
  // Reads and writes are tried at once and wait only when the socket is not ready.
  socket_.non_blocking(true, erreur);
  if (erreur) co_return false;
  ouverte_ = true;
  asio::co_spawn(socket_.get_executor(), lire(shared_from_this()), asio::detached);
  co_return true;
}

void ConnexionWiki::fermer() {
  boost::system::error_code erreur;
  ouverte_ = false;
  socket_.shutdown(tcp::socket::shutdown_both, erreur);
  socket_.close(erreur);
  signal_.cancel();
}

Tache<bool> ConnexionWiki::envoyer(std::string message) {
  if (!ouverte_) co_return false;
  boost::system::error_code erreur;
  // A message of a request fits the socket's buffer: it leaves at once, without a turn of
  // the event loop; only what the buffer could not take waits.
  const std::size_t envoye = socket_.send(asio::buffer(message), 0, erreur);
  if (erreur == asio::error::would_block) erreur.clear();
  if (!erreur && envoye < message.size()) {
    co_await asio::async_write(socket_,
                               asio::buffer(message.data() + envoye, message.size() - envoye),
                               asio::redirect_error(kAttendre, erreur));
  }
  if (erreur) fermer();
  co_return !erreur;
}

// The reader keeps the connection alive (`garde`) until the socket closes. It waits for
// the socket to be readable and reads what is there; an exchange reads at once too, right
// after its request (lireDisponible): every byte is read by one synchronous call, and
// handled in the order it came.
Tache<void> ConnexionWiki::lire([[maybe_unused]] std::shared_ptr<ConnexionWiki> garde) {
  while (lireDisponible()) {
    boost::system::error_code erreur;
    co_await socket_.async_wait(tcp::socket::wait_read, asio::redirect_error(kAttendre, erreur));
    if (erreur) break;
  }
  // Closed by the server (or by fermer()): the socket goes at once, so that none is left
  // half-closed while the session waits for its next request to identify again.
  fermer();
}

bool ConnexionWiki::lireDisponible() {
  if (!ouverte_) return false;
  std::array<char, 16384> tampon;
  bool recus = false;
  for (;;) {
    boost::system::error_code erreur;
    const std::size_t n = socket_.receive(asio::buffer(tampon), 0, erreur);
    if (erreur == asio::error::would_block) break;
    if (erreur) {
      // Closed by the server (whoever read it, the reader or an exchange): closed here.
      fermer();
      break;
    }
    recu(std::string_view(tampon.data(), n));
    recus = true;
    // A short read emptied the socket: what comes next makes it readable again, and the
    // reader's wait sees it.
    if (n < tampon.size()) break;
  }
  if (recus || !ouverte_) signal_.cancel();
  return ouverte_;
}

void ConnexionWiki::recu(std::string_view octets) {
  if (texteEnCours_) {
    const std::size_t pris = std::min(octets.size(), texteAttendu_ - texte_.size());
    texte_.append(octets.substr(0, pris));
    octets.remove_prefix(pris);
    if (texte_.size() == texteAttendu_) texteEnCours_ = false;
  }
  if (octets.empty()) return;
  for (Message& message : decoupeur_.decouper(octets)) {
    if (message.genre == Message::Genre::kReponse) {
      reponses_.push_back(std::move(message.texte));
    } else if (arrivee_) {
      arrivee_(message);
    }
  }
}

Tache<bool> ConnexionWiki::attendre(const std::function<bool()>& pret,
                                    std::chrono::milliseconds delai) {
  const auto fin = std::chrono::steady_clock::now() + delai;
  // The server often answers while the request is being sent: read before waiting.
  if (!pret()) lireDisponible();
  while (!pret()) {
    if (!ouverte_ || std::chrono::steady_clock::now() >= fin) co_return false;
    signal_.expires_at(fin);
    boost::system::error_code erreur;
    co_await signal_.async_wait(asio::redirect_error(kAttendre, erreur));
  }
  co_return true;
}

Tache<std::optional<std::string>> ConnexionWiki::reponse(std::chrono::milliseconds delai) {
  if (!co_await attendre([this] { return !reponses_.empty(); }, delai)) co_return std::nullopt;
  std::string texte = std::move(reponses_.front());
  reponses_.pop_front();
  co_return texte;
}

void ConnexionWiki::attendreTexte(std::size_t nombre) {
  texte_.clear();
  texteAttendu_ = nombre;
  texteEnCours_ = nombre > 0;
}

Tache<std::optional<std::string>> ConnexionWiki::texte(std::chrono::milliseconds delai) {
  if (!co_await attendre([this] { return !texteEnCours_; }, delai)) co_return std::nullopt;
  co_return std::move(texte_);
}

void ConnexionWiki::remettre(std::string reponse) { reponses_.push_front(std::move(reponse)); }

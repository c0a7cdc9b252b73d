// wikiweb's HTTP server against the real wiki server: what every answer carries, the
// refusal of forged changes, sessions at sign-in and sign-out, addresses outside the tree,
// limits on slow or oversized requests, a wiki server that is gone.
#include "web/serveurweb.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "protocol/protocole.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using std::string;
using wikitest::ServeurProcessus;

// An answer reduced to what the tests read. Header names are compared with their case, so a test
// must spell them as the server does; an absent header reads as an empty string.
struct Recue {
  int statut = 0;
  std::map<string, string> entetes;
  string corps;
  string entete(const string& nom) const {
    auto t = entetes.find(nom);
    return t == entetes.end() ? string() : t->second;
  }
};

class WikiWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serveur_.demarrer());
    Limites limites = limites_;
    limites.delaiRequete = 1s;
    Reglages reglages;
    reglages.delaiInactivite = delaiInactivite_;
    if (!invite_.empty()) {
      reglages.invite = invite_;
      reglages.digestInvite = protocole::texteDigest(kMotDePasseInvite);
    }
    application_ = std::make_unique<Application>(reglages);
    if (!invite_.empty()) application_->accueillirInvites(ios_[0].get_executor());
    // Several loops, so that requests and live streams cross from a connection's loop to
    // their session's.
    std::vector<asio::io_context*> boucles;
    for (auto& io : ios_) boucles.push_back(&io);
    web_ = std::make_unique<ServeurWeb>(boucles, *application_,
                                        tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
                                        limites, tls_.get());
    web_->demarrer();
    port_ = web_->adresse().port();
    for (auto& io : ios_) fils_.emplace_back([&io] { io.run(); });
  }
  void TearDown() override {
    if (web_) web_->arreter();
    for (auto& f : fils_) f.join();
  }

  // Opens a new connection for each request, with a loop of its own, so a session can be
  // recognised by its cookie alone and not by the connection.
  Recue envoyer(http::verb methode, const string& cible, const string& cookie = "",
                const string& corps = "", const string& origine = "") {
    asio::io_context io;
    beast::tcp_stream tcp(io);
    tcp.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    if (!tls_) return echanger(tcp, methode, cible, cookie, corps, origine);
    // Over TLS, the client trusts the server's own certificate and nothing else.
    asio::ssl::context client(asio::ssl::context::tls_client);
    client.set_verify_mode(asio::ssl::verify_peer);
    // The store takes its own reference to the certificate, so certificat_ still owns and frees
    // its own.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(client.native_handle()), certificat_.get());
    beast::ssl_stream<beast::tcp_stream> flux(std::move(tcp), client);
    flux.handshake(asio::ssl::stream_base::client);
    return echanger(flux, methode, cible, cookie, corps, origine);
  }
  // Writes one request and reads one answer, the same way over a plain or a TLS stream.
  template <typename Flux>
  Recue echanger(Flux& flux, http::verb methode, const string& cible, const string& cookie,
                 const string& corps, const string& origine) {
    http::request<http::string_body> demande{methode, cible, 11};
    // The host carries the port, as a browser sends it; the accepted origin in the forgery test
    // repeats the same pair.
    demande.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    if (!cookie.empty()) demande.set(http::field::cookie, cookie);
    if (!origine.empty()) demande.set(http::field::origin, origine);
    if (methode == http::verb::post) {
      demande.set(http::field::content_type, "application/x-www-form-urlencoded");
      demande.body() = corps;
      // Sets Content-Length from the body, so it must come after the body is filled.
      demande.prepare_payload();
    }
    http::write(flux, demande);
    beast::flat_buffer tampon;
    http::response<http::string_body> reponse;
    http::read(flux, tampon, reponse);
    Recue r;
    r.statut = static_cast<int>(reponse.result_int());
    for (const auto& champ : reponse) {
      // A repeated header, Set-Cookie above all, is joined with line feeds in order of arrival.
      // The cookie patterns further down use that line feed as the border between two cookies.
      string& valeur = r.entetes[string(champ.name_string())];
      valeur += (valeur.empty() ? "" : "\n") + string(champ.value());
    }
    r.corps = reponse.body();
    return r;
  }
  Recue get(const string& cible, const string& cookie = "") {
    return envoyer(http::verb::get, cible, cookie);
  }
  Recue post(const string& cible, const string& cookie, const string& corps,
             const string& origine = "") {
    return envoyer(http::verb::post, cible, cookie, corps, origine);
  }

  // The "name=value" of the session cookie the answer sets, else of the visitor's.
  static string cookieDe(const Recue& r) {
    std::smatch m;
    const string c = r.entete("Set-Cookie");
    // The session is looked for first because a sign-in answer names both cookies. A cleared
    // cookie has an empty value, so the 32 digits keep it from matching.
    if (std::regex_search(c, m, std::regex("wikiweb_session=[0-9a-f]{32}"))) return m[0].str();
    return std::regex_search(c, m, std::regex("wikiweb_visiteur=[0-9a-f]{32}")) ? m[0].str() : "";
  }
  static string jetonDe(const Recue& r) {
    std::smatch m;
    // Gives an empty string when the page has no form; a change posted with it is then refused.
    return std::regex_search(r.corps, m, std::regex("name=\"jeton\" value=\"([0-9a-f]{32})\""))
               ? m[1].str()
               : "";
  }

  Recue ouvrir(const string& cible, const string& cookie);

  // Registers (or signs in) and gives the signed-in session's cookie.
  string entrer(const string& nom, const string& motDePasse, bool inscrire = true) {
    // The token is tied to the visitor's cookie, so both must come from this one page: the cookie
    // of one answer with the token of another gives 403.
    const Recue page = get("/connexion");
    const string avant = cookieDe(page);
    const Recue r = post(inscrire ? "/inscription" : "/connexion", avant,
                         "jeton=" + jetonDe(page) + "&nom=" + nom + "&mot_de_passe=" + motDePasse +
                             "&confirmation=" + motDePasse);
    // Reports a failed entry but does not stop the test, which then goes on with whatever cookie
    // came back.
    EXPECT_EQ(r.statut, 303) << r.corps;
    return cookieDe(r);
  }

  // A connection from `source` (a loopback address), opened.
  tcp::socket ouvrir(asio::io_context& io, const string& source = "127.0.0.1") {
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(asio::ip::make_address(source), 0));
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    return socket;
  }
  // Holds `nombre` more connections from `source` in `tenues`; true when a GET of `cible`
  // from that address is then refused as one too many (503).
  bool refuseAuDela(asio::io_context& io, std::vector<tcp::socket>& tenues, int nombre,
                    const string& source, const string& cible) {
    for (int i = 0; i < nombre; ++i) tenues.push_back(ouvrir(io, source));
    std::this_thread::sleep_for(100ms);
    return brut("GET " + cible + " HTTP/1.1\r\nHost: x\r\n\r\n", source)
        .starts_with("HTTP/1.1 503 ");
  }
  // Sends `texte` from `source` and reads until the server closes (or 5 s pass).
  string brut(const string& texte, const string& source = "127.0.0.1") {
    asio::io_context io;
    tcp::socket socket = ouvrir(io, source);
    boost::system::error_code erreur;
    asio::write(socket, asio::buffer(texte), erreur);
    timeval cinq{5, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &cinq, sizeof cinq);
    string lu;
    std::array<char, 4096> morceau;
    for (;;) {
      const std::size_t n = socket.read_some(asio::buffer(morceau), erreur);
      if (erreur) break;
      lu.append(morceau.data(), n);
    }
    return lu;
  }
  // A GET from `source` with `entetes` (each ending in CRLF) on a connection left open;
  // the status of its answer.
  int getOuvert(tcp::socket& socket, const string& cible, const string& entetes = "") {
    boost::system::error_code erreur;
    asio::write(socket,
                asio::buffer("GET " + cible + " HTTP/1.1\r\nHost: x\r\n" + entetes + "\r\n"),
                erreur);
    beast::flat_buffer tampon;
    http::response<http::string_body> reponse;
    http::read(socket, tampon, reponse, erreur);
    return erreur ? 0 : static_cast<int>(reponse.result_int());
  }

  Limites limites_;
  std::chrono::milliseconds delaiInactivite_ = std::chrono::minutes(30);
  // Set before SetUp: the account visitors read through, and its password.
  string invite_;
  static constexpr const char* kMotDePasseInvite = "mdp-lecteur";
  // Set before SetUp by a TLS test: the server then speaks only TLS.
  std::unique_ptr<asio::ssl::context> tls_;
  std::unique_ptr<X509, decltype(&X509_free)> certificat_{nullptr, &X509_free};
  ServeurProcessus serveur_;
  std::array<asio::io_context, 3> ios_{asio::io_context(1), asio::io_context(1),
                                       asio::io_context(1)};
  std::unique_ptr<Application> application_;
  std::unique_ptr<ServeurWeb> web_;
  unsigned short port_ = 0;
  std::vector<std::thread> fils_;
};

TEST_F(WikiWebTest, EveryAnswerCarriesTheSecurityHeadersAndAStrictCookie) {
  const Recue r = get("/connexion");
  EXPECT_EQ(r.statut, 200);
  const string cookie = r.entete("Set-Cookie");
  // Matches the whole header: a second cookie, or an attribute more such as Secure, would fail
  // over plain HTTP.
  EXPECT_TRUE(std::regex_match(
      cookie, std::regex("wikiweb_visiteur=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Strict")))
      << cookie;
  const string politique = r.entete("Content-Security-Policy");
  EXPECT_NE(politique.find("default-src 'self'"), string::npos);
  EXPECT_NE(politique.find("frame-ancestors 'none'"), string::npos);
  // Covers 'unsafe-inline' and 'unsafe-eval' in one search.
  EXPECT_EQ(politique.find("unsafe"), string::npos);
  EXPECT_EQ(r.entete("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.entete("X-Frame-Options"), "DENY");
  // No inline script and nothing from outside.
  EXPECT_EQ(r.corps.find("<script>"), string::npos);
  EXPECT_EQ(r.corps.find("http://"), string::npos);
  EXPECT_EQ(r.corps.find("https://"), string::npos);
  EXPECT_EQ(get("/statique/direct.js").entete("Content-Type"), "text/javascript; charset=utf-8");
}

TEST_F(WikiWebTest, ChangesWithoutTheTokenOrFromAnotherOriginAreRefused) {
  const string alice = entrer("alice", "ab");
  const Recue page = get("/wiki/root", alice);
  ASSERT_EQ(page.statut, 200);
  const string jeton = jetonDe(page);
  const string creer = "chemin=root&nom=cours&retour=/wiki/root";
  EXPECT_EQ(post("/action/mkCat", alice, creer).statut, 403);
  // A token of the right form but the wrong value, so the form check alone cannot be what refuses
  // it.
  EXPECT_EQ(post("/action/mkCat", alice, creer + "&jeton=" + string(32, '0')).statut, 403);
  EXPECT_EQ(
      post("/action/mkCat", alice, creer + "&jeton=" + jeton, "http://attaquant.example").statut,
      403);
  // Browsers send "null" as the origin of a page that has none of its own, such as a sandboxed
  // frame. The good token does not make up for it.
  EXPECT_EQ(post("/action/mkCat", alice, creer + "&jeton=" + jeton, "null").statut, 403);
  // Another session's token is no good either.
  const Recue autre = get("/connexion");
  EXPECT_EQ(post("/action/mkCat", alice, creer + "&jeton=" + jetonDe(autre)).statut, 403);
  // After five refusals the category must still be absent: a 403 sent after the change was made
  // would pass the checks above.
  EXPECT_EQ(get("/wiki/root", alice).corps.find("cours"), string::npos);
  const Recue bon = post("/action/mkCat", alice, creer + "&jeton=" + jeton,
                         "http://127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(bon.statut, 303);
  EXPECT_EQ(bon.entete("Location"), "/wiki/root");
  EXPECT_NE(get("/wiki/root", alice).corps.find("href=\"/wiki/root/cours\""), string::npos);
  // A return address elsewhere is not followed.
  EXPECT_EQ(
      post("/action/mkCat", alice, "chemin=root&nom=td&retour=//attaquant.example/&jeton=" + jeton)
          .entete("Location"),
      "/");
}

TEST_F(WikiWebTest, SignInGivesANewSessionAndSignOutClosesTheWikiConnection) {
  const Recue page = get("/connexion");
  const string avant = cookieDe(page);
  const Recue entree =
      post("/inscription", avant,
           "jeton=" + jetonDe(page) + "&nom=alice&mot_de_passe=ab&confirmation=ab");
  ASSERT_EQ(entree.statut, 303);
  const string apres = cookieDe(entree);
  ASSERT_FALSE(apres.empty());
  EXPECT_NE(apres, avant);
  EXPECT_EQ(get("/wiki/root", avant).entete("Location"),
            "/connexion?retour=%2Fwiki%2Froot");  // the old one is worth nothing
  // The session cookie is set at sign-in only, strict, and the visitor's is cleared.
  const string poses = entree.entete("Set-Cookie");
  EXPECT_TRUE(std::regex_search(
      poses,
      std::regex("(^|\n)wikiweb_session=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Strict($|\n)")))
      << poses;
  EXPECT_TRUE(std::regex_search(poses, std::regex("(^|\n)wikiweb_visiteur=; [^\n]*Max-Age=0")))
      << poses;
  // A visitor's identifier is no signed-in session whatever the cookie's name.
  const string visiteur = avant.substr(avant.find('=') + 1);
  EXPECT_EQ(get("/wiki/root", "wikiweb_session=" + visiteur).entete("Location"),
            "/connexion?retour=%2Fwiki%2Froot");
  // A request without the session cookie (a link from another site: SameSite=Strict keeps
  // it off) gets a visitor's cookie, never a session cookie that would replace the real one.
  const Recue sansCookie = get("/wiki/root");
  EXPECT_EQ(sansCookie.statut, 303);
  EXPECT_EQ(sansCookie.entete("Set-Cookie").find("wikiweb_session"), string::npos);
  EXPECT_NE(sansCookie.entete("Set-Cookie").find("wikiweb_visiteur="), string::npos);
  const Recue racine = get("/wiki/root", apres);
  EXPECT_NE(racine.corps.find("<span id=\"utilisateur\">alice</span>"), string::npos);
  EXPECT_NE(racine.corps.find("<span id=\"groupe\">utilisateurs</span>"), string::npos);

  const string bob = entrer("bob", "b");
  EXPECT_NE(get("/connectes", bob).corps.find("<span class=\"nom\">alice</span>"), string::npos);
  const Recue sortie = post("/deconnexion", apres, "jeton=" + jetonDe(racine));
  EXPECT_EQ(sortie.statut, 303);
  EXPECT_TRUE(std::regex_search(sortie.entete("Set-Cookie"),
                                std::regex("(^|\n)wikiweb_session=; [^\n]*Max-Age=0")))
      << sortie.entete("Set-Cookie");
  EXPECT_EQ(get("/wiki/root", apres).entete("Location"), "/connexion?retour=%2Fwiki%2Froot");
  Recue qui;
  for (int i = 0; i < 50; ++i) {
    qui = get("/connectes", bob);
    if (qui.corps.find("<span class=\"nom\">alice</span>") == string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(qui.corps.find("<span class=\"nom\">alice</span>"), string::npos);
  EXPECT_NE(qui.corps.find("<span class=\"nom\">bob</span>"), string::npos);
}

TEST_F(WikiWebTest, AddressesOutsideTheTreeNameNothing) {
  const string alice = entrer("alice", "ab");
  // The client sends these targets as written, where a browser would fold the ".." before sending.
  // The /brut, /edition and /droits pages are tried too, since each takes a path.
  for (const char* cible : {"/wiki/root/../x", "/wiki/root/%2e%2e/x", "/wiki/root/a%2Fb",
                            "/wiki/root/a%2fb", "/wiki//etc", "/wiki/root/a%00", "/wiki/root/a%23b",
                            "/brut/root/%2E%2E", "/edition/root/..", "/droits/root/%2F"}) {
    const Recue r = get(cible, alice);
    EXPECT_EQ(r.statut, 400) << cible;
  }
  // A well-formed path to nothing is 404, which shows that the 400 above comes from the form of
  // the address.
  EXPECT_EQ(get("/wiki/root/inconnu", alice).statut, 404);
}

// An address served with another method answers 405 and names the ones it takes; one
// that nothing serves answers 404. A visitor not signed in is sent to the sign-in page.
TEST_F(WikiWebTest, TheMethodsAnAddressTakesAreNamedWhenAnotherOneComes) {
  const string alice = entrer("alice", "ab");
  const string jeton = "jeton=" + jetonDe(get("/wiki/root", alice));
  struct Cas {
    bool post;
    const char* cible;
    int statut;
    const char* permises;
  };
  for (const Cas& cas :
       {Cas{false, "/deconnexion", 405, "POST"}, Cas{false, "/action/mkCat", 405, "POST"},
        Cas{false, "/messages/lus", 405, "POST"}, Cas{true, "/wiki/root", 405, "GET, HEAD"},
        Cas{true, "/groupes", 405, "GET, HEAD"}, Cas{true, "/historique/root/a", 405, "GET, HEAD"},
        Cas{false, "/edition/root/a", 200, ""}, Cas{false, "/nulle-part", 404, ""},
        Cas{true, "/nulle-part", 404, ""}}) {
    const Recue r = cas.post ? post(cas.cible, alice, jeton) : get(cas.cible, alice);
    EXPECT_EQ(r.statut, cas.statut) << cas.cible;
    EXPECT_EQ(r.entete("Allow"), cas.permises) << cas.cible;
  }
  const Recue visiteur = get("/deconnexion");
  EXPECT_EQ(visiteur.statut, 303);
  EXPECT_EQ(visiteur.entete("Location"), "/connexion");
}

TEST_F(WikiWebTest, EscapesNamesAndMessagesItShows) {
  const string alice = entrer("alice", "ab");
  const string bob = entrer("bob", "b");
  const string jeton = jetonDe(get("/messages", bob));
  post("/action/send", bob,
       "jeton=" + jeton + "&destinataire=alice&texte=%3Cscript%3Ealert(1)%3C/script%3E&retour=/");
  string messages;
  // The message reaches alice through her own connection to the wiki server, after bob's request
  // is answered, so the page is asked again up to 50 times, 20 ms apart.
  for (int i = 0; i < 50 && messages.find("alert(1)") == string::npos; ++i) {
    if (i > 0) std::this_thread::sleep_for(20ms);
    messages = get("/messages", alice).corps;
  }
  EXPECT_EQ(messages.find("<script>alert"), string::npos);
  EXPECT_NE(messages.find("&lt;script&gt;alert(1)&lt;/script&gt;"), string::npos);
  // A "#" would cut the request into other fields: refused before it reaches the server.
  const Recue r = post(
      "/action/mkCat", alice,
      "jeton=" + jetonDe(get("/wiki/root", alice)) + "&chemin=root&nom=a%23b&retour=/wiki/root");
  // A refused name still answers with a redirection; the reason appears on the next page alice
  // loads, so a status check alone would not tell it from a success.
  EXPECT_EQ(r.statut, 303);
  EXPECT_NE(get("/wiki/root", alice).corps.find("ni « # »"), string::npos);
}

// Messages around the longest the server reads in one request: the longest arrives whole,
// the next is refused before anything is sent, and the server's history of the sender
// holds one request for it and no stray tail.
TEST_F(WikiWebTest, AMessageTooLongForOneRequestIsRefusedBeforeItIsSent) {
  const string alice = entrer("alice", "ab");
  const string bob = entrer("bob", "b");
  // "22#send#alice#" leaves 1010 bytes of the server's 1024; the message queue carries
  // 1023 bytes with the heading "98#[bob|conversation] bob : ", which leaves 995.
  const struct {
    std::size_t longueur;
    const char* avis;
  } cas[] = {
      {995, "Message envoyé."},
      {996, "Le message est trop long : 995 caractères au plus."},
      {1010, "Le message est trop long : 995 caractères au plus."},
      {1011, "Le message est trop long : 1010 caractères au plus."},
      {3000, "Le message est trop long : 1010 caractères au plus."},
  };
  for (const auto& c : cas) {
    post("/action/send", bob,
         "jeton=" + jetonDe(get("/messages", bob)) +
             "&destinataire=alice&texte=" + string(c.longueur, 'a') + "&retour=/messages");
    EXPECT_NE(get("/messages", bob).corps.find(c.avis), string::npos) << c.longueur;
  }
  // Alice gets that one message, whole.
  string recus;
  for (int i = 0; i < 50 && recus.find(string(995, 'a')) == string::npos; ++i) {
    if (i > 0) std::this_thread::sleep_for(20ms);
    recus = get("/messages", alice).corps;
  }
  const std::regex venu("<li class=\"message\">\\[bob\\|conversation\\] bob : a");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(recus.begin(), recus.end(), venu), std::sregex_iterator()),
      1);

  post("/deconnexion", bob, "jeton=" + jetonDe(get("/messages", bob)));
  string historique;
  for (int i = 0; i < 100; ++i) {
    historique = serveur_.lireFichier("Utilisateur/bob");
    if (historique.find("86") != string::npos) break;
    std::this_thread::sleep_for(20ms);
  }
  // The three that fit one request reached the server, each alone; the two longer never.
  std::size_t envois = 0;
  std::istringstream lignes(historique);
  for (string ligne; std::getline(lignes, ligne);) {
    if (ligne.starts_with("22#send#alice#")) {
      EXPECT_EQ(ligne.size(), 14 + cas[envois].longueur);
      ++envois;
    }
    EXPECT_EQ(ligne.find("aaaa"), ligne.starts_with("22#") ? 14u : string::npos) << ligne;
  }
  EXPECT_EQ(envois, 3u) << historique;
}

TEST_F(WikiWebTest, SlowAndOversizedRequestsAreCutOff) {
  asio::io_context io;
  // Half a request, then silence: closed after the request time (one second here).
  tcp::socket lent(io);
  lent.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  // The blank line that ends the headers is missing, so the server has to keep waiting for the
  // rest.
  asio::write(lent, asio::buffer(string("GET /connexion HTTP/1.1\r\nHost: x\r\n")));
  const auto debut = std::chrono::steady_clock::now();
  char octet;
  boost::system::error_code erreur;
  // Blocks until the server closes. The error is the expected outcome, and receiving a byte would
  // mean that half a request was answered.
  lent.read_some(asio::buffer(&octet, 1), erreur);
  EXPECT_TRUE(erreur);
  EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s);
  // Headers beyond the limit: no answer but the end of the connection.
  tcp::socket gros(io);
  gros.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  // Takes an error code because the server may close while these 20000 bytes are still being sent,
  // which would otherwise throw.
  asio::write(gros,
              asio::buffer("GET /connexion HTTP/1.1\r\nHost: x\r\nX-Gros: " + string(20000, 'a') +
                           "\r\n\r\n"),
              erreur);
  string lu(64, '\0');
  // When the connection is already closed, n is 0 and the text compared is empty. A refusal with
  // another status passes too.
  const std::size_t n = gros.read_some(asio::buffer(lu), erreur);
  EXPECT_FALSE(lu.substr(0, n).starts_with("HTTP/1.1 200"));
  // The server still serves.
  EXPECT_EQ(get("/connexion").statut, 200);
}

TEST_F(WikiWebTest, RepeatedFailedSignInsAreSlowedButNeverLockedOut) {
  entrer("alice", "ab");
  std::chrono::steady_clock::duration derniere{};
  for (int i = 0; i < 5; ++i) {
    const Recue page = get("/connexion");
    // Started after the page is loaded, so only the sign-in itself is timed.
    const auto debut = std::chrono::steady_clock::now();
    const Recue r = post("/connexion", cookieDe(page),
                         "jeton=" + jetonDe(page) + "&nom=alice&mot_de_passe=faux");
    derniere = std::chrono::steady_clock::now() - debut;
    EXPECT_EQ(r.entete("Location"), "/connexion");
  }
  // Only the fifth failure is held to a lower bound; the test sets none for the earlier ones.
  EXPECT_GE(derniere, 900ms);
  // The right password must still work straight after five failures, for the same name.
  const string alice = entrer("alice", "ab", false);
  EXPECT_NE(get("/wiki/root", alice).corps.find("id=\"utilisateur\">alice<"), string::npos);
}

// Each request too large gets its status and a short page, then the connection ends.
TEST_F(WikiWebTest, RequestsTooLargeGetTheirStatusAndAShortPage) {
  struct Cas {
    const char* nom;
    string requete;
    const char* statut;
  };
  const std::vector<Cas> cas = {
      {"header", "GET /connexion HTTP/1.1\r\nHost: x\r\nX-Gros: " + string(20000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 "},
      {"address within the header limit",
       "GET /wiki/" + string(5000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414 "},
      {"address beyond the header limit",
       "GET /wiki/" + string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414 "},
      {"body", "POST /connexion HTTP/1.1\r\nHost: x\r\nContent-Length: 3000000\r\n\r\n",
       "HTTP/1.1 413 "},
  };
  for (const Cas& c : cas) {
    const string lu = brut(c.requete);
    EXPECT_TRUE(lu.starts_with(c.statut)) << c.nom << ": " << lu.substr(0, 40);
    EXPECT_NE(lu.find("Connection: close"), string::npos) << c.nom;
    EXPECT_NE(lu.find("<p id=\"raison\">"), string::npos) << c.nom;
  }
  EXPECT_EQ(get("/connexion").statut, 200);
}

TEST_F(WikiWebTest, HeadIsAnsweredAsGetWithoutItsBodyAndA405NamesTheMethods) {
  const string tete =
      brut("HEAD /statique/direct.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const Recue corps = get("/statique/direct.js");
  ASSERT_TRUE(tete.starts_with("HTTP/1.1 200 ")) << tete.substr(0, 40);
  EXPECT_NE(tete.find("Content-Length: " + std::to_string(corps.corps.size()) + "\r\n"),
            string::npos)
      << tete;
  EXPECT_TRUE(tete.ends_with("\r\n\r\n")) << "a body came after the headers";
  const string page = brut("HEAD /connexion HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << page.substr(0, 40);
  EXPECT_TRUE(page.ends_with("\r\n\r\n"));
  for (const char* methode : {"PUT", "DELETE", "OPTIONS"}) {
    const string refus =
        brut(string(methode) + " /connexion HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(refus.starts_with("HTTP/1.1 405 ")) << methode;
    EXPECT_NE(refus.find("\r\nAllow: GET, HEAD, POST\r\n"), string::npos) << methode;
  }
}

// Visitors are not stored: their forms carry a signed token bound to their browser's
// cookie, so that no number of cookieless requests can make a sign-in form expire.
TEST_F(WikiWebTest, ASignInFormOpenedBeforeManyCookielessGetsStillPosts) {
  const Recue formulaire = get("/connexion");
  const string visiteur = cookieDe(formulaire);
  const string jeton = jetonDe(formulaire);
  ASSERT_FALSE(jeton.empty());
  {
    asio::io_context io;
    beast::tcp_stream flux(io);
    flux.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    for (int i = 0; i < 21000; ++i) {
      http::request<http::string_body> demande{http::verb::get, i % 2 ? "/connexion" : "/", 11};
      demande.set(http::field::host, "x");
      http::write(flux, demande);
      beast::flat_buffer tampon;
      http::response<http::string_body> reponse;
      http::read(flux, tampon, reponse);
    }
  }
  EXPECT_EQ(application_->sessions().nombre(), 0u);
  const Recue r = post("/inscription", visiteur,
                       "jeton=" + jeton + "&nom=alice&mot_de_passe=ab&confirmation=ab");
  EXPECT_EQ(r.statut, 303);
  EXPECT_EQ(r.entete("Location"), "/wiki/root");
  // The token is bound to its browser: with another visitor's cookie, or none, it fails.
  const string autre = cookieDe(get("/connexion"));
  EXPECT_EQ(post("/connexion", autre, "jeton=" + jeton + "&nom=alice&mot_de_passe=ab").statut, 403);
  EXPECT_EQ(post("/connexion", "", "jeton=" + jeton + "&nom=alice&mot_de_passe=ab").statut, 403);
  // A refused sign-in's sentence reaches the visitor's next page (it travels in a cookie).
  const Recue refus = post("/connexion", visiteur, "jeton=" + jeton + "&nom=alice&mot_de_passe=x");
  ASSERT_EQ(refus.entete("Location"), "/connexion");
  std::smatch avis;
  const string poses = refus.entete("Set-Cookie");
  ASSERT_TRUE(std::regex_search(poses, avis, std::regex("wikiweb_avis=[0-9a-f]+")));
  const Recue suite = get("/connexion", visiteur + "; " + avis[0].str());
  EXPECT_NE(suite.corps.find("class=\"avis erreur\""), string::npos) << suite.corps;
  EXPECT_NE(suite.entete("Set-Cookie").find("wikiweb_avis=; "), string::npos);
  // ...and only a cookie signed by the program for that browser.
  const Recue autreAvis = get("/connexion", autre + "; " + avis[0].str());
  EXPECT_EQ(autreAvis.corps.find("class=\"avis erreur\""), string::npos);
}

// One user's browser sessions share one wiki connection: a message reaches all of them,
// signing out of one leaves the others, and the connection closes with the last.
TEST_F(WikiWebTest, OneUsersSessionsShareOneWikiConnection) {
  const string telephone = entrer("alice", "ab");
  const string ordinateur = entrer("alice", "ab", false);
  const string bob = entrer("bob", "b");
  EXPECT_EQ(application_->sessions().comptes(), 2u);
  EXPECT_EQ(application_->sessions().nombre(), 3u);
  // A wrong password does not sign in, even while the account is open.
  const Recue page = get("/connexion");
  EXPECT_EQ(
      post("/connexion", cookieDe(page), "jeton=" + jetonDe(page) + "&nom=alice&mot_de_passe=faux")
          .entete("Location"),
      "/connexion");
  post("/action/send", bob,
       "jeton=" + jetonDe(get("/messages", bob)) + "&destinataire=alice&texte=bonjour&retour=/");
  for (const string& session : {telephone, ordinateur}) {
    string messages;
    for (int i = 0; i < 50 && messages.find("bonjour") == string::npos; ++i) {
      messages = get("/messages", session).corps;
      if (messages.find("bonjour") == string::npos) std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(messages.find("bonjour"), string::npos);
  }
  const Recue accueil = get("/wiki/root", telephone);
  post("/deconnexion", telephone, "jeton=" + jetonDe(accueil));
  EXPECT_EQ(get("/wiki/root", telephone).entete("Location"), "/connexion?retour=%2Fwiki%2Froot");
  EXPECT_NE(get("/wiki/root", ordinateur).corps.find("id=\"utilisateur\">alice<"), string::npos);
  EXPECT_NE(get("/connectes", bob).corps.find("<span class=\"nom\">alice</span>"), string::npos);
  post("/deconnexion", ordinateur, "jeton=" + jetonDe(get("/wiki/root", ordinateur)));
  EXPECT_EQ(application_->sessions().comptes(), 1u);
  Recue qui;
  for (int i = 0; i < 50; ++i) {
    qui = get("/connectes", bob);
    if (qui.corps.find("<span class=\"nom\">alice</span>") == string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(qui.corps.find("<span class=\"nom\">alice</span>"), string::npos);
}

// Reading without an account, through the guest account.
class WikiWebInviteTest : public WikiWebTest {
 protected:
  WikiWebInviteTest() {
    invite_ = "lecteur";
    limites_.connexionsParAdresse = 8;
  }
};

// Visitors of several loops at once read through the one guest account (identified at the
// first reading), are offered no change and get none through; they still count per
// address, not as the guest user.
TEST_F(WikiWebInviteTest, VisitorsReadThroughTheGuestAccountChangeNothingAndCountPerAddress) {
  const string alice = entrer("alice", "ab");
  entrer("lecteur", kMotDePasseInvite);
  // Each visitor from an address of his own, on one connection kept open: a connection
  // just closed may still count for its address a moment.
  std::atomic<int> lues = 0;
  std::vector<std::thread> visiteurs;
  for (int v = 0; v < 3; ++v) {
    visiteurs.emplace_back([&, v] {
      asio::io_context io;
      tcp::socket connexion = ouvrir(io, "127.0.0.1" + std::to_string(v + 1));
      for (int i = 0; i < 5; ++i) lues += getOuvert(connexion, "/wiki/root") == 200 ? 1 : 0;
    });
  }
  for (auto& v : visiteurs) v.join();
  EXPECT_EQ(lues, 15);
  const Recue page = get("/wiki/root");
  EXPECT_NE(page.corps.find("id=\"elements\""), string::npos) << page.corps;
  EXPECT_NE(page.corps.find("id=\"lien-connexion\""), string::npos);
  EXPECT_EQ(page.corps.find("method=\"post\""), string::npos);
  // What is not a reading leads to the sign-in; a change is refused and not made.
  EXPECT_TRUE(get("/messages").entete("Location").starts_with("/connexion"));
  const Recue connexion = get("/connexion");
  const Recue refus = post("/action/mkCat", cookieDe(connexion),
                           "jeton=" + jetonDe(connexion) + "&retour=/&chemin=root&nom=vandale");
  EXPECT_EQ(refus.statut, 403) << refus.corps;
  EXPECT_EQ(get("/wiki/root", alice).corps.find("vandale"), string::npos);
  // The address's limit holds for guest readers.
  asio::io_context io;
  std::vector<tcp::socket> tenues;
  EXPECT_TRUE(refuseAuDela(io, tenues, 8, "127.0.0.2", "/wiki/root"));
  EXPECT_EQ(get("/wiki/root").statut, 200);
}

class WikiWebLimitesTest : public WikiWebTest {
 protected:
  WikiWebLimitesTest() {
    limites_.connexionsParAdresse = 3;
    limites_.connexionsParUtilisateur = 4;
    limites_.mandataire = "127.0.0.9";
  }
};

// Visitors count per address, signed-in users per user, and behind the proxy the address
// its X-Forwarded-For names; nobody else's header is believed.
TEST_F(WikiWebLimitesTest, ConnectionsAreCountedPerAddressPerUserAndBehindTheProxy) {
  const string alice = entrer("alice", "ab");
  asio::io_context io;
  std::vector<tcp::socket> tenues;
  EXPECT_TRUE(refuseAuDela(io, tenues, 3, "127.0.0.2", "/connexion"));
  EXPECT_EQ(get("/connexion").statut, 200);  // another address is served
  // Each of alice's connections, once it has shown her cookie, counts as hers only.
  const string cookie = "Cookie: " + alice + "\r\n";
  std::vector<tcp::socket> siennes;
  for (int i = 0; i < 4; ++i) {
    siennes.push_back(ouvrir(io, "127.0.0.3"));
    EXPECT_EQ(getOuvert(siennes.back(), "/wiki/root", cookie), 200) << i;
  }
  tcp::socket cinquieme = ouvrir(io, "127.0.0.3");
  EXPECT_EQ(getOuvert(cinquieme, "/wiki/root", cookie), 503);
  tcp::socket visiteur = ouvrir(io, "127.0.0.3");
  EXPECT_EQ(getOuvert(visiteur, "/connexion"), 200);
  // Behind the proxy: the last address of its header counts.
  std::vector<tcp::socket> mandatees;
  for (int i = 0; i < 3; ++i) {
    mandatees.push_back(ouvrir(io, "127.0.0.9"));
    EXPECT_EQ(
        getOuvert(mandatees.back(), "/connexion", "X-Forwarded-For: 203.0.113.7, 198.51.100.1\r\n"),
        200);
  }
  tcp::socket quatrieme = ouvrir(io, "127.0.0.9");
  EXPECT_EQ(getOuvert(quatrieme, "/connexion", "X-Forwarded-For: 198.51.100.1\r\n"), 503);
  tcp::socket autreClient = ouvrir(io, "127.0.0.9");
  EXPECT_EQ(getOuvert(autreClient, "/connexion", "X-Forwarded-For: 198.51.100.2\r\n"), 200);
  // From anywhere else the header is no one's word: 127.0.0.4 is still 127.0.0.4.
  std::vector<tcp::socket> menteuses;
  for (int i = 0; i < 3; ++i) {
    menteuses.push_back(ouvrir(io, "127.0.0.4"));
    EXPECT_EQ(getOuvert(menteuses.back(), "/connexion",
                        "X-Forwarded-For: 192.0.2." + std::to_string(i) + "\r\n"),
              200);
  }
  EXPECT_TRUE(
      brut("GET /connexion HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.4").starts_with("HTTP/1.1 503 "));
}

// One address holding all it can (live streams of one account, slow requests that never
// end, and more of both refused all along) keeps nobody else out: a client of another
// address gets every page, each within a generous bound.
TEST_F(WikiWebTest, AnAddressFullOfSlowConnectionsAndStreamsKeepsNobodyOut) {
  rlimit limite{};
  getrlimit(RLIMIT_NOFILE, &limite);
  limite.rlim_cur = limite.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limite);
  ASSERT_GE(limite.rlim_cur, 4000u) << "too few descriptors for this test";
  const string alice = entrer("alice", "ab");
  const string mallory = entrer("mallory", "m");
  asio::io_context io;
  std::vector<tcp::socket> tenues;
  std::size_t flux = 0;
  for (int i = 0; i < 600; ++i) {
    tenues.push_back(ouvrir(io, "127.0.0.2"));
    boost::system::error_code erreur;
    asio::write(
        tenues.back(),
        asio::buffer("GET /evenements HTTP/1.1\r\nHost: x\r\nCookie: " + mallory + "\r\n\r\n"),
        erreur);
    if (!erreur) ++flux;
  }
  for (int i = 0; i < 700; ++i) {
    tenues.push_back(ouvrir(io, "127.0.0.2"));
    boost::system::error_code erreur;
    asio::write(tenues.back(), asio::buffer(string("GET /connexion HTTP/1.1\r\nHost: x\r\n")),
                erreur);
  }
  // While the address keeps coming back for more, alice's pages come.
  std::atomic<bool> fini = false;
  std::thread encore([&] {
    asio::io_context io2;
    for (int i = 0; i < 3000 && !fini; ++i) {
      tcp::socket s = ouvrir(io2, "127.0.0.2");
      boost::system::error_code erreur;
      asio::write(s, asio::buffer(string("GET /connexion HTTP/1.1\r\n")), erreur);
    }
  });
  std::vector<double> durees;
  for (int i = 0; i < 200; ++i) {
    const auto debut = std::chrono::steady_clock::now();
    const Recue page = get(i % 2 ? "/wiki/root" : "/messages", alice);
    const std::chrono::duration<double, std::milli> duree =
        std::chrono::steady_clock::now() - debut;
    durees.push_back(duree.count());
    ASSERT_EQ(page.statut, 200) << i;
    EXPECT_LT(duree.count(), 2000.0) << i;
  }
  fini = true;
  encore.join();
  std::sort(durees.begin(), durees.end());
  std::printf("pages from 127.0.0.1 while 127.0.0.2 holds all it can: p50 %.1f ms, p99 %.1f ms\n",
              durees[durees.size() / 2], durees[durees.size() * 99 / 100]);
  EXPECT_GT(flux, 0u);
}

class WikiWebBattementTest : public WikiWebTest {
 protected:
  WikiWebBattementTest() { limites_.battement = 1s; }
};

// A live stream whose client does not read is closed once its bytes have not left for a
// heartbeat; the one of a client that reads stays.
TEST_F(WikiWebBattementTest, AStreamWhoseClientDoesNotReadIsClosed) {
  const string alice = entrer("alice", "ab");
  const string bob = entrer("bob", "b");
  asio::io_context io;
  tcp::socket muet(io);
  muet.open(tcp::v4());
  const int petit = 2048;
  setsockopt(muet.native_handle(), SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
  muet.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  asio::write(muet,
              asio::buffer("GET /evenements HTTP/1.1\r\nHost: x\r\nCookie: " + alice + "\r\n\r\n"));
  tcp::socket lecteur = ouvrir(io);
  asio::write(lecteur,
              asio::buffer("GET /evenements HTTP/1.1\r\nHost: x\r\nCookie: " + alice + "\r\n\r\n"));
  const string jeton = jetonDe(get("/messages", bob));
  const string texte(900, 'm');
  std::atomic<bool> fini = false;
  std::size_t lus = 0;
  std::thread lire([&] {
    std::array<char, 65536> morceau;
    boost::system::error_code erreur;
    while (!fini) {
      const std::size_t n = lecteur.read_some(asio::buffer(morceau), erreur);
      if (erreur) break;
      lus += n;
    }
  });
  for (int i = 0; i < 150; ++i) {
    post("/action/send", bob,
         "jeton=" + jeton + "&destinataire=alice&texte=" + texte + std::to_string(i) + "&retour=/");
  }
  std::this_thread::sleep_for(4s);
  // The silent client's stream was closed: what it holds ends with the end of the stream.
  timeval cinq{5, 0};
  setsockopt(muet.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &cinq, sizeof cinq);
  boost::system::error_code erreur;
  std::array<char, 65536> morceau;
  while (!erreur) muet.read_some(asio::buffer(morceau), erreur);
  EXPECT_EQ(erreur, asio::error::eof) << erreur.message();
  // The reading one is still open.
  fini = true;
  lecteur.shutdown(tcp::socket::shutdown_receive, erreur);
  lire.join();
  EXPECT_GT(lus, 100u * 900u);
}

// The identifier of the edit in progress, separate from the session's token: a save needs both.
// Empty when the page offers no editor, as when the article is locked.
static string editionDe(const string& page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex("name=\"edition\" value=\"([0-9a-f]{32})\""))
             ? m[1].str()
             : "";
}

// Opens an article's edit as its button does (a POST with the token), then follows the
// answer to the edit page when there is one.
Recue WikiWebTest::ouvrir(const string& cible, const string& cookie) {
  const Recue ouverture =
      post(cible, cookie, "jeton=" + jetonDe(get("/connectes", cookie)) + "&ouvrir=1");
  if (ouverture.statut != 303) return ouverture;
  return get(ouverture.entete("Location"), cookie);
}

// The edit page holds mdArt's exchange on a connection of its own: the rest of the session
// keeps working, a second editor is told what the server says, and saving or leaving frees
// the article.
TEST_F(WikiWebTest, AnEditHoldsTheLockUntilSavedOrLeft) {
  const string alice = entrer("alice", "ab");
  const string bob = entrer("bob", "b");
  const string jeton = jetonDe(get("/wiki/root", alice));
  post("/action/mkArt", alice,
       "jeton=" + jeton + "&chemin=root&nom=notes&texte=%23+Avant&retour=/wiki/root");
  const Recue edition = ouvrir("/edition/root/notes", alice);
  ASSERT_NE(edition.corps.find(
                "<textarea id=\"texte-edition\" name=\"texte\" rows=\"22\"># Avant</textarea>"),
            string::npos)
      << edition.corps;
  EXPECT_NE(get("/wiki/root", alice).corps.find("verrouille"),
            string::npos);  // the session still works
  const Recue refus = ouvrir("/edition/root/notes", bob);
  EXPECT_NE(refus.corps.find("<p id=\"verrou\" class=\"avis erreur\">« notes » est en cours de "
                             "modification par quelqu"),
            string::npos);
  EXPECT_EQ(refus.corps.find("texte-edition"), string::npos);
  // Leaving frees the lock, and the text stays.
  EXPECT_EQ(post("/edition-fin", alice,
                 "jeton=" + jeton + "&edition=" + editionDe(edition.corps) + "&retour=/wiki/root")
                .statut,
            303);
  const Recue seconde = ouvrir("/edition/root/notes", bob);
  ASSERT_NE(seconde.corps.find("texte-edition"), string::npos);
  const Recue enregistre =
      post("/edition/root/notes", bob,
           "jeton=" + jetonDe(seconde) + "&edition=" + editionDe(seconde.corps) +
               "&texte=%23+Apr%C3%A8s%0D%0Aligne");
  EXPECT_EQ(enregistre.entete("Location"), "/wiki/root/notes");
  const Recue article = get("/wiki/root/notes", alice);
  EXPECT_NE(article.corps.find("<h1 id=\"titre-apres\">Après</h1>\n<p>ligne</p>"), string::npos)
      << article.corps;
  EXPECT_NE(get("/brut/root/notes", bob).corps.find("<pre id=\"texte-brut\"># Après\nligne</pre>"),
            string::npos);
  // A save with an edit that ended is refused and gives the text back.
  const Recue tard =
      post("/edition/root/notes", bob,
           "jeton=" + jetonDe(seconde) + "&edition=" + editionDe(seconde.corps) + "&texte=perdu");
  EXPECT_EQ(tard.statut, 409);
  EXPECT_NE(tard.corps.find(">perdu</textarea>"), string::npos);
}

// Each open edit holds a connection of the server's: a user opens 3 at most, and the 4th
// page says why.
TEST_F(WikiWebTest, AUserOpensThreeEditsAtMost) {
  const string alice = entrer("alice", "ab");
  const string autre = entrer("alice", "ab", false);
  const string jeton = jetonDe(get("/wiki/root", alice));
  for (const char* nom : {"a", "b", "c", "d"}) {
    post("/action/mkArt", alice,
         "jeton=" + jeton + "&chemin=root&nom=" + nom + "&texte=x&retour=/wiki/root");
  }
  for (const char* nom : {"a", "b", "c"}) {
    EXPECT_NE(ouvrir(string("/edition/root/") + nom, alice).corps.find("texte-edition"),
              string::npos)
        << nom;
  }
  // From another of her sessions too: the edits are the user's.
  const Recue quatrieme = ouvrir("/edition/root/d", autre);
  EXPECT_EQ(quatrieme.corps.find("texte-edition"), string::npos);
  EXPECT_NE(quatrieme.corps.find("Vous modifiez déjà 3 articles"), string::npos) << quatrieme.corps;
  // A reloaded edit page is the same edit, not a fourth.
  EXPECT_NE(ouvrir("/edition/root/a", autre).corps.find("texte-edition"), string::npos);
}

// A long history comes a hundred revisions a page, newest first, with links between the
// pages; a page number out of range or not a number gives the nearest page there is.
TEST_F(WikiWebTest, ALongHistoryComesInPages) {
  const string alice = entrer("alice", "ab");
  const string jeton = jetonDe(get("/wiki/root", alice));
  post("/action/mkArt", alice, "jeton=" + jeton + "&chemin=root&nom=notes&texte=v1&retour=/");
  for (int i = 2; i <= 105; ++i) {
    const Recue edition = ouvrir("/edition/root/notes", alice);
    ASSERT_EQ(post("/edition/root/notes", alice,
                   "jeton=" + jetonDe(edition) + "&edition=" + editionDe(edition.corps) +
                       "&texte=v" + std::to_string(i))
                  .statut,
              303);
  }
  const auto lignes = [](const string& corps) {
    std::vector<string> numeros;
    const std::regex revision(">Révision ([0-9]+)</a>");
    for (auto it = std::sregex_iterator(corps.begin(), corps.end(), revision);
         it != std::sregex_iterator(); ++it) {
      numeros.push_back((*it)[1].str());
    }
    return numeros;
  };
  struct Cas {
    string requete;
    string premiere, derniere;
    bool recentes, anciennes;
  };
  for (const Cas& cas :
       {Cas{"", "105", "6", false, true}, Cas{"?page=2", "5", "1", true, false},
        Cas{"?page=9", "5", "1", true, false}, Cas{"?page=x", "105", "6", false, true},
        Cas{"?page=0", "105", "6", false, true}}) {
    SCOPED_TRACE(cas.requete);
    const Recue page = get("/historique/root/notes" + cas.requete, alice);
    ASSERT_EQ(page.statut, 200);
    const auto numeros = lignes(page.corps);
    ASSERT_FALSE(numeros.empty());
    EXPECT_EQ(numeros.front(), cas.premiere);
    EXPECT_EQ(numeros.back(), cas.derniere);
    EXPECT_EQ(numeros.size(), std::stoul(cas.premiere) - std::stoul(cas.derniere) + 1);
    EXPECT_EQ(page.corps.find("class=\"actuelle\"") != string::npos, cas.premiere == "105");
    EXPECT_EQ(
        page.corps.find("href=\"/historique/root/notes?page=1\">« Plus récentes") != string::npos,
        cas.recentes);
    EXPECT_EQ(
        page.corps.find("href=\"/historique/root/notes?page=2\">Plus anciennes") != string::npos,
        cas.anciennes);
  }
}

// The same server over TLS, with a certificate made for the test (an EC key, self-signed
// for 127.0.0.1).
class WikiWebTlsTest : public WikiWebTest {
 protected:
  // Makes the certificate and the TLS context first and calls the base SetUp last, since that one
  // starts the server with whatever tls_ then holds.
  void SetUp() override {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> cle(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    ASSERT_TRUE(cle);
    certificat_.reset(X509_new());
    X509* x = certificat_.get();
    // Versions count from zero in X.509: 2 stands for version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from a minute ago, so a small difference in clocks does not refuse it, until an hour
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, cle.get());
    // Points into the certificate itself: entries added to it change the certificate, and it must
    // not be freed.
    X509_NAME* nom = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nom, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The same name as issuer and subject makes it self-signed, which is why the client can trust
    // it directly.
    X509_set_issuer_name(x, nom);
    // Signed last, since the signature covers all the fields set above; a later change would
    // invalidate it.
    ASSERT_GT(X509_sign(x, cle.get(), EVP_sha256()), 0);
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    // The context takes its own references to the certificate and the key, so `cle` may be freed
    // when this function returns.
    ASSERT_EQ(SSL_CTX_use_certificate(tls_->native_handle(), x), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey(tls_->native_handle(), cle.get()), 1);
    WikiWebTest::SetUp();
  }
};

TEST_F(WikiWebTlsTest, PagesAndChangesGoOverTlsWithASecureCookie) {
  const Recue page = get("/connexion");
  EXPECT_EQ(page.statut, 200);
  // Over plain HTTP the whole-header match of the cookie test leaves no room for this attribute,
  // so the server has to choose it by transport.
  EXPECT_NE(page.entete("Set-Cookie").find("; Secure"), string::npos) << page.entete("Set-Cookie");
  const string session = entrer("alice", "secret1");
  ASSERT_FALSE(session.empty());
  // A change by POST with the session's token, then the page it made.
  const Recue accueil = get("/wiki/root", session);
  ASSERT_EQ(accueil.statut, 200);
  const Recue cree =
      post("/action/mkCat", session, "jeton=" + jetonDe(accueil) + "&chemin=root&nom=chiffre");
  EXPECT_EQ(cree.statut, 303) << cree.corps;
  EXPECT_EQ(get("/wiki/root/chiffre", session).statut, 200);
  // Plain HTTP on the TLS port gets no page.
  asio::io_context io;
  beast::tcp_stream clair(io);
  // The TCP connection itself succeeds; it is the TLS handshake that cannot start from a plain
  // request line.
  clair.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  http::request<http::string_body> demande{http::verb::get, "/connexion", 11};
  demande.set(http::field::host, "127.0.0.1");
  http::write(clair, demande);
  beast::flat_buffer tampon;
  http::response<http::string_body> reponse;
  boost::system::error_code erreur;
  // Takes an error code because a failure is what is wanted here: the overload without it would
  // throw and end the test.
  http::read(clair, tampon, reponse, erreur);
  EXPECT_TRUE(erreur) << "plain HTTP was answered " << reponse.result_int();
}

class WikiWebInactiviteTest : public WikiWebTest {
 protected:
  // Set in the constructor, which runs before SetUp copies the value into the settings.
  WikiWebInactiviteTest() { delaiInactivite_ = 1500ms; }
};

TEST_F(WikiWebInactiviteTest, TheIdleLimitEndsTheSessionAndItsWikiConnection) {
  const string alice = entrer("alice", "ab");
  const string bob = entrer("bob", "b");
  EXPECT_NE(get("/connectes", bob).corps.find("<span class=\"nom\">alice</span>"), string::npos);
  // bob stays active, alice does not.
  Recue qui;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(200ms);
    qui = get("/connectes", bob);
    if (qui.corps.find("<span class=\"nom\">alice</span>") == string::npos) break;
  }
  EXPECT_EQ(qui.corps.find("<span class=\"nom\">alice</span>"), string::npos);
  EXPECT_EQ(get("/wiki/root", alice).entete("Location"), "/connexion?retour=%2Fwiki%2Froot");
}

// A reboot closes every connection: meanwhile the pages say the server cannot be reached,
// and the session stays, to identify again once the server is back. (The server cannot
// be started again on its port at once here: its side of the closed connections holds it.)
TEST_F(WikiWebTest, ASessionOutlivesTheWikiServersAbsence) {
  const string admin = entrer("admin", "secret", false);
  ASSERT_NE(get("/wiki/root", admin).corps.find("id=\"utilisateur\">admin<"), string::npos);
  serveur_.tuer();
  // Twice, because the first request may be the one that finds the connection broken, while the
  // second starts with it already lost. Both must keep the session and name its user.
  for (int i = 0; i < 2; ++i) {
    const Recue absent = get("/wiki/root", admin);
    EXPECT_EQ(absent.statut, 503);
    EXPECT_NE(absent.corps.find("il redémarre peut-être"), string::npos);
    EXPECT_NE(absent.corps.find("id=\"utilisateur\">admin<"), string::npos);
  }
}

TEST_F(WikiWebTest, AClearPageWhenTheWikiServerIsFull) {
  asio::io_context io;
  // Keeps the sockets open until the test ends; closing them would give their places back.
  std::vector<tcp::socket> occupees;
  for (int i = 0; i < 100; ++i) {
    occupees.emplace_back(io);
    occupees.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 12241));
  }
  // A connect can succeed before the server has accepted the connection, so it is given time to
  // count all hundred.
  std::this_thread::sleep_for(200ms);
  // The sign-in page comes without a place on the wiki server; the shortage shows when the form is
  // sent.
  const Recue page = get("/connexion");
  const Recue r =
      post("/connexion", cookieDe(page), "jeton=" + jetonDe(page) + "&nom=alice&mot_de_passe=ab");
  EXPECT_EQ(r.statut, 503);
  EXPECT_NE(
      r.corps.find("<p id=\"raison\">Le serveur est complet, veuillez réessayer plus tard.</p>"),
      string::npos)
      << r.corps;
}

TEST_F(WikiWebTest, AClearPageWhenTheWikiServerIsGone) {
  serveur_.tuer();
  const Recue page = get("/connexion");
  const Recue r =
      post("/connexion", cookieDe(page), "jeton=" + jetonDe(page) + "&nom=alice&mot_de_passe=ab");
  EXPECT_EQ(r.statut, 503);
  EXPECT_NE(r.corps.find("Le serveur du wiki est injoignable."), string::npos);
  // The failed sign-in must leave wikiweb itself serving pages.
  EXPECT_EQ(get("/connexion").statut, 200);
}

}  // namespace

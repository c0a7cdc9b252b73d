// The heads of wikiweb's answers, byte for byte as browsers and proxies read them: the
// status line of the request's version, the security headers of a page or of an attached
// file, the optional headers in their place, the connection's fate and the length; the
// live stream's head and the refusal sent before a request is read.
#include "web/entetes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kSurete =
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; "
    "img-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nReferrer-Policy: same-origin\r\n";

TEST(Entetes, LesTetesDesReponsesOctetPourOctet) {
  struct Cas {
    const char* nom;
    Reponse reponse;
    unsigned version;
    bool garder;
    std::string attendue;
  };
  Reponse redirection;
  redirection.statut = http::status::see_other;
  redirection.lieu = "/wiki/root";
  redirection.cookies = {"a=1; Path=/", "b=2; Path=/"};
  Reponse methode;
  methode.statut = http::status::method_not_allowed;
  methode.type = "text/plain; charset=utf-8";
  methode.permises = "GET, HEAD, POST";
  Reponse fichier;
  fichier.type = "image/png";
  fichier.enCache = true;
  fichier.fichier = true;
  fichier.disposition = "inline; filename=\"a.png\"";
  const Cas cas[] = {
      {"page gardée", Reponse{}, 11, true,
       std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                   "Cache-Control: no-store\r\n") +
           kSurete + "Content-Length: 12\r\n\r\n"},
      {"redirection fermée, deux cookies", redirection, 11, false,
       std::string("HTTP/1.1 303 See Other\r\nContent-Type: text/html; charset=utf-8\r\n"
                   "Cache-Control: no-store\r\n") +
           kSurete +
           "Location: /wiki/root\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; Path=/\r\n"
           "Connection: close\r\nContent-Length: 12\r\n\r\n"},
      {"405 en HTTP/1.0 gardé", methode, 10, true,
       std::string("HTTP/1.0 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\n"
                   "Cache-Control: no-store\r\n") +
           kSurete +
           "Allow: GET, HEAD, POST\r\nConnection: keep-alive\r\nContent-Length: 12\r\n\r\n"},
      {"fichier en HTTP/1.0 fermé", fichier, 10, false,
       "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=3600\r\n"
       "Content-Security-Policy: sandbox; default-src 'none'\r\n"
       "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nReferrer-Policy: "
       "same-origin\r\n"
       "Content-Disposition: inline; filename=\"a.png\"\r\nContent-Length: 12\r\n\r\n"},
  };
  for (const Cas& c : cas) {
    // A HEAD's answer: the head alone, with the body's length.
    http::response<http::empty_body> tete;
    entetes::remplir(tete, c.reponse, c.version, c.garder, 12);
    EXPECT_EQ(entetes::enTexte(tete), c.attendue) << c.nom;
    http::response<http::string_body> entiere;
    entetes::remplir(entiere, c.reponse, c.version, c.garder, 12);
    entiere.body() = "douze octets";
    EXPECT_EQ(entetes::enTexte(entiere), c.attendue + "douze octets") << c.nom;
  }
}

// The head of a live stream (no length: the stream ends with the connection), and the
// answer of a connection refused before it is read.
TEST(Entetes, LeFluxEtLeRefusImmediat) {
  EXPECT_EQ(entetes::duFlux(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(
      entetes::refusImmediat(),
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Connection: close\r\nContent-Length: 40\r\n\r\nTrop de connexions depuis cette adresse.");
}

}  // namespace

#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "web/application.h"
#include "web/asio.h"

// The answers' heads, as Beast's message types hold them: what every answer carries, and
// the bytes of a whole message as its serializer writes them.
namespace entetes {

// A header of the program's own, as it is written.
struct Entete {
  beast::string_view nom;
  beast::string_view valeur;
};

// The headers every answer carries.
inline constexpr std::array<Entete, 4> kEntetesDeSurete = {{
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "same-origin"},
}};

// An attached file's answer: whatever its bytes are, the browser runs nothing of them, loads
// nothing for them, and never guesses another type.
inline constexpr std::array<Entete, 4> kEntetesDeFichier = {{
    {"Content-Security-Policy", "sandbox; default-src 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "same-origin"},
}};

// The status line and the headers of an answer whose body has `taille` bytes. `version` is
// the request's (10 answered in HTTP/1.0, any other in HTTP/1.1); the connection is kept
// when `garder`. Every value is the program's own (a Location is a local path, checked to
// hold no line end; cookies are its identifiers).
template <typename Corps>
void remplir(http::response<Corps>& message, const Reponse& reponse, unsigned version, bool garder,
             std::size_t taille) {
  message.version(version == 10 ? 10 : 11);
  message.result(reponse.statut);
  message.set(http::field::content_type, reponse.type);
  message.set(http::field::cache_control, reponse.enCache ? "max-age=3600" : "no-store");
  for (const Entete& e : reponse.fichier ? kEntetesDeFichier : kEntetesDeSurete)
    message.set(e.nom, e.valeur);
  if (!reponse.disposition.empty())
    message.set(http::field::content_disposition, reponse.disposition);
  if (!reponse.permises.empty()) message.set(http::field::allow, reponse.permises);
  if (!reponse.lieu.empty()) message.set(http::field::location, reponse.lieu);
  for (const std::string& cookie : reponse.cookies) message.insert(http::field::set_cookie, cookie);
  message.keep_alive(garder);
  message.content_length(taille);
}

// The bytes of a whole message, as its serializer writes them.
template <typename Corps>
std::string enTexte(http::response<Corps>& message) {
  http::response_serializer<Corps> serialiseur(message);
  std::string texte;
  boost::system::error_code erreur;
  while (!erreur && !serialiseur.is_done()) {
    serialiseur.next(erreur, [&](boost::system::error_code&, const auto& tampons) {
      texte += beast::buffers_to_string(tampons);
      serialiseur.consume(asio::buffer_size(tampons));
    });
  }
  return texte;
}

// The answer to a connection refused at once because its address holds too many: written
// whole, it fits any socket's buffer.
inline const std::string& refusImmediat() {
  static const std::string texte = [] {
    http::response<http::string_body> message(http::status::service_unavailable, 11);
    message.set(http::field::content_type, "text/plain; charset=utf-8");
    message.keep_alive(false);
    message.body() = "Trop de connexions depuis cette adresse.";
    message.prepare_payload();
    return enTexte(message);
  }();
  return texte;
}

// The head of a live stream: no length, the connection ends with the stream.
inline std::string duFlux() {
  http::response<http::empty_body> message(http::status::ok, 11);
  message.set(http::field::content_type, "text/event-stream");
  message.set(http::field::cache_control, "no-store");
  message.set("X-Content-Type-Options", "nosniff");
  message.keep_alive(false);
  return enTexte(message);
}

}  // namespace entetes

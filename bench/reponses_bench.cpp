// wikiweb's answers as Beast's message types hold them and its serializer writes them
// (web/entetes.h, what web/serveurweb.cpp sends), beside their reference: the same bytes
// built by hand in one string, as the front end wrote them before. Each round makes a
// page's answer (status, type, cache, the security headers, a cookie, the length) and
// hands its bytes to a copy, as a socket's send takes them. One page costs wikiweb about
// 35 us of CPU (bench/web.sh): what matters is the difference of the two rows beside that.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "web/entetes.h"

namespace {

// A page's answer of the size of an article's (the page of bench/web.sh is about 6 KiB).
Reponse page() {
  Reponse r;
  r.corps = std::string(6 * 1024, 'x');
  r.cookies.push_back(
      "wiki_session=0123456789abcdef0123456789abcdef; Path=/; HttpOnly; "
      "SameSite=Strict");
  return r;
}

// Where the bytes go: a socket's send copies them.
struct Puits {
  std::array<char, 16 * 1024> octets{};
  std::size_t ecrits = 0;
  template <typename Tampons>
  std::size_t envoyer(const Tampons& tampons) {
    std::size_t n = 0;
    for (const auto tampon : beast::buffers_range_ref(tampons)) {
      std::memcpy(octets.data() + n, tampon.data(), tampon.size());
      n += tampon.size();
    }
    ecrits += n;
    return n;
  }
};

constexpr std::string_view kEntetesDeSurete =
    "\r\nContent-Security-Policy: "
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"
    "\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nReferrer-Policy: same-origin";

// The reference: the head in one string beside the body, two buffers.
std::string aLaMain(const Reponse& reponse, bool garder, std::size_t taille) {
  std::string e;
  e.reserve(512);
  e += "HTTP/1.1 ";
  e += std::to_string(static_cast<unsigned>(reponse.statut));
  e += ' ';
  const auto raison = http::obsolete_reason(reponse.statut);
  e.append(raison.data(), raison.size());
  e += "\r\nContent-Type: ";
  e += reponse.type;
  e += "\r\nCache-Control: ";
  e += reponse.enCache ? "max-age=3600" : "no-store";
  e += kEntetesDeSurete;
  for (const std::string& cookie : reponse.cookies) {
    e += "\r\nSet-Cookie: ";
    e += cookie;
  }
  if (!garder) e += "\r\nConnection: close";
  e += "\r\nContent-Length: ";
  e += std::to_string(taille);
  e += "\r\n\r\n";
  return e;
}

void BM_ReponseALaMain(benchmark::State& state) {
  const Reponse modele = page();
  Puits puits;
  for (auto _ : state) {
    Reponse reponse = modele;
    const std::string entete = aLaMain(reponse, true, reponse.corps.size());
    const std::array<asio::const_buffer, 2> envoi = {asio::buffer(entete),
                                                     asio::buffer(reponse.corps)};
    benchmark::DoNotOptimize(puits.envoyer(envoi));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(puits.ecrits));
}
BENCHMARK(BM_ReponseALaMain);

void BM_ReponseBeast(benchmark::State& state) {
  const Reponse modele = page();
  Puits puits;
  for (auto _ : state) {
    Reponse reponse = modele;
    http::response<http::string_body> message;
    entetes::remplir(message, reponse, 11, true, reponse.corps.size());
    message.body() = std::move(reponse.corps);
    http::response_serializer<http::string_body> serialiseur(message);
    boost::system::error_code erreur;
    while (!erreur && !serialiseur.is_done()) {
      serialiseur.next(erreur, [&](boost::system::error_code&, const auto& tampons) {
        serialiseur.consume(puits.envoyer(tampons));
      });
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(puits.ecrits));
}
BENCHMARK(BM_ReponseBeast);

}  // namespace

BENCHMARK_MAIN();

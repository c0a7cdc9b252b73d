// wikiweb's connection to the wiki server against a scripted peer on loopback: what the
// server sends unasked before, between and after a reply reaches `arrivee` in its order,
// a text longer than any one read comes whole, a request longer than the socket's buffer
// leaves whole, and a closed connection ends the waits at once and leaves no socket behind.
#include "web/connexionwiki.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/serveurscenario.h"

namespace {

using namespace std::chrono_literals;
using std::string;
using wikitest::ServeurScenario;

string texteDe(std::size_t taille) {
  string texte;
  texte.reserve(taille);
  for (std::size_t i = 0; texte.size() < taille; ++i) texte += "ligne " + std::to_string(i) + "\n";
  texte.resize(taille);
  return texte;
}

TEST(ConnexionWiki, ReadsEveryByteInOrderAndSendsLongRequestsWhole) {
  const string texte = texteDe(1 << 20);  // many reads, each at most 16 KiB
  const string longue(4 << 20, 'x');      // more than the socket's buffers take at once
  string requete;
  string accuse;
  string recueLongue;
  // Closes the connection once it has read everything.
  auto pair = std::make_unique<ServeurScenario>([&](int c) {
    requete = ServeurScenario::lireTout(c, 5);
    ServeurScenario::envoyer(c, "99#premier avis");
    std::this_thread::sleep_for(30ms);
    ServeurScenario::envoyer(c, std::to_string(texte.size()));
    accuse = ServeurScenario::lireTout(c, 2);
    for (std::size_t i = 0; i < texte.size(); i += 100000) {
      ServeurScenario::envoyer(c, texte.substr(i, 100000));
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(30ms);
    ServeurScenario::envoyer(c, "99#second avis");
    // The long request waits in the buffers until it is read, slowly.
    std::this_thread::sleep_for(100ms);
    recueLongue = ServeurScenario::lireTout(c, longue.size());
  });

  asio::io_context io(1);
  std::vector<string> arrivees;
  std::optional<string> reponse;
  std::optional<string> recu;
  bool envoyee = false;
  bool fermee = false;
  std::chrono::steady_clock::duration attenteFin{};
  auto scenario = [&]() -> Tache<void> {
    auto connexion = std::make_shared<ConnexionWiki>(
        io.get_executor(), [&](const Message& m) { arrivees.push_back(m.texte); });
    if (!co_await connexion->ouvrir("127.0.0.1", std::to_string(pair->port()), 2s)) co_return;
    co_await connexion->envoyer("12#ab");
    reponse = co_await connexion->reponse(5s);
    if (!reponse) co_return;
    connexion->attendreTexte(texte.size());
    co_await connexion->envoyer("ok");
    recu = co_await connexion->texte(5s);
    envoyee = co_await connexion->envoyer(longue);
    // The peer closes once it has read everything: the wait ends then, not at its limit.
    const auto debut = std::chrono::steady_clock::now();
    const auto rien = co_await connexion->reponse(20s);
    attenteFin = std::chrono::steady_clock::now() - debut;
    fermee = !rien && !connexion->ouverte();
  };
  asio::co_spawn(io, scenario(), asio::detached);
  io.run();
  pair.reset();

  EXPECT_EQ(requete, "12#ab");
  ASSERT_TRUE(reponse.has_value());
  EXPECT_EQ(*reponse, std::to_string(texte.size()));
  EXPECT_EQ(accuse, "ok");
  ASSERT_TRUE(recu.has_value());
  EXPECT_TRUE(*recu == texte) << "the text came cut or out of order (" << recu->size() << " bytes)";
  EXPECT_TRUE(envoyee);
  EXPECT_TRUE(recueLongue == longue) << recueLongue.size() << " bytes of the long request";
  EXPECT_EQ(arrivees, (std::vector<string>{"99#premier avis", "99#second avis"}));
  EXPECT_TRUE(fermee);
  EXPECT_LT(attenteFin, 5s);
}

// The local sockets whose peer is the port `port` of loopback and that wait in CLOSE-WAIT
// (the peer closed, this side did not): read from the kernel's table.
int enAttenteDeFermeture(int port) {
  std::ifstream table("/proc/net/tcp");
  string ligne;
  std::getline(table, ligne);
  int nombre = 0;
  char port16[8];
  std::snprintf(port16, sizeof port16, "%04X", port);
  while (std::getline(table, ligne)) {
    unsigned etat = 0;
    char local[64];
    char pair[64];
    if (std::sscanf(ligne.c_str(), "%*d: %63s %63s %x", local, pair, &etat) != 3) continue;
    if (etat == 0x08 && string(pair).ends_with(string(":") + port16)) ++nombre;
  }
  return nombre;
}

TEST(ConnexionWiki, AConnectionTheServerClosedIsClosedAtOnce) {
  auto pair = std::make_unique<ServeurScenario>([&](int c) { ServeurScenario::lire(c); });
  asio::io_context io(1);
  std::shared_ptr<ConnexionWiki> connexion;
  std::optional<string> reponse = "rien";
  int restees = -1;
  auto scenario = [&]() -> Tache<void> {
    connexion = std::make_shared<ConnexionWiki>(io.get_executor(), nullptr);
    if (!co_await connexion->ouvrir("127.0.0.1", std::to_string(pair->port()), 2s)) co_return;
    co_await connexion->envoyer("12#ab");
    reponse = co_await connexion->reponse(5s);
    // The object lives on (a session holds it until its next request): its socket must not.
    restees = enAttenteDeFermeture(pair->port());
  };
  asio::co_spawn(io, scenario(), asio::detached);
  io.run();
  EXPECT_FALSE(reponse.has_value());
  ASSERT_TRUE(connexion);
  EXPECT_FALSE(connexion->ouverte());
  EXPECT_EQ(restees, 0);
}

}  // namespace

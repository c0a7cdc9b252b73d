// Slow and silent clients: silent connections do not keep the server from refusing the
// one too many, a silent upload releases its edit lock after the inactivity delay, and a
// peer that vanishes without closing frees its slot through keepalive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/wiki.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"
#include "tests/harness/wikitest.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

TEST(ClientsLents, HundredSilentConnectionsDoNotKeepTheNextOneFromBeingTold) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  std::vector<std::unique_ptr<ClientTest>> muets;
  for (int i = 0; i < 100; ++i) {
    muets.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(muets.back()->connecter()) << i;
  }
  ASSERT_TRUE(serveur.attendreSortie("Connexion établie", 10s, 100));
  ClientTest deTrop;
  ASSERT_TRUE(deTrop.connecter());
  EXPECT_EQ(deTrop.suivant(3s), "99#Le serveur est complet, veuillez réessayer plus tard.");
  muets.clear();
  // The server frees the slots as it sees the closes, not at once: a connection made
  // before that is still told the server is full (and closed).
  std::string reponse;
  for (int essai = 0; essai < 100; ++essai) {
    ClientTest ensuite;
    ASSERT_TRUE(ensuite.connecter());
    reponse = ensuite.requete("04#ls#root");
    if (reponse != "<fermé>" && !reponse.starts_with("99#")) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(reponse, "Vous n'êtes pas identifié !!");
}

TEST(ClientsLents, ASilentUploadReleasesTheEditLockAfterTheInactivityDelay) {
  ServeurProcessus serveur("delai_inactivite=2\n");
  ASSERT_TRUE(serveur.demarrer());
  ClientTest muet, autre;
  ASSERT_TRUE(muet.connecter() && muet.inscrire("bob", "pw"));
  ASSERT_TRUE(autre.connecter() && autre.identifier("bob", "pw"));
  ASSERT_EQ(muet.requete("11#mkArt#root#x"), "#t");
  const auto debut = std::chrono::steady_clock::now();
  EXPECT_EQ(autre.requete("04#ls#root"), "root : [L | x]    ");
  // The rights change waits for the edit lock, which the silent upload holds.
  EXPECT_EQ(autre.requete("14#mdArtD#root#x#1#1#1#1#1#1#1#1#1", 10s), "Article modifiée.");
  const auto attente = std::chrono::steady_clock::now() - debut;
  EXPECT_GE(attente, 1500ms);
  EXPECT_LT(attente, 5s);
  EXPECT_TRUE(serveur.attendreSortie(
      "Échange interrompu : le client n'a rien envoyé pendant le délai d'inactivité."));
  // The upload never came: the article is not created.
  EXPECT_EQ(muet.suivant(), "Délai dépassé : l'article n'a pas été créé.");
  EXPECT_EQ(autre.requete("04#ls#root"), "root : vide");
}

class ClientsDisparus : public wikitest::RepertoireTest {};

TEST_F(ClientsDisparus, APeerThatVanishesWithoutClosingFreesItsSlotThroughKeepalive) {
  ecrire("infos_serveur",
         "utilisateurs#admin#" + wikitest::digest("secret") + "##0\nutilisateurs\nBannis\n");
  ecrire("parametres", "adresse_diffusion=127.255.255.255\n");
  auto wiki = std::make_unique<wikitest::WikiTest>();
  std::thread accepteur([&wiki] { wiki->Exec(); });
  ClientTest disparu;
  ASSERT_TRUE(disparu.connecter());
  ASSERT_TRUE(disparu.inscrire("bob", "pw"));
  const int fd = wiki->getSocket(0);
  ASSERT_GT(fd, 0);
  int actif = 0;
  socklen_t taille = sizeof actif;
  ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &actif, &taille), 0);
  EXPECT_EQ(actif, 1) << "the server does not ask for keepalive";
  // The server's own timings take two minutes; the same mechanism, quicker.
  const int une = 1, deux = 2;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &une, sizeof une);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &une, sizeof une);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &deux, sizeof deux);
  // The peer vanishes: nothing reaches it any more, and it never closes. (This process
  // has a network namespace of its own.)
  ASSERT_EQ(std::system("ip link set lo down"), 0);
  const auto limite = std::chrono::steady_clock::now() + 30s;
  while (wiki->getSocket(0) != 0 && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(100ms);
  }
  const bool libre = wiki->getSocket(0) == 0;
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  EXPECT_TRUE(libre) << "the slot of the vanished peer is still taken";
  ClientTest suivant;
  ASSERT_TRUE(suivant.connecter());
  EXPECT_TRUE(suivant.identifier("bob", "pw"));
  suivant.fermer();
  disparu.fermer();
  wiki->arreter();
  accepteur.join();
}

}  // namespace

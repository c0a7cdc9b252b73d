/*
 * Runs a small server on the threaded TCP base class and checks how it hands out its 100
 * connection slots. The accept loop has its own thread, and each accepted connection is served by
 * Recevoir, which answers with its slot number so that a client can tell where it landed. Clients
 * send a request right after connecting, because the reply proves that the slot has been taken
 * before the next connection is made.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/console.h"
#include "network/tcpthreadserveur.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/repertoiretest.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;

// A connection loop that answers each request with the slot it runs on and frees the
// slot when the peer closes.
class ServeurSlots : public TCPThreadServeur {
 public:
  ServeurSlots() : TCPThreadServeur(12241) {}
  void Recevoir(int slot) override {
    char tampon[kTailleRequete];
    for (;;) {
      const ssize_t n = ::recv(getSocket(slot), tampon, sizeof tampon, 0);
      // 0 means that the peer closed and a negative value that the read failed; both end the
      // connection.
      if (n <= 0) break;
      Envoyer(slot, ("slot " + std::to_string(slot)).c_str());
    }
    // Has to come last: the slot may be given to a new connection as soon as it is free.
    libererPlace(slot);
  }
};

class ServeurTcp : public testing::Test {
 protected:
  // The socket is set up before the thread starts, so a client can connect as soon as SetUp
  // returns.
  void SetUp() override {
    ASSERT_EQ(serveur_.InitialisationSocket(), 0);
    boucle_ = std::thread([this] { serveur_.AttenteConnexion(); });
  }
  // The order matters: the accept loop is stopped and joined first, so no new connection can
  // arrive, then the remaining slots are waited for, since their loops still use serveur_.
  void TearDown() override {
    serveur_.arreter();
    boucle_.join();
    serveur_.attendreToutesPlacesLibres();
  }
  ServeurSlots serveur_;
  std::thread boucle_;
};

TEST_F(ServeurTcp, LowestFreeSlotIsTakenAndReused) {
  ClientTest a, b, c;
  ASSERT_TRUE(a.connecter());
  EXPECT_EQ(a.requete("x"), "slot 0");
  ASSERT_TRUE(b.connecter());
  EXPECT_EQ(b.requete("x"), "slot 1");
  a.fermer();
  // Wait until slot 0 is free again.
  for (int i = 0; i < 200 && serveur_.getSocket(0) != 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(c.connecter());
  EXPECT_EQ(c.requete("x"), "slot 0");
}

TEST_F(ServeurTcp, ClientPortAndAddressAreKeptPerSlot) {
  ClientTest a, b;
  ASSERT_TRUE(a.connecter());
  ASSERT_EQ(a.requete("x"), "slot 0");
  ASSERT_TRUE(b.connecter());
  ASSERT_EQ(b.requete("x"), "slot 1");
  // Each client's own local port tells the two connections apart, as both come from the same
  // address.
  EXPECT_EQ(serveur_.getPortClient(0), a.portLocal());
  EXPECT_EQ(serveur_.getPortClient(1), b.portLocal());
  EXPECT_EQ(serveur_.getAdresseClient(0), "127.0.0.1");
}

TEST_F(ServeurTcp, TheHundredAndFirstConnectionIsRefusedWhileTheOthersStay) {
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
    ASSERT_EQ(clients.back()->requete("x"), "slot " + std::to_string(i));
  }
  ClientTest de_trop;
  // The connection itself succeeds; the refusal comes as a message, followed by the close.
  ASSERT_TRUE(de_trop.connecter());
  EXPECT_EQ(de_trop.suivant(), "99#Le serveur est complet, veuillez réessayer plus tard.");
  EXPECT_TRUE(de_trop.attendreFermeture());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(clients[i]->requete("y"), "slot " + std::to_string(i));
}

TEST_F(ServeurTcp, ConnectionsAndRepliesAreTracedOnTheConsole) {
  testing::internal::CaptureStdout();
  ClientTest a;
  ASSERT_TRUE(a.connecter());
  ASSERT_EQ(a.requete("x"), "slot 0");
  // The accept loop prints its line after it has handed the connection over, so the reply
  // may come first.
  std::this_thread::sleep_for(200ms);
  // Console output has to be flushed before the capture ends, or the lines could be missing from
  // it.
  console::vider();
  const std::string sortie = testing::internal::GetCapturedStdout();
  EXPECT_NE(sortie.find("Connexion établie. Port du client : " + std::to_string(a.portLocal()) +
                        " ip : 127.0.0.1\n"),
            std::string::npos)
      << sortie;
  EXPECT_NE(sortie.find("TCPServeur Envoyer() : slot 0\n"), std::string::npos) << sortie;
}

// Does without the fixture, whose server would take the port itself. A bound socket is enough to
// occupy it, even without listening.
TEST(ServeurTcpSeul, BindErrorWhenThePortIsTaken) {
  const int occupant = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(12241);
  ASSERT_EQ(::bind(occupant, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ServeurSlots serveur;
  testing::internal::CaptureStderr();
  EXPECT_EQ(serveur.Exec(), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bind error: "), std::string::npos);
  ::close(occupant);
}

}  // namespace

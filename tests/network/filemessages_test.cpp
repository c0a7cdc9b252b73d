/*
 * Checks sending and receiving on a System V message queue, where each message carries a type and
 * a reader takes the oldest message of the type it asks for. The fixture removes the queue around
 * each test and looks at it directly through msgctl, beside the class under test. Some tests first
 * fill a shrunken queue to see how a send behaves when there is no room: it waits, then gives up
 * after a bounded time. The last one interrupts a blocked receive with a signal.
 */
#include "network/filemessages.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/harness/repertoiretest.h"

namespace {

using Horloge = std::chrono::steady_clock;

// Each test starts on an empty queue (the harness gives the process its own IPC
// namespace; tests of one process share it).
class FileDesMessages : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    supprimerFile();
  }
  void TearDown() override {
    supprimerFile();
    RepertoireTest::TearDown();
  }
  // Creates the queue when it is missing, so the other helpers always have one to act on. The key
  // is asked for at each call, because it changes once the keys file exists.
  static int identifiant() {
    return ::msgget(static_cast<key_t>(FileMessages::cle()), IPC_CREAT | 0666);
  }
  static void supprimerFile() { ::msgctl(identifiant(), IPC_RMID, nullptr); }
  static msqid_ds etat() {
    msqid_ds ds{};
    ::msgctl(identifiant(), IPC_STAT, &ds);
    return ds;
  }
  // Fills the queue, made small, until it refuses a message.
  static void remplir() {
    // IPC_SET also writes the owner and the mode, so the present values are read first and only
    // the size is changed.
    msqid_ds ds = etat();
    ds.msg_qbytes = 4096;
    ASSERT_EQ(::msgctl(identifiant(), IPC_SET, &ds), 0);
    // msgsnd needs the long type first and is given the size of the text alone. Eight texts of 512
    // bytes fill the 4096 exactly, leaving no room for even one byte.
    struct {
      long type;
      char texte[512];
    } message{99, {}};
    int envoyes = 0;
    while (::msgsnd(identifiant(), &message, sizeof message.texte, IPC_NOWAIT) == 0) ++envoyes;
    // Tells a full queue apart from a send that failed for another reason.
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_GT(envoyes, 0);
  }
};

TEST_F(FileDesMessages, RoundTripByTypeInOrderWithAndWithoutTheKeysFile) {
  for (bool avecFichierCles : {false, true}) {
    SCOPED_TRACE(avecFichierCles ? "avec keys" : "sans keys");
    if (avecFichierCles) ecrire("keys", "");
    // -1 is still an ordinary key for msgget, so the messages also pass without the file.
    EXPECT_EQ(FileMessages::cle() == -1, !avecFichierCles);
    ASSERT_TRUE(FileMessages::envoyer(7, "pour sept"));
    ASSERT_TRUE(FileMessages::envoyer(5, "premier"));
    ASSERT_TRUE(FileMessages::envoyer(5, ""));
    ASSERT_TRUE(FileMessages::envoyer(5, std::string(2000, 'x')));
    std::string texte;
    ASSERT_TRUE(FileMessages::recevoir(5, texte));
    EXPECT_EQ(texte, "premier");
    ASSERT_TRUE(FileMessages::recevoir(5, texte));
    EXPECT_EQ(texte, "");
    ASSERT_TRUE(FileMessages::recevoir(5, texte));
    EXPECT_EQ(texte, std::string(1023, 'x'));  // cut to 1023 bytes
    ASSERT_TRUE(FileMessages::recevoir(7, texte));
    EXPECT_EQ(texte, "pour sept");
    // The end of the long text is dropped, not left behind as another message.
    EXPECT_EQ(etat().msg_qnum, 0u);
  }
}

TEST_F(FileDesMessages, AMessageOccupiesOnlyItsTextsBytes) {
  FileMessages::deposer(8, "98#[alice|mail] alice : salut");
  ASSERT_TRUE(FileMessages::envoyer(3, "abc"));
  const msqid_ds ds = etat();
  EXPECT_EQ(ds.msg_qnum, 2u);
  // The type is not counted: 29 + 3 = 32 bytes, with neither padding nor a final zero.
  EXPECT_EQ(ds.msg_cbytes, std::string("98#[alice|mail] alice : salut").size() + 3);
  std::string texte;
  ASSERT_TRUE(FileMessages::recevoir(8, texte));
  EXPECT_EQ(texte, "98#[alice|mail] alice : salut");
}

TEST_F(FileDesMessages, ASendGivesUpAfterThreeSecondsOnAFullQueue) {
  remplir();
  testing::internal::CaptureStdout();
  const auto debut = Horloge::now();
  FileMessages::deposer(8, "perdu");
  const auto duree = Horloge::now() - debut;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "erreur d'envoie dans la file de message\n");
  // The bounds leave some slack around three seconds for timers and a busy machine.
  EXPECT_GE(duree, std::chrono::milliseconds(2900));
  EXPECT_LT(duree, std::chrono::milliseconds(4500));
}

TEST_F(FileDesMessages, ASendWaitsForRoomWithinTheBound) {
  remplir();
  std::thread lecteur([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string texte;
    FileMessages::recevoir(99, texte);
  });
  const auto debut = Horloge::now();
  EXPECT_TRUE(FileMessages::envoyer(4, "passe"));
  EXPECT_LT(Horloge::now() - debut, std::chrono::milliseconds(2900));
  lecteur.join();
  std::string texte;
  ASSERT_TRUE(FileMessages::recevoir(4, texte));
  EXPECT_EQ(texte, "passe");
}

// Does nothing, but must be installed: SIGUSR2 would end the process by default, and an ignored
// signal would not interrupt the wait.
void reveil(int) {}

TEST_F(FileDesMessages, ASignalWakesABlockedReceive) {
  struct sigaction action {};
  action.sa_handler = reveil;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  struct sigaction ancienne {};
  ASSERT_EQ(::sigaction(SIGUSR2, &action, &ancienne), 0);

  std::atomic<bool> fini{false};
  bool recu = true;
  int erreur = 0;
  std::string texte = "intact";
  std::thread attente([&] {
    recu = FileMessages::recevoir(12, texte);
    // errno belongs to each thread, so it is copied here before anything else can change it.
    erreur = errno;
    fini.store(true);
  });
  // A signal that lands before the thread blocks is lost: signal until it has woken.
  for (int i = 0; i < 2000 && !fini.load(); ++i) {
    ::pthread_kill(attente.native_handle(), SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fini.load());
  attente.join();
  EXPECT_FALSE(recu);
  EXPECT_EQ(erreur, EINTR);
  EXPECT_EQ(texte, "intact");
  ::sigaction(SIGUSR2, &ancienne, nullptr);
}

}  // namespace

// Messages between users through the real binary: online delivery, held mail, the
// message threads following their slot's user, a full queue, and mail kept across a
// restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/espaces.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::inscrit;
using wikitest::ServeurProcessus;

// Reply to a send once its recipient's name is found. It does not prove delivery: the full-queue
// test gets it too for the mail that is lost.
constexpr const char* kEnvoye = "Message bien envoyé.";
// Looked for in the server's own output, not in a client's replies, which stay the same when the
// queue refuses a message.
constexpr const char* kErreurFile = "erreur d'envoie dans la file de message";

// Registers `nom` and leaves at once: the account exists, nobody holds it.
void inscritPuisParti(const std::string& nom) {
  auto c = inscrit(nom);
  // Request 86 ends the session. Waiting for the server to close the connection ensures that a
  // send made afterwards finds the account registered but absent.
  c->envoyer("86");
  EXPECT_TRUE(c->attendreFermeture());
}

// Everything the client receives until `taille` bytes came or `delai` passed; replies
// and messages that follow each other closely may share one read.
std::string lireFlux(ClientTest& c, std::size_t taille, std::chrono::milliseconds delai = 5s) {
  std::string recu;
  // The deadline is fixed once, so `delai` bounds the whole call. A fresh timeout for each read
  // could stretch it without limit when bytes trickle in.
  const auto limite = std::chrono::steady_clock::now() + delai;
  while (recu.size() < taille) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) break;
    const auto morceau = c.recevoir(reste);
    // No data or an empty read ends the loop early. Whatever came so far is still returned, so the
    // caller's comparison shows the partial text. Nothing is trimmed to `taille` either: if the
    // last read brings more, the surplus shows up in the same way.
    if (!morceau || morceau->empty()) break;
    recu += *morceau;
  }
  return recu;
}

// Identifies `nom` on the connection, returning the identification reply and whatever
// follows it (held mail) as one text of `taille` bytes at most.
std::string identifierSur(ClientTest& c, const std::string& nom, std::size_t taille,
                          std::chrono::milliseconds delai = 5s) {
  // The password is derived from the name, "pw-alice" for alice, and goes out as a digest. It has
  // to match what `inscrit` registered, otherwise the "troot" reply that the tests expect does not
  // come.
  c.envoyer("00#" + nom + "#" + digest("pw-" + nom));
  return lireFlux(c, taille, delai);
}

std::string identifierEtLire(ClientTest& c, const std::string& nom, std::size_t taille,
                             std::chrono::milliseconds delai = 5s) {
  EXPECT_TRUE(c.connecter());
  return identifierSur(c, nom, taille, delai);
}

// Text of a message to a user who was not connected when it was sent: mail("alice", "un") gives
// "98#[alice|mail] alice : un".
std::string mail(const std::string& de, const std::string& texte) {
  return "98#[" + de + "|mail] " + de + " : " + texte;
}

// Same layout with another label, for a recipient flagged as connected at the time of sending. The
// label is fixed then, not at delivery, so held text may carry it too.
std::string conversation(const std::string& de, const std::string& texte) {
  return "98#[" + de + "|conversation] " + de + " : " + texte;
}

double secondesDepuis(std::chrono::steady_clock::time_point debut) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
}

class Messages : public testing::Test {
 protected:
  // Googletest builds a new fixture for each test, so each one starts its own server process. A
  // failed start is fatal here and skips the test body, with the server's output as explanation.
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }
  ServeurProcessus serveur_;
};

TEST_F(Messages, AConnectedRecipientGetsTheTextUnpromptedCutAtTheNextHash) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  struct Cas {
    const char* requete;
    std::string attendu;
  } cas[] = {
      {"22#send#bob#bonjour", conversation("alice", "bonjour")},
      {"22#send#bob#salut#et la suite", conversation("alice", "salut")},
      {"22#send#bob#", conversation("alice", "")},
      {"22#send#admin#pour l'admin", ""},  // the administrator is found like anybody
  };
  // An empty `attendu` means that bob should get nothing for that request. The check for silence
  // is left to the end, where `rienNArrive` covers the administrator's message and both failed
  // sends at once.
  for (const auto& c : cas) {
    EXPECT_EQ(alice->requete(c.requete), kEnvoye) << c.requete;
    if (!c.attendu.empty()) {
      EXPECT_EQ(bob->attendreNotice(), c.attendu) << c.requete;
    }
  }
  EXPECT_EQ(alice->requete("22#send#zoe#allo"), "Aucun utilisateur zoe trouvé sur ce serveur.");
  // With no name after the command the server looks up an empty one, hence the two spaces in the
  // reply.
  EXPECT_EQ(alice->requete("22#send#"), "Aucun utilisateur  trouvé sur ce serveur.");
  EXPECT_TRUE(bob->rienNArrive());
  EXPECT_TRUE(alice->notices().empty());
}

TEST_F(Messages, AUserSendingToHimselfReceivesItOnHisConnection) {
  auto alice = inscrit("alice");
  const std::string message = conversation("alice", "note pour moi");
  // `envoyer` only sends. `requete` would take the next text as the reply, which could be the
  // message itself here, so both are read as one stream and compared in either order.
  alice->envoyer("22#send#alice#note pour moi");
  // The reply and the message travel on two threads: either may come first.
  const std::string flux = lireFlux(*alice, message.size() + std::string(kEnvoye).size());
  EXPECT_TRUE(flux == message + kEnvoye || flux == kEnvoye + message) << flux;
  EXPECT_TRUE(alice->rienNArrive());
}

TEST_F(Messages, MailForAnAbsentUserFollowsTheReplyToHisNextIdentificationInOrder) {
  auto alice = inscrit("alice");
  inscritPuisParti("carol");
  EXPECT_EQ(alice->requete("22#send#carol#un"), kEnvoye);
  EXPECT_EQ(alice->requete("22#send#carol#deux"), kEnvoye);
  // The cut at '#' applies to held mail as well: only "trois" is stored, as the expected text
  // below shows.
  EXPECT_EQ(alice->requete("22#send#carol#trois#coupé"), kEnvoye);
  const std::string attendu =
      "troot" + mail("alice", "un") + mail("alice", "deux") + mail("alice", "trois");
  ClientTest carol;
  // The five bytes of "troot" and the three mails are compared as one text, which checks that the
  // reply comes first and that the mails keep their sending order.
  EXPECT_EQ(identifierEtLire(carol, "carol", attendu.size()), attendu);
  EXPECT_TRUE(carol.rienNArrive());
  // Delivered once: a second connection of carol gets nothing more.
  ClientTest encore;
  EXPECT_EQ(identifierEtLire(encore, "carol", 5), "troot");
  EXPECT_TRUE(encore.rienNArrive());
}

TEST_F(Messages, MessagesNeverReachAConnectionThatNoLongerHoldsTheirRecipient) {
  auto alice = inscrit("alice");
  // bob leaves; a stranger takes the freed slot and then registers as dave.
  inscritPuisParti("bob");
  // The closed connection is seen by the client before the server has necessarily released the
  // slot. The pause gives it time, so that the stranger is likely to land in bob's former slot,
  // which is the case under test.
  std::this_thread::sleep_for(100ms);
  ClientTest inconnu;
  ASSERT_TRUE(inconnu.connecter());
  EXPECT_EQ(alice->requete("22#send#bob#pour bob"), kEnvoye);
  EXPECT_TRUE(inconnu.rienNArrive());
  EXPECT_TRUE(inconnu.inscrire("dave", "pw-dave"));
  // The slot now has an identified user, but not bob. The message must still be held for bob
  // instead of going to whoever occupies his old place.
  EXPECT_EQ(alice->requete("22#send#bob#encore"), kEnvoye);
  EXPECT_TRUE(inconnu.rienNArrive());
  inconnu.envoyer("86");
  EXPECT_TRUE(inconnu.attendreFermeture());

  // A connection that identifies as someone else stops receiving the former user's
  // messages at once (the former user keeps his connected flag, so "conversation").
  ClientTest changeant;
  const std::string tenu = "troot" + mail("alice", "pour bob") + mail("alice", "encore");
  EXPECT_EQ(identifierEtLire(changeant, "bob", tenu.size()), tenu);
  // Same connection, second identification: bob's session becomes dave's without any
  // disconnection, so the slot's message thread has to switch recipient.
  EXPECT_EQ(identifierSur(changeant, "dave", 5), "troot");
  EXPECT_EQ(alice->requete("22#send#bob#après le changement"), kEnvoye);
  EXPECT_EQ(alice->requete("22#send#dave#pour dave"), kEnvoye);
  // The message for bob was sent first. Getting dave's as the first notice shows that bob's was
  // not delivered here, and it is read back below when bob identifies again.
  EXPECT_EQ(changeant.attendreNotice(), conversation("alice", "pour dave"));
  EXPECT_TRUE(changeant.rienNArrive());

  ClientTest bob;
  const std::string attendu = "troot" + conversation("alice", "après le changement");
  EXPECT_EQ(identifierEtLire(bob, "bob", attendu.size()), attendu);
}

TEST_F(Messages, FiftyMailsForOneAbsentUserAreHeldWithoutASenderWaiting) {
  inscritPuisParti("carol");
  constexpr int kExpediteurs = 5, kParExpediteur = 10;
  std::vector<std::unique_ptr<ClientTest>> expediteurs;
  for (int e = 0; e < kExpediteurs; ++e) expediteurs.push_back(inscrit("s" + std::to_string(e)));
  // Each thread writes only its own element of `pires` and `reussis`, and the main thread reads
  // them after the joins, so no lock is needed.
  std::vector<double> pires(kExpediteurs, 0);
  std::vector<int> reussis(kExpediteurs, 0);
  std::vector<std::thread> threads;
  for (int e = 0; e < kExpediteurs; ++e) {
    // `e` is captured by value because the loop variable changes, and then disappears, while the
    // thread runs. Everything else is shared by reference and outlives the joins.
    threads.emplace_back([&, e] {
      for (int i = 0; i < kParExpediteur; ++i) {
        const auto debut = std::chrono::steady_clock::now();
        const std::string reponse =
            expediteurs[e]->requete("22#send#carol#m" + std::to_string(i), 5s);
        pires[e] = std::max(pires[e], secondesDepuis(debut));
        if (reponse == kEnvoye) ++reussis[e];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int e = 0; e < kExpediteurs; ++e) {
    EXPECT_EQ(reussis[e], kParExpediteur) << e;
    // A send facing a full queue gives up after about three seconds, so a worst time below that
    // shows that no sender waited it out. The 50 mails take 20 bytes each, 1000 in all, far from
    // filling the queue.
    EXPECT_LT(pires[e], 3.0) << e;
  }
  EXPECT_EQ(serveur_.sortie().find(kErreurFile), std::string::npos);

  // carol gets all 50 after her identification's reply, each sender's in its order.
  std::size_t taille = 5;
  for (int e = 0; e < kExpediteurs; ++e) {
    for (int i = 0; i < kParExpediteur; ++i) {
      taille += mail("s" + std::to_string(e), "m" + std::to_string(i)).size();
    }
  }
  ClientTest carol;
  const std::string flux = identifierEtLire(carol, "carol", taille, 10s);
  ASSERT_EQ(flux.substr(0, 5), "troot");
  std::map<std::string, std::vector<std::string>> parExpediteur;
  // Cuts the stream after "troot" into messages. The search for the next "98#" starts three bytes
  // further on, otherwise it would find the prefix of the current message and never advance.
  for (std::size_t debut = 5; debut < flux.size();) {
    std::size_t fin = flux.find("98#", debut + 3);
    if (fin == std::string::npos) fin = flux.size();
    const std::string message = flux.substr(debut, fin - debut);
    // Characters 4 and 5 follow "98#[" and hold the sender. This works because the names "s0" to
    // "s4" have exactly two characters; ten senders or more would still fit, eleven would not.
    parExpediteur[message.substr(4, 2)].push_back(message);
    debut = fin;
  }
  ASSERT_EQ(parExpediteur.size(), static_cast<std::size_t>(kExpediteurs));
  for (int e = 0; e < kExpediteurs; ++e) {
    const std::string nom = "s" + std::to_string(e);
    std::vector<std::string> attendus;
    for (int i = 0; i < kParExpediteur; ++i) attendus.push_back(mail(nom, "m" + std::to_string(i)));
    // Order is compared per sender only. The five threads run at the same time, so how their
    // messages interleave is not fixed.
    EXPECT_EQ(parExpediteur[nom], attendus) << nom;
  }
}

// A message is delivered whole or its sender is told it was not: one longer than the queue
// carries with its heading is refused with the room there is, and one the full queue does
// not take within its wait is reported lost.
TEST_F(Messages, AFullQueueMakesASendGiveUpAfterThreeSecondsWithoutHoldingUpOthers) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  inscritPuisParti("carol");
  // 16 mails of 1023 bytes (the longest the queue carries) fill a 16384-byte queue.
  const std::size_t place = 1023 - mail("alice", "").size();
  const std::string texte(place, 'x');
  const std::string requete = "22#send#carol#" + texte;
  const std::string message = mail("alice", texte);
  ASSERT_EQ(message.size(), 1023u);
  EXPECT_EQ(alice->requete(requete + "y", 2s),
            "Le message est trop long : " + std::to_string(place) + " caractères au plus.");
  for (int i = 0; i < 16; ++i) ASSERT_EQ(alice->requete(requete, 2s), kEnvoye) << i;
  EXPECT_EQ(serveur_.sortie().find(kErreurFile), std::string::npos);

  const auto debut = std::chrono::steady_clock::now();
  alice->envoyer(requete);
  std::this_thread::sleep_for(300ms);
  const auto debutBob = std::chrono::steady_clock::now();
  EXPECT_EQ(bob->requete("03#who"), "[ alice ]     [ bob ]     ");
  EXPECT_LT(secondesDepuis(debutBob), 1.0) << "the server lock is not held while a send waits";
  EXPECT_EQ(alice->suivant(6s),
            "Message non envoyé : la file des messages est pleine, réessayez plus tard.");
  const double attente = secondesDepuis(debut);
  EXPECT_GE(attente, 2.5);
  EXPECT_LT(attente, 5.0);
  EXPECT_TRUE(serveur_.attendreSortie(kErreurFile, 1s));

  // The 16 queued mails arrive whole; the 17th, reported lost, and the refused one never.
  std::string attendu = "troot";
  for (int i = 0; i < 16; ++i) attendu += message;
  ClientTest carol;
  EXPECT_EQ(identifierEtLire(carol, "carol", attendu.size() + 1, 3s), attendu);
}

TEST_F(Messages, HeldMailSurvivesARestartAndReachesOnlyItsRecipient) {
  auto alice = inscrit("alice");
  inscritPuisParti("carol");
  inscritPuisParti("dave");
  EXPECT_EQ(alice->requete("22#send#carol#avant le redémarrage"), kEnvoye);
  alice.reset();
  serveur_.tuer();

  // Same directory and IPC namespace; a fresh network namespace frees the port at once.
  wikitest::changerDeReseau();
  // Starting in the first server's directory lets the new process know the accounts of carol and
  // dave; with an empty one neither could identify.
  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer(""));
  ClientTest dave;
  // dave identifies before carol, while the mail is still pending. If the restarted server mixed
  // up the recipients, he could receive it here.
  EXPECT_EQ(identifierEtLire(dave, "dave", 5), "troot");
  EXPECT_TRUE(dave.rienNArrive());
  const std::string attendu = "troot" + mail("alice", "avant le redémarrage");
  ClientTest carol;
  EXPECT_EQ(identifierEtLire(carol, "carol", attendu.size()), attendu);
}

TEST(MessagesThreads, ManyIdleIdentifiedConnectionsCostNoCpuAndStillReceive) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 100; ++i) clients.push_back(inscrit("u" + std::to_string(i)));
  const pid_t pid = serveur.pidServeur();
  ASSERT_GT(pid, 0);
  // CPU time of the server process over one idle second.
  const auto cpu = [pid] {
    // On Linux, fields 14 and 15 of this file are the process's user and system time in clock
    // ticks. Reading word by word finds them as long as the program's name, field 2, contains no
    // space.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string champ;
    long total = 0;
    for (int i = 1; i <= 15 && stat >> champ; ++i) {
      if (i == 14 || i == 15) total += std::stol(champ);
    }
    return total;
  };
  const long avant = cpu();
  std::this_thread::sleep_for(1s);
  // At the usual 100 ticks per second, 5 ticks are 50 ms of CPU time. Threads that polled in a
  // loop for their 100 clients would go well beyond that.
  EXPECT_LE(cpu() - avant, 5) << "clock ticks used by 100 idle connections in one second";
  EXPECT_EQ(clients[0]->requete("22#send#u99#hello"), kEnvoye);
  EXPECT_EQ(clients[99]->attendreNotice(), conversation("u0", "hello"));
}

}  // namespace

// The server through its real binary: connection loop, gates, identification and
// registration, first start, announce.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::inscrit;
using wikitest::ServeurProcessus;

class WikiBinaire : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  ServeurProcessus serveur_;
};

TEST_F(WikiBinaire, AConnectionThatClosesAtOnceIsAnsweredAndFreesItsSlot) {
  for (int i = 0; i < 3; ++i) {
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    ::shutdown(c.descripteur(), SHUT_WR);
    EXPECT_EQ(c.suivant(), "Vous n'êtes pas identifié !!");
    EXPECT_TRUE(c.attendreFermeture());
  }
  // All 100 slots are free again: 100 connections are all served.
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
    ASSERT_EQ(clients.back()->requete("03#who"), "Vous n'êtes pas identifié !!") << i;
  }
}

TEST_F(WikiBinaire, RequestsBeforeIdentificationAreRefused) {
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  for (const char* requete : {"04#ls#", "02", "xy", "0x", "30"}) {
    EXPECT_EQ(c.requete(requete), "Vous n'êtes pas identifié !!") << requete;
  }
  EXPECT_EQ(c.requete("86"), "Vous n'êtes pas identifié !!");
  EXPECT_TRUE(c.attendreFermeture());
}

TEST_F(WikiBinaire, UnknownCodesGetNoReplyAndAreRecordedThenTheHistoryIsSavedAtDisconnect) {
  auto bob = inscrit("bob");
  for (const char* requete : {"02", "99#rien", "xy", "45"}) {
    bob->envoyer(requete);
    EXPECT_TRUE(bob->rienNArrive()) << requete;
  }
  bob->envoyer("86");
  EXPECT_TRUE(bob->attendreFermeture());
  ASSERT_TRUE(serveur_.attendreSortie("TCPServeur Envoyer()", 1s));
  for (int i = 0; i < 100 && serveur_.lireFichier("Utilisateur/bob") == "<absent>"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(
      serveur_.lireFichier("Utilisateur/bob"),
      "----------------------JOUR.MOIS.ANNEE---------------------\n02\n99#rien\nxy\n45\n86\n");
}

TEST_F(WikiBinaire, APeerThatClosesIsDisconnectedAndItsHistorySaved) {
  auto alice = inscrit("alice");
  alice->envoyer("04#ls#");
  alice->suivant(1s);
  alice->fermer();
  for (int i = 0; i < 100 && serveur_.lireFichier("Utilisateur/alice") == "<absent>"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(serveur_.lireFichier("Utilisateur/alice"),
            "----------------------JOUR.MOIS.ANNEE---------------------\n04#ls#\n86\n");
}

// A long session does not keep its whole history in memory: every 4,096 requests the
// unwritten entries are appended to the user's file as a block, while the user stays.
TEST_F(WikiBinaire, ALongSessionsHistoryGoesToItsFileWhileTheUserStays) {
  auto bob = inscrit("bob");
  for (int i = 0; i < 4100; ++i) ASSERT_FALSE(bob->requete("04#ls#root").empty()) << i;
  const std::string sep = "----------------------JOUR.MOIS.ANNEE---------------------\n";
  std::string fichier;
  for (int i = 0; i < 100 && (fichier = serveur_.lireFichier("Utilisateur/bob")) == "<absent>";
       ++i) {
    std::this_thread::sleep_for(20ms);
  }
  std::string bloc = sep;
  for (int i = 0; i < 4096; ++i) bloc += "04#ls#root\n";
  EXPECT_EQ(fichier, bloc);
  bob->envoyer("86");
  EXPECT_TRUE(bob->attendreFermeture());
  for (int i = 0; i < 100 && serveur_.lireFichier("Utilisateur/bob") == fichier; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  // The rest at the disconnection: nothing twice, nothing lost.
  EXPECT_EQ(serveur_.lireFichier("Utilisateur/bob"),
            bloc + sep + "04#ls#root\n04#ls#root\n04#ls#root\n04#ls#root\n86\n");
}

TEST_F(WikiBinaire, AdministratorOnlyCodesAreRefusedToOthers) {
  auto bob = inscrit("bob");
  const std::string texte = "Seul l'administrateur du serveur peut effectuer cette opération.";
  EXPECT_EQ(bob->requeteBrute("27"), "99#" + texte);
  EXPECT_EQ(bob->requeteBrute("28"), "99#" + texte);
  for (const char* code : {"30", "32", "33#debanTextes#root#x", "34#debanUti#bob"}) {
    EXPECT_EQ(bob->requeteBrute(code), texte) << code;
  }
  EXPECT_EQ(serveur_.lireFichier("groupes"), "<absent>");
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "<absent>");
}

TEST_F(WikiBinaire, IdentificationAndRegistrationOutcomes) {
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  EXPECT_EQ(c.requete("01#carol#" + digest("pw")), "troot");
  struct Cas {
    std::string requete;
    std::string reponse;
  };
  const Cas cas[] = {
      {"00#carol#" + digest("pw"), "troot"},
      {"00#carol#" + digest("autre"), "f"},
      {"00#carol#pw", "f"},  // the password in clear
      {"00#inconnu#" + digest("pw"), "f"},
      {"01#carol#" + digest("x"), "f"},  // name taken
      {"01#admin#" + digest("x"), "f"},  // the administrator's name
      {"00#admin#" + digest("secret"), "troot"},
      {"00#admin#secret", "f"},
  };
  for (const auto& k : cas) EXPECT_EQ(c.requete(k.requete), k.reponse) << k.requete;
  // A failed identification leaves the connection not identified.
  EXPECT_EQ(c.requete("04#ls#"), "Vous n'êtes pas identifié !!");
}

TEST_F(WikiBinaire, RegistrationRefusesNamesThatCannotBeFileNames) {
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  const std::string mdp = digest("pw");
  const std::string refusees[] = {"01##" + mdp,
                                  "01#.#" + mdp,
                                  "01#..#" + mdp,
                                  "01#a/b#" + mdp,
                                  "01#a\nb#" + mdp,
                                  "01#a\rb#" + mdp,
                                  "01#" + std::string(256, 'n') + "#" + mdp,
                                  "01#dave#",
                                  "01#dave"};
  for (const auto& requete : refusees) EXPECT_EQ(c.requete(requete), "f") << requete;
  EXPECT_EQ(c.requete("01#" + std::string(255, 'n') + "#" + mdp), "troot");
  EXPECT_EQ(serveur_.lireFichier("utilisateurs"), "utilisateurs#" + std::string(255, 'n') + "#" +
                                                      mdp + "#127.0.0.1#" +
                                                      std::to_string(c.portLocal()) + "\n");
}

TEST_F(WikiBinaire, TheSameAccountOnTwoConnections) {
  auto premier = inscrit("eve");
  ClientTest second;
  ASSERT_TRUE(second.connecter());
  EXPECT_TRUE(second.identifier("eve", "pw-eve"));
  EXPECT_EQ(second.requete("03#who"), "[ eve ]     [ eve ]     ");
}

TEST_F(WikiBinaire, TwoRegistrationsOfOneNameOnlyTheFirstSucceeds) {
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
  }
  for (auto& c : clients) c->envoyer("01#meme#" + digest("pw"));
  int succes = 0;
  for (auto& c : clients) succes += c->suivant() == "troot" ? 1 : 0;
  EXPECT_EQ(succes, 1);
}

TEST(WikiPremierDemarrage, TheDialogueRunsOnceThenTheIdentityFileIsRead) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer("chef\nmotdepasse\ntous\nexclus\n"));
  EXPECT_NE(
      serveur.sortie().find(
          "Veuillez configurer la partie utilisateur du serveur...\n"
          "Veuillez entrer le pseudo de l'admin : Veuillez entrer le mot de passe de l'admin : "
          "Entrez le nom du groupe qui contiendra tous les utilisateurs et tous les "
          "sous-groupes d'utilisateurs : Entrez le nom du groupe qui contiendra les "
          "utilisateurs bannis : "),
      std::string::npos)
      << serveur.sortie();
  EXPECT_EQ(serveur.lireFichier("infos_serveur"),
            "tous#chef#" + digest("motdepasse") + "##0\ntous\nexclus\n");
  {
    ClientTest admin;
    ASSERT_TRUE(admin.connecter());
    EXPECT_TRUE(admin.identifier("chef", "motdepasse"));
  }
  serveur.tuer();
  ServeurProcessus encore("", serveur.repertoire());
  ASSERT_TRUE(encore.demarrer(""));
  EXPECT_EQ(encore.sortie().find("Veuillez configurer"), std::string::npos);
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  EXPECT_TRUE(admin.identifier("chef", "motdepasse"));
}

TEST(WikiPremierDemarrage, OnATerminalThePasswordAloneIsNotEchoedAndALineEndFollowsIt) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrerSurTerminal());
  // Each answer is typed once its question is shown, as a person would.
  const std::pair<const char*, const char*> echanges[] = {
      {"pseudo de l'admin : ", "chef\n"},
      {"mot de passe de l'admin : ", "motdepasse\n"},
      {"sous-groupes d'utilisateurs : ", "tous\n"},
      {"utilisateurs bannis : ", "exclus\n"},
  };
  for (const auto& [question, reponse] : echanges) {
    ASSERT_TRUE(serveur.attendreSortie(question)) << serveur.sortie();
    serveur.ecrireEntree(reponse);
  }
  ASSERT_TRUE(serveur.attendreSortie(wikitest::kBanniere, 20s)) << serveur.sortie();
  // The terminal writes "\r\n" for each line end.
  const std::string sortie = serveur.sortie();
  EXPECT_EQ(sortie.find("motdepasse"), std::string::npos) << sortie;
  for (const char* attendu :
       {"pseudo de l'admin : chef\r\n", "mot de passe de l'admin : \r\nEntrez le nom du groupe",
        "sous-groupes d'utilisateurs : tous\r\n", "utilisateurs bannis : exclus\r\n"}) {
    EXPECT_NE(sortie.find(attendu), std::string::npos) << attendu << "\n" << sortie;
  }
  EXPECT_EQ(serveur.lireFichier("infos_serveur"),
            "tous#chef#" + digest("motdepasse") + "##0\ntous\nexclus\n");
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  EXPECT_TRUE(admin.identifier("chef", "motdepasse"));
}

TEST(WikiPremierDemarrage, InputEndingBeforeTheFourAnswersEndsTheServerProcess) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer("chef\n", false));
  serveur.ecrireEntree("", true);
  // The server process ends with status 1 and the supervisor starts its countdown.
  EXPECT_TRUE(serveur.attendreSortie("Le seveur à subit un crash et doit redémarer.", 10s))
      << serveur.sortie();
  EXPECT_EQ(serveur.lireFichier("infos_serveur"), "<absent>");
}

TEST(WikiAnnonce, TheAnnounceDatagramIsSentAtStart) {
  const int ecoute = wikitest::ecouterAnnonces(std::chrono::seconds(10));
  ASSERT_GE(ecoute, 0);
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  char tampon[64];
  const ssize_t n = ::recv(ecoute, tampon, sizeof tampon, 0);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(std::string(tampon, 8), "Salut !!");
  ::close(ecoute);
}

TEST(WikiReseau, TheHundredAndFirstConnectionIsToldTheServerIsFull) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
  }
  ClientTest de_trop;
  ASSERT_TRUE(de_trop.connecter());
  EXPECT_EQ(de_trop.suivant(), "99#Le serveur est complet, veuillez réessayer plus tard.");
  EXPECT_TRUE(de_trop.attendreFermeture());
  for (auto& c : clients) EXPECT_EQ(c->requete("03#who"), "Vous n'êtes pas identifié !!");
}

// connexions_max: a thousand connections at once, each answered, identified ones among
// them getting their messages; the one after is told the server is full; the socket
// segment has room for every slot.
TEST(WikiReseau, AThousandConnectionsAreServedWithConnexionsMax) {
  constexpr int kConnexions = 1000;
  ServeurProcessus serveur("connexions_max=1000\n");
  ASSERT_TRUE(serveur.demarrer());
  ClientTest alice, bob;
  ASSERT_TRUE(alice.connecter());
  ASSERT_TRUE(alice.inscrire("alice", "pw"));
  ASSERT_TRUE(bob.connecter());
  ASSERT_TRUE(bob.inscrire("bob", "pw"));
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 2; i < kConnexions; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter()) << i;
  }
  ClientTest de_trop;
  ASSERT_TRUE(de_trop.connecter());
  EXPECT_EQ(de_trop.suivant(), "99#Le serveur est complet, veuillez réessayer plus tard.");
  EXPECT_TRUE(de_trop.attendreFermeture());
  for (auto& c : clients) ASSERT_EQ(c->requete("03#who"), "Vous n'êtes pas identifié !!");
  EXPECT_EQ(alice.requete("22#send#bob#bonjour"), "Message bien envoyé.");
  EXPECT_NE(bob.suivant().find("bonjour"), std::string::npos);
  const int segment = ::shmget(-1, 0, 0);
  ASSERT_GE(segment, 0);
  shmid_ds etat{};
  ASSERT_EQ(::shmctl(segment, IPC_STAT, &etat), 0);
  EXPECT_EQ(etat.shm_segsz, std::size_t{4} * (2 * kConnexions + 2));
}

TEST(WikiReseau, APortAlreadyTakenIsReportedAsBindError) {
  const int occupant = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(12241);
  ASSERT_EQ(::bind(occupant, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer(wikitest::kReponsesPremierDemarrage, false));
  EXPECT_TRUE(serveur.attendreErreur("bind error: Address already in use")) << serveur.erreurs();
  EXPECT_TRUE(serveur.attendreSortie("Le seveur à subit un crash et doit redémarer."));
  ::close(occupant);
}

}  // namespace

// The trace of every text sent ("TCPServeur Envoyer() : ...") follows trace_envois; the
// other console lines stay. A later connection's line marks the point by which the trace
// of every earlier reply has reached the console.
TEST(WikiConsole, TheTraceOfSentTextsFollowsTheSetting) {
  const std::string kTrace = "TCPServeur Envoyer() : ";
  const std::string kConnexion = "Connexion établie. Port du client : ";
  struct Cas {
    const char* parametres;
    bool trace;
  } cas[] = {{"", true}, {"trace_envois=oui\n", true}, {"trace_envois=non\n", false}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.parametres);
    ServeurProcessus serveur(c.parametres);
    ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
    ClientTest alice, bob;
    ASSERT_TRUE(alice.connecter());
    ASSERT_TRUE(alice.inscrire("alice", "pw-alice"));
    ASSERT_TRUE(bob.connecter());
    ASSERT_TRUE(bob.inscrire("bob", "pw-bob"));
    EXPECT_EQ(alice.requete("22#send#bob#rendez-vous à midi"), "Message bien envoyé.");
    EXPECT_EQ(bob.attendreNotice(), "98#[alice|conversation] alice : rendez-vous à midi");
    EXPECT_EQ(alice.requete("03#who"), "[ alice ]     [ bob ]     ");
    ClientTest dernier;
    ASSERT_TRUE(dernier.connecter());
    ASSERT_TRUE(serveur.attendreSortie(kConnexion, 10s, 3)) << serveur.sortie();
    const std::string sortie = serveur.sortie();
    EXPECT_NE(sortie.find(wikitest::kBanniere), std::string::npos) << sortie;
    EXPECT_EQ(sortie.find(kTrace) != std::string::npos, c.trace) << sortie;
    EXPECT_EQ(sortie.find("rendez-vous à midi") != std::string::npos, c.trace) << sortie;
  }
}

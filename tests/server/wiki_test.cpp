// The server through its real binary: connection loop, gates, identification and
// registration, first start, announce.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/motsdepasse.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::inscrit;
using wikitest::ServeurProcessus;

// GoogleTest builds a new fixture for each test, so every test of this group talks to a server
// process of its own. A fatal failure in SetUp skips the test body, and the server's console
// output is printed with it.
class WikiBinaire : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  ServeurProcessus serveur_;
};

TEST_F(WikiBinaire, AConnectionThatClosesAtOnceIsAnsweredAndFreesItsSlot) {
  for (int i = 0; i < 3; ++i) {
    // Three connections close in turn. Each is destroyed at the end of its pass, so the loop below
    // starts with no client open.
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    ::shutdown(c.descripteur(), SHUT_WR);
    // Only the sending half was shut down, so the server sees the end of the stream while this
    // side can still read its answer and then the close.
    EXPECT_EQ(c.suivant(), "Vous n'êtes pas identifié !!");
    EXPECT_TRUE(c.attendreFermeture());
  }
  // All 100 slots are free again: 100 connections are all served.
  std::vector<std::unique_ptr<ClientTest>> clients;
  // The clients stay in the vector so that all are open together. Had the three earlier
  // connections kept their slots, 97 would remain and the request at i = 97 would not get this
  // answer.
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
    // A connect can succeed in the kernel before the server accepts it, so a full exchange is what
    // proves the connection holds a slot.
    ASSERT_EQ(clients.back()->requete("03#who"), "Vous n'êtes pas identifié !!") << i;
  }
}

TEST_F(WikiBinaire, RequestsBeforeIdentificationAreRefused) {
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  // The list mixes a listing request, codes that get no reply once identified (02, xy) and an
  // administrator's code (30). The same refusal for each shows that the identification gate comes
  // before the code is examined.
  for (const char* requete : {"04#ls#", "02", "xy", "0x", "30"}) {
    EXPECT_EQ(c.requete(requete), "Vous n'êtes pas identifié !!") << requete;
  }
  // The disconnection request is refused in the same words, yet it still closes the connection.
  EXPECT_EQ(c.requete("86"), "Vous n'êtes pas identifié !!");
  EXPECT_TRUE(c.attendreFermeture());
}

TEST_F(WikiBinaire, UnknownCodesGetNoReplyAndAreRecordedThenTheHistoryIsSavedAtDisconnect) {
  auto bob = inscrit("bob");
  // The silence is checked after each request, so a late reply cannot be taken for the answer to
  // the next one.
  for (const char* requete : {"02", "99#rien", "xy", "77"}) {
    bob->envoyer(requete);
    EXPECT_TRUE(bob->rienNArrive()) << requete;
  }
  bob->envoyer("86");
  EXPECT_TRUE(bob->attendreFermeture());
  ASSERT_TRUE(serveur_.attendreSortie("TCPServeur Envoyer()", 1s));
  // The history file may appear after the connection is closed, so it is polled for up to 100 x 20
  // ms = 2 s; lireFichier gives "<absent>" until it exists.
  for (int i = 0; i < 100 && serveur_.lireFichier("Utilisateur/bob") == "<absent>"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  // Requests are recorded as received and in order, whether or not their code is known, and the
  // closing 86 is part of the history.
  EXPECT_EQ(
      serveur_.lireFichier("Utilisateur/bob"),
      "----------------------JOUR.MOIS.ANNEE---------------------\n02\n99#rien\nxy\n77\n86\n");
}

TEST_F(WikiBinaire, APeerThatClosesIsDisconnectedAndItsHistorySaved) {
  auto alice = inscrit("alice");
  alice->envoyer("04#ls#");
  // Reading the reply before closing makes sure the request was handled, so it must be in the
  // history.
  alice->suivant(1s);
  alice->fermer();
  for (int i = 0; i < 100 && serveur_.lireFichier("Utilisateur/alice") == "<absent>"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  // The client never sent 86; the server records the loss of the connection as that request, so
  // both ways of leaving end the history alike.
  EXPECT_EQ(serveur_.lireFichier("Utilisateur/alice"),
            "----------------------JOUR.MOIS.ANNEE---------------------\n04#ls#\n86\n");
}

// A long session does not keep its whole history in memory: every 4,096 requests the
// unwritten entries are appended to the user's file as a block, while the user stays.
TEST_F(WikiBinaire, ALongSessionsHistoryGoesToItsFileWhileTheUserStays) {
  auto bob = inscrit("bob");
  // 4,100 requests go 4 past the first block of 4,096, which leaves a remainder to be written at
  // the disconnection.
  for (int i = 0; i < 4100; ++i) ASSERT_FALSE(bob->requete("04#ls#root").empty()) << i;
  const std::string sep = "----------------------JOUR.MOIS.ANNEE---------------------\n";
  std::string fichier;
  // The condition stores each reading in fichier, so the comparison below uses the very content
  // that ended the wait, not a later reading.
  for (int i = 0; i < 100 && (fichier = serveur_.lireFichier("Utilisateur/bob")) == "<absent>";
       ++i) {
    std::this_thread::sleep_for(20ms);
  }
  std::string bloc = sep;
  for (int i = 0; i < 4096; ++i) bloc += "04#ls#root\n";
  // Exact equality also shows that the 4 requests after the block are still unwritten while bob
  // stays connected.
  EXPECT_EQ(fichier, bloc);
  bob->envoyer("86");
  EXPECT_TRUE(bob->attendreFermeture());
  // The file already exists here, so the wait is for its content to differ from the first block.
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
  // requeteBrute leaves the reply's marker in place: 27 and 28 are refused with 99# in front, the
  // codes of the loop below with the bare text.
  EXPECT_EQ(bob->requeteBrute("27"), "99#" + texte);
  EXPECT_EQ(bob->requeteBrute("28"), "99#" + texte);
  for (const char* code : {"30", "32", "33#debanTextes#root#x", "34#debanUti#bob"}) {
    EXPECT_EQ(bob->requeteBrute(code), texte) << code;
  }
  // Neither file exists afterwards, so the refusal came before anything was saved.
  EXPECT_EQ(serveur_.lireFichier("groupes"), "<absent>");
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "<absent>");
}

TEST_F(WikiBinaire, IdentificationAndRegistrationOutcomes) {
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  // A successful registration answers as a successful identification does, and the account can be
  // used at once by the cases below.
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
  // The cases run in order on this one connection, and the last must be a failure: it follows the
  // administrator's successful identification, so the check after the loop shows that a failed
  // attempt also ends an earlier identification.
  for (const auto& k : cas) EXPECT_EQ(c.requete(k.requete), k.reponse) << k.requete;
  // A failed identification leaves the connection not identified.
  EXPECT_EQ(c.requete("04#ls#"), "Vous n'êtes pas identifié !!");
}

TEST_F(WikiBinaire, RegistrationRefusesNamesThatCannotBeFileNames) {
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  const std::string mdp = digest("pw");
  // A user's history is kept in a file named after the user, which rules out ".", "..", a slash
  // and 256 bytes. The last two requests have a valid name but an empty or missing password.
  const std::string refusees[] = {"01#.#" + mdp,   "01#..#" + mdp,
                                  "01#a/b#" + mdp, "01#" + std::string(256, 'n') + "#" + mdp,
                                  "01#dave#",      "01#dave"};
  for (const auto& requete : refusees) EXPECT_EQ(c.requete(requete), "f") << requete;
  // These names get an explanation instead of the bare "f". A line break in a name would also
  // split the account's record, which takes one line of the accounts file.
  for (const auto& requete : {"01##" + mdp, "01#a\nb#" + mdp, "01#a\rb#" + mdp}) {
    EXPECT_EQ(c.requete(requete),
              "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible.")
        << requete;
  }
  // 255 bytes is the longest name accepted, one less than the length refused above.
  EXPECT_EQ(c.requete("01#" + std::string(255, 'n') + "#" + mdp), "troot");
  // The comparison covers the whole file, so it also proves that none of the refused names was
  // stored. A salted hash differs at each run; hachesLisibles turns one that matches a given
  // digest into scrypt(digest), which can be compared. The last two fields are the client's
  // address and port.
  EXPECT_EQ(wikitest::hachesLisibles(serveur_.lireFichier("utilisateurs"), {mdp}),
            "utilisateurs#" + std::string(255, 'n') + "#scrypt(" + mdp + ")#127.0.0.1#" +
                std::to_string(c.portLocal()) + "\n");
}

TEST_F(WikiBinaire, TheSameAccountOnTwoConnections) {
  auto premier = inscrit("eve");
  ClientTest second;
  ASSERT_TRUE(second.connecter());
  EXPECT_TRUE(second.identifier("eve", "pw-eve"));
  // The list has one entry for each identified connection, not for each account, so the name
  // appears twice.
  EXPECT_EQ(second.requete("03#who"), "[ eve ]     [ eve ]     ");
}

TEST_F(WikiBinaire, TwoRegistrationsOfOneNameOnlyTheFirstSucceeds) {
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
  }
  // All 20 requests are sent before any reply is read, so they compete for the name instead of
  // being handled one exchange at a time.
  for (auto& c : clients) c->envoyer("01#meme#" + digest("pw"));
  int succes = 0;
  // Each client reads its own reply, and a refusal adds 0, so the sum is the number of
  // registrations that succeeded.
  for (auto& c : clients) succes += c->suivant() == "troot" ? 1 : 0;
  EXPECT_EQ(succes, 1);
}

// Names that would pass for another user, or for nobody: each refused, and nothing
// written for them.
TEST_F(WikiBinaire, RegistrationRefusesNamesThatPassForAnotherOrShowAsNothing) {
  constexpr const char* kInvisible =
      "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible.";
  constexpr const char* kPris = "Ce nom est déjà pris.";
  ClientTest alice;
  ASSERT_TRUE(alice.connecter() && alice.inscrire("alice", "pw"));
  const std::string mdp = digest("pw");
  // Three outcomes are covered: spaces at the ends or invisible characters get the first message;
  // a spelling that differs from a used name by case, accents or character width gets the second;
  // the exact name of an account gets "f". The names of the two server groups count as used too,
  // in any case.
  const std::pair<std::string, std::string> cas[] = {
      {"alice ", kInvisible},
      {" alice", kInvisible},
      {"   ", kInvisible},
      {"\talice", kInvisible},
      {"ali\tce", kInvisible},
      {"\u00a0alice", kInvisible},
      {"ali\u200dce", kInvisible},
      {"\u200d", kInvisible},
      {"alice\u200b", kInvisible},
      {"\u202eecila", kInvisible},
      {"alice\u3164", kInvisible},
      {"ALICE", kPris},
      {"Alice", kPris},
      {"Alicé", kPris},
      {"ÂLÏÇÊ", kPris},
      {"Ａｌｉｃｅ", kPris},
      {"alic\u0065\u0301", kPris},
      {"utilisateurs", kPris},
      {"Bannis", kPris},
      {"BANNIS", kPris},
      {"Utilisateurs", kPris},
      {"admin", "f"},
      {"Admin", kPris},
      {"alice", "f"},
  };
  for (const auto& [nom, attendu] : cas) {
    // Each name is tried on a new connection, so the "who" that follows shows that this very
    // attempt left its client unidentified.
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    EXPECT_EQ(c.requete("01#" + nom + "#" + mdp), attendu) << nom;
    EXPECT_EQ(c.requete("03#who"), "Vous n'êtes pas identifié !!") << nom;
  }
  const std::string fichier = serveur_.lireFichier("utilisateurs");
  // One line end means one account, alice's.
  EXPECT_EQ(std::count(fichier.begin(), fichier.end(), '\n'), 1) << fichier;
  // A name merely close to one in use is a name of its own.
  ClientTest alicia;
  ASSERT_TRUE(alicia.connecter());
  EXPECT_TRUE(alicia.inscrire("Alicia", "pw"));
}

// The rule holds for new names only: accounts and groups already stored under names it
// would refuse keep working.
TEST(WikiNomsStockes, NamesStoredBeforeTheRuleKeepWorking) {
  // This first server runs just to create the data directory and its identity file. It is killed
  // before the other files are replaced, and the next server reads them when it starts.
  ServeurProcessus premier;
  ASSERT_TRUE(premier.demarrer());
  premier.tuer();
  {
    std::FILE* f = std::fopen(premier.chemin("utilisateurs").c_str(), "w");
    // Both names end with a space, which registration refuses. The password field holds the bare
    // digest, a form that is still accepted.
    std::fputs(("utilisateurs#carol #" + digest("pw") + "#127.0.0.1#0\n").c_str(), f);
    std::fclose(f);
    f = std::fopen(premier.chemin("groupes").c_str(), "w");
    std::fputs("club #utilisateurs#carol \n", f);
    std::fclose(f);
  }
  ServeurProcessus serveur("", premier.repertoire());
  ASSERT_TRUE(serveur.demarrer(""));
  ClientTest carol;
  ASSERT_TRUE(carol.connecter());
  EXPECT_TRUE(carol.identifier("carol ", "pw"));
  EXPECT_EQ(carol.requete("17#lsGroupe"), "Groupes : \n      [club ]\n      ");
  // Renaming the group to the name it already has is allowed, although that name would be refused
  // as a new one. The second rename then drops the space.
  EXPECT_EQ(carol.requete("18#mdGrp#club #club "), "club  est bien modifié en club .");
  EXPECT_EQ(carol.requete("05#mkCat#root#c"), "Catégorie créée.");
  EXPECT_EQ(carol.requete("18#mdGrp#club #club"), "club  est bien modifié en club.");
}

// --- Passwords at rest ------------------------------------------------------------

// The password field of each line of an accounts file, in order.
std::vector<std::string> champsMotDePasse(const std::string& fichier) {
  std::vector<std::string> champs;
  std::istringstream lignes(fichier);
  for (std::string ligne; std::getline(lignes, ligne);) {
    const std::size_t debut = ligne.find('#', ligne.find('#') + 1) + 1;
    champs.push_back(ligne.substr(debut, ligne.find('#', debut) - debut));
  }
  return champs;
}

TEST(WikiMotsDePasse, TwoAccountsWithTheSamePasswordStoreDifferentLines) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  const std::string mdp = digest("pw1234");
  for (const char* nom : {"alice", "bob"}) {
    ClientTest c;
    ASSERT_TRUE(c.connecter() && c.inscrire(nom, "pw1234")) << nom;
  }
  const std::string fichier = serveur.lireFichier("utilisateurs");
  const std::vector<std::string> champs = champsMotDePasse(fichier);
  ASSERT_EQ(champs.size(), 2u) << fichier;
  // The fields differ although the passwords are equal, so the file does not reveal that two
  // accounts share one. Both still verify against the same digest below.
  EXPECT_NE(champs[0], champs[1]);
  EXPECT_EQ(fichier.find(mdp), std::string::npos) << fichier;
  for (const std::string& champ : champs) {
    EXPECT_EQ(wikitest::hachesLisibles(champ, {mdp}), "scrypt(" + mdp + ")");
  }
  // The right password signs in; a wrong one, or the stored field itself, does not.
  ClientTest c;
  ASSERT_TRUE(c.connecter());
  EXPECT_TRUE(c.identifier("bob", "pw1234"));
  EXPECT_FALSE(c.identifier("bob", "pw12345"));
  // The stored field is sent where the digest belongs: what can be read in the file is not
  // accepted as a password.
  EXPECT_EQ(c.requete("00#bob#" + champs[1]), "f");
  EXPECT_EQ(c.requete("00#alice#" + champs[1]), "f");
  EXPECT_EQ(c.requete("00#bob#"), "f");
  EXPECT_TRUE(c.identifier("alice", "pw1234"));
}

// Files of a server from before the hashes: the digest text in the field. Its accounts
// sign in as before, and the next rewrite of the accounts stores their hashes, the
// administrator's in infos_serveur included.
TEST(WikiMotsDePasse, AnOldFormLineSignsInAndIsHashedAtTheNextRewrite) {
  ServeurProcessus premier;
  ASSERT_TRUE(premier.demarrer());
  premier.tuer();
  const std::string secret = digest(wikitest::kMotDePasseAdmin);
  const std::string pw = digest("pw");
  // Mode "w" empties the file first, so the content given replaces what the first server wrote.
  const auto ecrireFichier = [&premier](const char* nom, const std::string& contenu) {
    std::FILE* f = std::fopen(premier.chemin(nom).c_str(), "w");
    std::fputs(contenu.c_str(), f);
    std::fclose(f);
  };
  // The identity file holds the administrator's record, here with an empty address and port 0,
  // then the name of the group of all users and that of the banned group.
  const std::string infos = "utilisateurs#admin#" + secret + "##0\nutilisateurs\nBannis\n";
  const std::string ancien = "utilisateurs#carol#" + pw + "#127.0.0.1#0\n";
  ecrireFichier("infos_serveur", infos);
  ecrireFichier("utilisateurs", ancien);
  {
    ServeurProcessus serveur("", premier.repertoire());
    ASSERT_TRUE(serveur.demarrer(""));
    ClientTest carol;
    ASSERT_TRUE(carol.connecter());
    EXPECT_FALSE(carol.identifier("carol", "mauvais"));
    EXPECT_TRUE(carol.identifier("carol", "pw"));
    // Signing in checks the old form without rewriting it; the file changes at the save requested
    // below.
    EXPECT_EQ(serveur.lireFichier("utilisateurs"), ancien);
    auto admin = wikitest::administrateur();
    EXPECT_EQ(admin->requete("30"), "L'enregistrement des données c'est bien déroulé.");
    // The save also replaces the port 0 of the old line with that of carol's current connection.
    EXPECT_EQ(wikitest::hachesLisibles(serveur.lireFichier("utilisateurs"), {pw}),
              "utilisateurs#carol#scrypt(" + pw + ")#127.0.0.1#" +
                  std::to_string(carol.portLocal()) + "\n");
    EXPECT_EQ(wikitest::hachesLisibles(serveur.lireFichier("infos_serveur"), {secret}),
              "utilisateurs#admin#scrypt(" + secret + ")#127.0.0.1#" +
                  std::to_string(admin->portLocal()) + "\nutilisateurs\nBannis\n");
    // The server is killed after the save, so the next one has just the hashed files to work from.
    serveur.tuer();
  }
  ServeurProcessus ensuite("", premier.repertoire());
  ASSERT_TRUE(ensuite.demarrer(""));
  ClientTest carol;
  ASSERT_TRUE(carol.connecter());
  EXPECT_FALSE(carol.identifier("carol", "mauvais"));
  EXPECT_TRUE(carol.identifier("carol", "pw"));
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  EXPECT_TRUE(admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
}

TEST(WikiPremierDemarrage, TheDialogueRunsOnceThenTheIdentityFileIsRead) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer("chef\nmotdepasse\ntous\nexclus\n"));
  // Nothing echoes the answers when the input is not a terminal, so the four questions follow one
  // another on a single line.
  EXPECT_NE(
      serveur.sortie().find(
          "Veuillez configurer la partie utilisateur du serveur...\n"
          "Veuillez entrer le pseudo de l'admin : Veuillez entrer le mot de passe de l'admin : "
          "Entrez le nom du groupe qui contiendra tous les utilisateurs et tous les "
          "sous-groupes d'utilisateurs : Entrez le nom du groupe qui contiendra les "
          "utilisateurs bannis : "),
      std::string::npos)
      << serveur.sortie();
  // The answers are asked for as administrator, password, group of all users, banned group, but
  // the file begins with the group of all users. The address is empty and the port 0 because the
  // administrator has not signed in yet.
  EXPECT_EQ(wikitest::hachesLisibles(serveur.lireFichier("infos_serveur"), {digest("motdepasse")}),
            "tous#chef#scrypt(" + digest("motdepasse") + ")##0\ntous\nexclus\n");
  {
    ClientTest admin;
    ASSERT_TRUE(admin.connecter());
    EXPECT_TRUE(admin.identifier("chef", "motdepasse"));
  }
  serveur.tuer();
  ServeurProcessus encore("", serveur.repertoire());
  // No answers are given this time: the start succeeds because the identity file is in the
  // directory taken over from the first server.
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
  // The names appear after their questions, so the echo is on before and after the password. After
  // the password's question the line end alone appears, and the next question starts a new line.
  for (const char* attendu :
       {"pseudo de l'admin : chef\r\n", "mot de passe de l'admin : \r\nEntrez le nom du groupe",
        "sous-groupes d'utilisateurs : tous\r\n", "utilisateurs bannis : exclus\r\n"}) {
    EXPECT_NE(sortie.find(attendu), std::string::npos) << attendu << "\n" << sortie;
  }
  EXPECT_EQ(wikitest::hachesLisibles(serveur.lireFichier("infos_serveur"), {digest("motdepasse")}),
            "tous#chef#scrypt(" + digest("motdepasse") + ")##0\ntous\nexclus\n");
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  EXPECT_TRUE(admin.identifier("chef", "motdepasse"));
}

TEST(WikiPremierDemarrage, InputEndingBeforeTheFourAnswersEndsTheServerProcess) {
  ServeurProcessus serveur;
  // One answer of the four is given, and the start is not expected to complete.
  ASSERT_TRUE(serveur.demarrer("chef\n", false));
  serveur.ecrireEntree("", true);
  // The server process ends with status 1 and the supervisor starts its countdown.
  EXPECT_TRUE(serveur.attendreSortie("Le seveur à subit un crash et doit redémarer.", 10s))
      << serveur.sortie();
  // No partial identity file is left, which a later start would read instead of asking the
  // questions.
  EXPECT_EQ(serveur.lireFichier("infos_serveur"), "<absent>");
}

TEST(WikiAnnonce, TheAnnounceDatagramIsSentAtStart) {
  // The listening socket must exist before the server starts, since a datagram sent while nobody
  // listens is lost.
  const int ecoute = wikitest::ecouterAnnonces(std::chrono::seconds(10));
  ASSERT_GE(ecoute, 0);
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  char tampon[64];
  const ssize_t n = ::recv(ecoute, tampon, sizeof tampon, 0);
  // The datagram is the 8 characters of the text, with no terminating zero.
  ASSERT_EQ(n, 8);
  EXPECT_EQ(std::string(tampon, 8), "Salut !!");
  ::close(ecoute);
}

TEST(WikiReseau, TheHundredAndFirstConnectionIsToldTheServerIsFull) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  std::vector<std::unique_ptr<ClientTest>> clients;
  // None of these clients identifies itself: a slot is taken by the connection alone.
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
  }
  ClientTest de_trop;
  ASSERT_TRUE(de_trop.connecter());
  EXPECT_EQ(de_trop.suivant(), "99#Le serveur est complet, veuillez réessayer plus tard.");
  EXPECT_TRUE(de_trop.attendreFermeture());
  // Turning the extra client away must not disturb the 100 already connected.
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
  // The count starts at 2 because alice and bob hold two of the 1,000 slots; the loop adds the
  // other 998.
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
  // Size 0 with no creation flag finds the existing segment and fails if there is none, so the
  // test cannot create the one it measures.
  const int segment = ::shmget(-1, 0, 0);
  ASSERT_GE(segment, 0);
  shmid_ds etat{};
  ASSERT_EQ(::shmctl(segment, IPC_STAT, &etat), 0);
  // For 1,000 connections this is 4 x 2,002 = 8,008 bytes.
  EXPECT_EQ(etat.shm_segsz, std::size_t{4} * (2 * kConnexions + 2));
}

TEST(WikiReseau, APortAlreadyTakenIsReportedAsBindError) {
  const int occupant = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(12241);
  // Binding is enough to hold the port here: this socket does not set SO_REUSEADDR, so the
  // server's bind fails even though nobody listens.
  ASSERT_EQ(::bind(occupant, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer(wikitest::kReponsesPremierDemarrage, false));
  EXPECT_TRUE(serveur.attendreErreur("bind error: Address already in use")) << serveur.erreurs();
  EXPECT_TRUE(serveur.attendreSortie("Le seveur à subit un crash et doit redémarer."));
  ::close(occupant);
}

// The port reuse option must not let a second listener in: a program that listens on the
// port, itself with the option, still keeps the server out.
TEST(WikiReseau, APortAnotherProgramListensOnIsStillABindError) {
  const int occupant = ::socket(AF_INET, SOCK_STREAM, 0);
  const int oui = 1;
  ASSERT_EQ(::setsockopt(occupant, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui), 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(12241);
  ASSERT_EQ(::bind(occupant, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  // The listen is essential: on Linux two sockets that both set SO_REUSEADDR may bind the same
  // port as long as neither listens.
  ASSERT_EQ(::listen(occupant, 4), 0);
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer(wikitest::kReponsesPremierDemarrage, false));
  EXPECT_TRUE(serveur.attendreErreur("bind error: Address already in use")) << serveur.erreurs();
  ::close(occupant);
}

// A server killed with live connections leaves them in TIME_WAIT on its side (it closed
// first); the next start binds at once instead of failing until they leave.
TEST(WikiReseau, ARestartAfterACrashBindsWhileOldConnectionsLinger) {
  ServeurProcessus premier;
  ASSERT_TRUE(premier.demarrer());
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<ClientTest>());
    ASSERT_TRUE(clients.back()->connecter());
    // The exchange makes sure the server process itself holds each connection before it is killed,
    // not just the kernel's queue.
    ASSERT_EQ(clients.back()->requete("03#who"), "Vous n'êtes pas identifié !!");
  }
  premier.tuer();
  for (auto& c : clients) {
    // The server's side must close first; the client then closes its own, which completes the
    // exchange and leaves the server's side in TIME_WAIT.
    EXPECT_TRUE(c->attendreFermeture());
    c->fermer();
  }
  // This server gets a directory of its own; the port is what it shares with the first.
  ServeurProcessus second;
  ASSERT_TRUE(second.demarrer()) << second.erreurs();
  EXPECT_EQ(second.erreurs().find("bind error"), std::string::npos) << second.erreurs();
  ClientTest client;
  ASSERT_TRUE(client.connecter());
  EXPECT_EQ(client.requete("03#who"), "Vous n'êtes pas identifié !!");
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
  // An empty settings text checks the default, which must behave as "oui" does.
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
    // The third connection line is that of dernier, after those of alice and bob. Without this
    // wait, the case that expects no trace could pass just because the trace had not arrived yet.
    ASSERT_TRUE(serveur.attendreSortie(kConnexion, 10s, 3)) << serveur.sortie();
    const std::string sortie = serveur.sortie();
    EXPECT_NE(sortie.find(wikitest::kBanniere), std::string::npos) << sortie;
    EXPECT_EQ(sortie.find(kTrace) != std::string::npos, c.trace) << sortie;
    // The message's own words are searched for as well, so that with the trace off they must not
    // reach the console by another line either.
    EXPECT_EQ(sortie.find("rendez-vous à midi") != std::string::npos, c.trace) << sortie;
  }
}

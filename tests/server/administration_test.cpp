// Save, reboot and crash through the real binary, and what survives them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/shm.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "common/mutex.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/charge.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/espaces.h"
#include "tests/harness/motsdepasse.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::administrateur;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::ServeurProcessus;

// Compared byte for byte with the reply to command 30, so its spelling has to stay the server's
// own. The reboot prints the same words but continues with "... Redémarrage" instead of the full
// stop.
constexpr const char* kEnregistrementReussi = "L'enregistrement des données c'est bien déroulé.";

// The password is derived from the name ("bob" gives "pw-bob"), so a login after a restart matches
// the registration made before it. The checks are EXPECT because ASSERT needs a function returning
// void: after a failure the client is still returned, never null.
std::unique_ptr<ClientTest> client(const std::string& nom, bool inscrire) {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  if (inscrire) {
    EXPECT_TRUE(c->inscrire(nom, "pw-" + nom)) << nom;
  } else {
    EXPECT_TRUE(c->identifier(nom, "pw-" + nom)) << nom;
  }
  return c;
}

// Users, a group with a member, a category, an article with a text and rights, a
// denounced article: everything a save must keep.
void peupler() {
  // Both sessions stay open to the end, because each receives a notice caused by a command of the
  // other.
  auto bob = client("bob", true);
  auto alice = client("alice", true);
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  EXPECT_EQ(alice->requete("19#rjGrp#club"),
            "Vous êtes en attente de validation pour entrer dans le groupe club.");
  // Notices arrive on their own: each is awaited so none is glued to a later reply.
  EXPECT_EQ(
      bob->attendreNotice(),
      "99#1 utilisateur(s) souhaite(nt) entrer dans votre groupe, veuillez entrer la commande "
      "<accepter pseudo> pour voir le pseudo tapez <ls -mg>.");
  EXPECT_EQ(bob->requete("21#accepter#alice"),
            "Le membre alice a bien été ajouté dans votre groupe.");
  EXPECT_EQ(alice->attendreNotice(), "99#Vous venez d'être accepter dans le groupe club.");
  EXPECT_EQ(bob->requete("05#mkCat#root#cours"), "Catégorie créée.");
  // "#t" asks for the text: the upload follows, and only then does the final reply come, read with
  // suivant().
  EXPECT_EQ(bob->requete("11#mkArt#root/cours#notes"), "#t");
  bob->televerser("ligne 1\nligne 2\n");
  EXPECT_EQ(bob->suivant(), "notes bien enregistré.");
  // Flags 1, 2, 3 and 5 are set. With this uneven pattern a shifted or swapped flag shows up in
  // the listing and in the saved file.
  EXPECT_EQ(bob->requete("14#mdArtD#root/cours#notes#1#1#1#0#1#0#0#0#0"), "Article modifiée.");
  EXPECT_EQ(alice->requete("11#mkArt#root#vide"), "#t");
  // The empty text is the edge case of the file format: the saved article is then its rights line
  // and one empty line.
  alice->televerser("");
  EXPECT_EQ(alice->suivant(), "vide bien enregistré.");
  EXPECT_EQ(alice->requete("31#bannir#root#vide"), "Vous avez demandé à bannir vide des articles.");
}

// What a server holding the data of peupler() shows.
void verifierDonnees() {
  // These logins are checks too: they succeed only if the accounts and their passwords came back.
  auto bob = client("bob", false);
  auto alice = client("alice", false);
  // The denounced article is marked "b" where an ordinary one has "a", so this line also shows
  // that the denunciation was kept.
  EXPECT_EQ(bob->requete("04#ls#root"), "root : [+ | cours]    [b | vide]    ");
  EXPECT_EQ(bob->requete("04#ls#root/cours"), "cours : [a | notes]    ");
  // Reading takes two steps: first the length in bytes, here 8 + 8 = 16 with the line breaks, then
  // the text once the client has answered "ok".
  EXPECT_EQ(bob->requete("24#cat#root/cours#notes"), "16");
  EXPECT_EQ(bob->requeteBrute("ok"), "ligne 1\nligne 2\n");
  EXPECT_EQ(
      bob->requete("23#lsd#root/cours"),
      "cours : Droits :\n     [a=article, +=catégorie | proprio | nom | deu | dlu | dsu | deg | "
      "dlg | dsg | deo | dlo | dso]\n     [a | bob | notes | 1 | 1 | 1 | 0 | 1 | 0 | 0 | 0 | 0]\n");
  EXPECT_EQ(bob->requete("17"), "Groupes : \n      [club]\n      ");
  EXPECT_NE(alice->requete("20").find("----Groupe : club----"), std::string::npos);
  auto admin = administrateur();
  EXPECT_EQ(admin->requete("32"), "[ root/vide ]    ");
}

// A new server is started for each test. The ASSERT in SetUp makes gtest skip the body when the
// start fails, and the server's output is then printed.
class Administration : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }
  ServeurProcessus serveur_;
};

// The files are first compared with their exact expected contents, then read by a second server,
// so a mistake shared by the writer and the reader does not go unseen.
TEST_F(Administration, SaveWritesEveryFileAndAFreshServerReadsThemBack) {
  peupler();
  {
    auto admin = administrateur();
    EXPECT_EQ(admin->requete("30"), kEnregistrementReussi);
  }
  // A rights line is the owner, then nine flags each followed by "#"; new nodes have them all set.
  // A category keeps it in a dot file inside its directory, an article in the first line of its
  // own file.
  EXPECT_EQ(serveur_.lireFichier("root/.root"), "admin#1#1#1#1#1#1#1#1#1#\n");
  EXPECT_EQ(serveur_.lireFichier("root/cours/.cours"), "bob#1#1#1#1#1#1#1#1#1#\n");
  // The save adds one line break after the text, so a text that already ends with one leaves an
  // empty line at the end.
  EXPECT_EQ(serveur_.lireFichier("root/cours/notes"),
            "bob#1#1#1#0#1#0#0#0#0#\nligne 1\nligne 2\n\n");
  EXPECT_EQ(serveur_.lireFichier("root/vide"), "alice#1#1#1#1#1#1#1#1#1#\n\n");
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/vide\n");
  // Only bob, who made the group, is named here. Alice's membership is kept in her own line of
  // utilisateurs, which begins with "club#".
  EXPECT_EQ(serveur_.lireFichier("groupes"), "club#utilisateurs#bob\n");
  const std::string utilisateurs = serveur_.lireFichier("utilisateurs");
  EXPECT_EQ(utilisateurs.find("admin#"), std::string::npos);
  // The stored scrypt values cannot be spelled out in a test. In the text given back they read
  // "scrypt(digest)" for the digests passed, so whole fields can be compared.
  const std::string lisibles =
      wikitest::hachesLisibles(utilisateurs, {digest("pw-bob"), digest("pw-alice")});
  EXPECT_NE(lisibles.find("club#bob#scrypt(" + digest("pw-bob") + ")#127.0.0.1#"),
            std::string::npos);
  EXPECT_NE(lisibles.find("club#alice#scrypt(" + digest("pw-alice") + ")#127.0.0.1#"),
            std::string::npos);
  EXPECT_NE(serveur_.lireFichier("Utilisateur/bob").find("15#mkGrp#club\n"), std::string::npos);
  serveur_.tuer();

  // The same directory is reused and no first-start answers are given: the settings are already
  // there, and the next check makes sure the server does not ask for them again.
  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer(""));
  EXPECT_EQ(encore.sortie().find("Veuillez configurer"), std::string::npos);
  verifierDonnees();
}

TEST_F(Administration, RebootSavesAndComesBackWithTheData) {
  peupler();
  auto admin = administrateur();
  // Sent without waiting for a reply: the sign that the command was taken is the closing of the
  // connection.
  admin->envoyer("28");
  EXPECT_TRUE(admin->attendreFermeture(10s));
  ASSERT_TRUE(
      serveur_.attendreSortie("L'enregistrement des données c'est bien déroulé... Redémarrage"));
  ASSERT_TRUE(serveur_.attendreSortie("Je redémarre.", 80s));
  // The output of both runs accumulates in one text, so the second banner has to be awaited: the
  // first one dates from SetUp.
  ASSERT_TRUE(serveur_.attendreSortie(wikitest::kBanniere, 20s, 2));
  // The search begins at offset 100 to pass over the setup prompt of the first start, which is
  // still at the head of the output.
  EXPECT_EQ(serveur_.sortie().find("Veuillez configurer", 100), std::string::npos);
  verifierDonnees();
}

// A follow and a notice kept for its absent follower come back from wiki.db after the
// reboot's save and restart.
TEST_F(Administration, FollowsAndWaitingNoticesSurviveAReboot) {
  {
    auto carol = client("carol", true);
    EXPECT_EQ(carol->requete("05#mkCat#root#suivie"), "Catégorie créée.");
    auto dan = client("dan", true);
    EXPECT_EQ(dan->requete("45#suivre#root#suivie"), "Vous suivez suivie.");
    // Gone once the server has closed his connection.
    dan->envoyer("86");
    // Dan must be gone before carol creates "sous". Were he still connected, the notice would go
    // to him at once and none would be left waiting for the reboot.
    EXPECT_TRUE(dan->attendreFermeture(10s));
    EXPECT_EQ(carol->requete("05#mkCat#root/suivie#sous"), "Catégorie créée.");
  }
  auto admin = administrateur();
  admin->envoyer("28");
  EXPECT_TRUE(admin->attendreFermeture(10s));
  ASSERT_TRUE(serveur_.attendreSortie("Je redémarre.", 80s));
  ASSERT_TRUE(serveur_.attendreSortie(wikitest::kBanniere, 20s, 2));
  auto dan = client("dan", false);
  // The waiting notice comes unasked after the login. It is read before the next request, or it
  // would be taken for that request's reply.
  EXPECT_EQ(dan->attendreNotice(), "99#Suivi : carol a créé root/suivie/sous.");
  EXPECT_EQ(wikitest::echangeLecture(*dan, "47#suivis"), "root/suivie\n");
}

// The crash writes nothing; what was confirmed since the save comes back from wiki.db.
TEST_F(Administration, CrashSavesNothingTheConfirmedChangesComeBackAndTheSegmentIsCleaned) {
  {
    auto bob = client("bob", true);
    EXPECT_EQ(bob->requete("05#mkCat#root#avant"), "Catégorie créée.");
    auto admin = administrateur();
    EXPECT_EQ(admin->requete("30"), kEnregistrementReussi);
    EXPECT_EQ(bob->requete("05#mkCat#root#apres"), "Catégorie créée.");
    // Copied after the save and before the crash, so any write made by the crash itself would show
    // as a difference.
    const std::string avant = serveur_.lireFichier("utilisateurs");
    admin->envoyer("27");
    EXPECT_TRUE(admin->attendreFermeture(10s));
    // The files are examined during this announced wait of 60 seconds, before the restart replays
    // wiki.db. The 90 seconds allowed for the second banner cover the wait and the start.
    ASSERT_TRUE(serveur_.attendreSortie("Veuillez attendre 60sc...", 10s));
    // Without IPC_CREAT the call can only find a segment that exists, so it cannot create the one
    // it looks for.
    EXPECT_LT(::shmget(-1, 808, 0), 0);  // the dead server's segment is gone
    EXPECT_EQ(serveur_.lireFichier("utilisateurs"), avant);
    EXPECT_FALSE(std::filesystem::exists(serveur_.chemin("root/apres")));
  }
  ASSERT_TRUE(serveur_.attendreSortie(wikitest::kBanniere, 90s, 2));
  EXPECT_NE(serveur_.sortie().find("Reprise de wiki.db : 1 changement(s) appliqué(s)."),
            std::string::npos)
      << serveur_.sortie();
  auto bob = client("bob", false);
  EXPECT_EQ(bob->requete("04#ls#root"), "root : [+ | avant]    [+ | apres]    ");
}

// The refusals of 28 and 27 carry the prefix "99#", that of 30 does not. The last checks show that
// nothing was done: the server still answers, and neither the tree nor the groups file was
// written.
TEST(AdministrationRefus, OnlyTheAdministratorSavesRebootsOrCrashes) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  auto bob = client("bob", true);
  EXPECT_EQ(bob->requeteBrute("30"),
            "Seul l'administrateur du serveur peut effectuer cette opération.");
  EXPECT_EQ(bob->requeteBrute("28"),
            "99#Seul l'administrateur du serveur peut effectuer cette opération.");
  EXPECT_EQ(bob->requeteBrute("27"),
            "99#Seul l'administrateur du serveur peut effectuer cette opération.");
  EXPECT_EQ(bob->requete("04#ls#"), "root : vide");
  EXPECT_FALSE(std::filesystem::exists(serveur.chemin("root")));
  EXPECT_EQ(serveur.lireFichier("groupes"), "<absent>");
}

// Every line of a data file has the number of "#" fields its format gives.
void verifierLignes(const std::string& contenu, int separateurs, const std::string& fichier) {
  if (contenu == "<absent>") return;  // not written yet
  std::istringstream lignes(contenu);
  std::string ligne;
  while (std::getline(lignes, ligne)) {
    // Separators are counted, not fields: "club#utilisateurs#bob" has 2. A last line without its
    // line break is counted too, so a line cut short there is not missed.
    EXPECT_EQ(std::count(ligne.begin(), ligne.end(), '#'), separateurs) << fichier << ": " << ligne;
  }
}

// No temporary file of an interrupted rewrite is left once a server has started.
void verifierSansTemporaire(const std::string& repertoire, int tour) {
  for (const auto& entree : std::filesystem::recursive_directory_iterator(repertoire)) {
    // The prefix has to be ".~" and not a mere dot, since the rights files of categories, such as
    // ".cours", also begin with a dot.
    EXPECT_FALSE(entree.path().filename().string().starts_with(".~"))
        << entree.path() << " au tour " << tour;
  }
}

// Rounds share one directory. In each, twenty clients load the server until it is killed, then the
// files are compared with what the clients saw confirmed. The two sets keep growing, so a later
// round also checks the names of earlier ones.
TEST(AdministrationPannes, KillsAtRandomInstantsLoseNothingThatWasAnswered) {
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  std::set<std::string> inscrits, groupes;
  // The fixed seed repeats the same delays from run to run; the interleaving of the threads still
  // varies.
  std::mt19937 hasard(12241);
  int suivant = 0;
  const int tours = wikitest::repetitions(20, 4);
  // One pass more than there are kills: the last only starts a server, to check the clean-up after
  // the final kill, and leaves the loop.
  for (int tour = 0; tour <= tours; ++tour) {
    // A fresh network namespace for each server: the port is free at once.
    wikitest::changerDeReseau();
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer(tour == 0 ? wikitest::kReponsesPremierDemarrage : "")) << tour;
    verifierSansTemporaire(repertoire, tour);
    if (tour == tours) break;
    std::atomic<bool> fin{false};
    Mutex verrou;
    std::vector<std::thread> charges;
    for (int t = 0; t < 20; ++t) {
      // Each thread has 1000 numbers of its own: thread 3 starts at 3000 in the first round and at
      // 23000 in the second. A name used twice would be refused and would stop its thread.
      const int premier = suivant + t * 1000;
      charges.emplace_back([&, premier, t] {
        ClientTest c;
        // The threads give up silently, because a broken exchange is expected here. The count
        // after the loop fails the test if too little was registered.
        if (!c.connecter()) return;
        if (t == 0 && !c.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin)) return;
        for (int i = premier; !fin.load(); ++i) {
          if (t == 0) {
            // Thread 0 saves without pause, so that a kill can fall in the middle of a rewrite of
            // the files.
            if (c.requete("30", 2s) == "<fermé>") return;
            continue;
          }
          const std::string nom = "n" + std::to_string(i);
          const std::string reponse = c.requete("01#" + nom + "#" + digest("pw"), 2s);
          // A name is recorded only after its confirmation. One whose answer was lost to the kill
          // may be in the file or not, and neither case is an error.
          if (reponse != "troot") return;
          {
            const MutexLock garde(verrou);
            inscrits.insert(nom);
          }
          if (i % 3 == 0) {
            if (c.requete("15#mkGrp#g" + nom, 2s) != "Groupe g" + nom + " bien créé.") return;
            const MutexLock garde(verrou);
            groupes.insert("g" + nom);
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + hasard() % 900));
    const pid_t pid = serveur.pidServeur();
    // With 0, kill would signal the test's own process group, and with -1 every process it may
    // signal.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    // Set after the kill, so requests are still under way when it strikes. The joins then let the
    // sets be read without the lock.
    fin.store(true);
    for (auto& t : charges) t.join();
    serveur.tuer();
    suivant += 20 * 1000;

    // Every data file parses and nothing answered is missing.
    const std::string utilisateurs = serveur.lireFichier("utilisateurs");
    verifierLignes(utilisateurs, 4, "utilisateurs");
    const std::string lignesGroupes = serveur.lireFichier("groupes");
    verifierLignes(lignesGroupes, 2, "groupes");
    for (const auto& nom : inscrits) {
      // The separators on both sides matter: without them, n1 would be found inside n10.
      EXPECT_NE(utilisateurs.find("#" + nom + "#"), std::string::npos)
          << nom << " au tour " << tour;
    }
    for (const auto& g : groupes) {
      EXPECT_NE(lignesGroupes.find(g + "#utilisateurs#"), std::string::npos)
          << g << " au tour " << tour;
    }
    // The sets are cumulative, so a name once lost would be reported again in each later round.
    if (HasFailure()) break;
  }
  EXPECT_GT(inscrits.size(), 20u);
  wikitest::supprimerArborescence(repertoire);
}

}  // namespace

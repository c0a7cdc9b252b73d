// Faults: the server killed at random instants while it saves a 10,000-article tree loses
// nothing it acknowledged; a full disk is reported on the console, leaves every data file
// whole and does not stop the server.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "common/mutex.h"
#include "tests/harness/charge.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/espaces.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"
#include "tests/robustesse/verificationsdonnees.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::ServeurProcessus;
namespace fs = std::filesystem;

constexpr const char* kEnregistrementReussi = "L'enregistrement des données c'est bien déroulé.";
// A rights line as estLigneDroits expects it: a name, "#", then nine flags each followed by "#".
// Articles created by bob begin with it on disk.
constexpr const char* kDroitsBob = "bob#1#1#1#1#1#1#1#1#1#\n";

// A missing file gives a marker, not an empty string, so a comparison can tell a lost file from an
// emptied one.
std::string lire(const std::string& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return "<absent>";
  return std::string(std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>());
}

// Creates the missing parent directories and replaces any old content. The temporary stream closes
// at the end of the statement, so the file is complete on return.
void ecrire(const std::string& chemin, const std::string& contenu) {
  fs::create_directories(fs::path(chemin).parent_path());
  std::ofstream(chemin, std::ios::binary | std::ios::trunc) << contenu;
}

// Writes the accounts by hand, which lets the server start on a ready-made tree with admin and bob
// known. The layout must keep the separators problemesDonnees counts: four "#" on the first line
// of infos_serveur, three lines in it, four "#" per user.
void ecrireIdentite(const std::string& repertoire) {
  ecrire(repertoire + "/infos_serveur", "utilisateurs#admin#" + digest(wikitest::kMotDePasseAdmin) +
                                            "##0\nutilisateurs\nBannis\n");
  ecrire(repertoire + "/utilisateurs", "utilisateurs#bob#" + digest("pw") + "#127.0.0.1#1\n");
}

// Two clients work while the server runs: admin saves in a loop and bob creates articles. After
// each kill the files are read straight from the disk, before any restart could repair them. The
// directory is kept from one round to the next, so damage from an early kill would still show
// later.
TEST(PannesSauvegarde, KillsDuringSavesOfATenThousandArticleTreeLoseNothingAcknowledged) {
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  ecrireIdentite(repertoire);
  // What must be on disk, whole, after every kill: path -> content.
  std::map<std::string, std::string> attendus;
  // The rights file of a category carries the category's name behind a dot: ".root" in root, ".c0"
  // in root/c0.
  ecrire(repertoire + "/root/.root", "admin#1#1#1#1#1#1#1#1#1#\n");
  for (int c = 0; c < 100; ++c) {
    const std::string categorie = "root/c" + std::to_string(c);
    ecrire(repertoire + "/" + categorie + "/.c" + std::to_string(c), kDroitsBob);
    for (int a = 0; a < 100; ++a) {
      const std::string chemin = categorie + "/a" + std::to_string(a);
      // An article file is its rights line, then its text: article a17 of c42 ends with "texte 42
      // 17" and a newline.
      attendus[chemin] =
          std::string(kDroitsBob) + "texte " + std::to_string(c) + " " + std::to_string(a) + "\n";
      ecrire(repertoire + "/" + chemin, attendus[chemin]);
    }
  }
  std::mt19937 hasard(10000);
  int tues = 0, sauvegardes = 0, crees = 0;
  // A whole save takes seconds: each kill falls at a random instant of the second to
  // twelfth second, in a save most of the time.
  const int tours = wikitest::repetitions(6, 2);
  for (int tour = 0; tour < tours && !HasFailure(); ++tour) {
    wikitest::changerDeReseau();
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie();
    // Raised by the main thread to end both loops. The clients also leave on the first reply they
    // did not expect, which is how they stop when the server dies under them.
    std::atomic<bool> fin{false};
    // Guards acquittes and durables, which the two client threads share.
    Mutex verrou;
    std::vector<std::pair<std::string, std::string>> acquittes;  // created and acknowledged
    std::size_t durables = 0;  // acquittes[0, durables) were acknowledged before a save was
    std::thread administrateur([&] {
      ClientTest admin;
      if (!admin.connecter() || !admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin))
        return;
      while (!fin.load()) {
        std::size_t avant;
        {
          const MutexLock garde(verrou);
          // Counted before the save is asked for. With 40 articles acknowledged at that point and
          // 3 more during the save, only the 40 are sure to be in it, so durables becomes 40 and
          // not 43.
          avant = acquittes.size();
        }
        // Anything but the success message ends the thread without touching durables: a save cut
        // by the kill promises nothing.
        if (admin.requete("30", 30s) != kEnregistrementReussi) return;
        const MutexLock garde(verrou);
        durables = avant;
        ++sauvegardes;
        // Room for the author between two saves (a save holds off every change).
        std::this_thread::sleep_for(300ms);
      }
    });
    std::thread auteur([&, tour] {
      ClientTest bob;
      if (!bob.connecter() || !bob.identifier("bob", "pw")) return;
      for (int i = 0; !fin.load(); ++i) {
        // The round is part of the name because the directory outlives the round: the second
        // round's n1_0 cannot clash with the first one's n0_0.
        const std::string nom = "n" + std::to_string(tour) + "_" + std::to_string(i);
        const std::string categorie = "root/c" + std::to_string(i % 100);
        if (bob.requete("11#mkArt#" + categorie + "#" + nom, 10s) != "#t") return;
        bob.televerser("texte " + nom);
        if (bob.suivant(10s) != nom + " bien enregistré.") return;
        // Recorded only after the server has confirmed the article; one cut before its
        // confirmation is not expected on disk.
        const MutexLock garde(verrou);
        acquittes.emplace_back(categorie + "/" + nom,
                               std::string(kDroitsBob) + "texte " + nom + "\n");
      }
    });
    // From 2000 to 11999 ms. The generator has a fixed seed, so the delays are the same at each
    // run, though not what the server is doing when they end.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000 + hasard() % 10000));
    const pid_t pid = serveur.pidServeur();
    // kill takes 0 and negative numbers as groups of processes, so a pid that was not found must
    // not reach it.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    ++tues;
    // Set after the kill, so both clients are still at work when it strikes. They are joined
    // before their lists are read, which is why no lock is taken below.
    fin.store(true);
    administrateur.join();
    auteur.join();
    serveur.tuer();
    // Only the articles covered by a completed save join the expected files; those acknowledged
    // later are not demanded. They stay in the map, so the next rounds check them again.
    for (std::size_t i = 0; i < durables; ++i) attendus[acquittes[i].first] = acquittes[i].second;
    crees += static_cast<int>(acquittes.size());
    for (const auto& [chemin, contenu] : attendus) {
      EXPECT_EQ(lire(repertoire + "/" + chemin), contenu) << chemin << " after kill " << tues;
      // Stops at the first file that differs, so that a damaged tree does not print thousands of
      // failures.
      if (HasFailure()) break;
    }
    // Temporary files may be left by the kill; the next start removes them.
    for (const auto& probleme : robustesse::problemesDonnees(repertoire, false)) {
      ADD_FAILURE() << "after kill " << tues << ": " << probleme;
    }
  }
  // A last start cleans what the kills left and serves the whole tree.
  wikitest::changerDeReseau();
  {
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer(""));
    ClientTest bob;
    ASSERT_TRUE(bob.connecter() && bob.identifier("bob", "pw"));
    // 11 is the size in bytes of "texte 42 17", announced before the text. The "ok" that follows
    // makes the server send it.
    EXPECT_EQ(bob.requete("24#cat#root/c42#a17"), "11");
    EXPECT_EQ(bob.requeteBrute("ok"), "texte 42 17");
  }
  // Temporary files are now refused, since a full start has had its chance to remove them.
  for (const auto& probleme : robustesse::problemesDonnees(repertoire, true))
    ADD_FAILURE() << probleme;
  std::cout << "pannes : " << tues << " arrêts brutaux, " << sauvegardes
            << " sauvegardes acquittées, " << crees << " articles créés, " << attendus.size()
            << " fichiers vérifiés intacts" << std::endl;
  wikitest::supprimerArborescence(repertoire);
}

// The data files of a working directory with their contents (the program and the
// filler aside).
std::map<std::string, std::string> instantane(const std::string& repertoire) {
  // Maps each path, relative to the directory, to its content, so two snapshots can be compared
  // file by file. The filler is left out because it is huge and belongs to the test.
  std::map<std::string, std::string> fichiers;
  for (const auto& entree : fs::recursive_directory_iterator(repertoire)) {
    const std::string nom = entree.path().filename().string();
    if (!entree.is_regular_file() || nom == "main" || nom.starts_with("remplissage")) continue;
    fichiers[fs::relative(entree.path(), repertoire).string()] = lire(entree.path().string());
  }
  return fichiers;
}

// Counts newline characters, so a last line without its newline does not count and a file cut in
// its last line shows as one line fewer.
std::size_t lignes(const std::string& contenu) {
  return static_cast<std::size_t>(std::count(contenu.begin(), contenu.end(), '\n'));
}

TEST(PannesDisque, AFullDiskIsReportedLeavesEveryFileWholeAndTheServerAnswers) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // The private mount namespace keeps the tmpfs out of sight of the rest of the system. The server
  // is started afterwards and inherits it, so it sees the small disk.
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace";
  // Where "/" is mounted as shared, a new mount would spread to the parent namespace in spite of
  // unshare; making the whole tree private prevents it.
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  ASSERT_EQ(::mount("tmpfs", repertoire.c_str(), "tmpfs", 0, "size=256m"), 0);
  {
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer());
    // These clients connect and log in while there is still room, so the actions below meet the
    // full disk and not a failed login.
    ClientTest bob, alice, admin;
    ASSERT_TRUE(bob.connecter() && bob.inscrire("bob", "pw"));
    ASSERT_TRUE(alice.connecter() && alice.inscrire("alice", "pw"));
    ASSERT_TRUE(admin.connecter() &&
                admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
    EXPECT_EQ(bob.requete("15#mkGrp#club"), "Groupe club bien créé.");
    EXPECT_EQ(bob.requete("05#mkCat#root#cours"), "Catégorie créée.");
    ASSERT_EQ(bob.requete("11#mkArt#root/cours#notes"), "#t");
    bob.televerser(std::string(20000, 'n'));
    EXPECT_EQ(bob.suivant(), "notes bien enregistré.");
    EXPECT_EQ(admin.requete("30"), kEnregistrementReussi);

    // The disk fills up.
    {
      // Writes 64 KiB at a time until the disk refuses, which can leave a gap smaller than a
      // block.
      std::ofstream remplissage(repertoire + "/remplissage", std::ios::binary);
      const std::string bloc(65536, 'r');
      while (remplissage.write(bloc.data(), static_cast<std::streamsize>(bloc.size()))) {
      }
    }
    {
      // Fills that gap byte by byte. The flush after each byte forces a real write; otherwise the
      // stream's buffer would hide the refusal.
      std::ofstream petit(repertoire + "/remplissage2", std::ios::binary);
      while (petit.put('r')) petit.flush();
    }
    // Only the free room of each file's last page is left.
    const std::map<std::string, std::string> avant = instantane(repertoire);

    struct Action {
      std::string nom;
      std::function<void()> faire;
    };
    // Declared outside its action so that carol stays connected while the later actions and checks
    // run.
    ClientTest carol;
    // The order matters: the last action closes bob, whom the mkArt action needs. Replies are
    // mostly ignored, since a refusal and a success are both allowed while the files stay whole.
    const std::vector<Action> actions = {
        {"inscription",
         [&] {
           ASSERT_TRUE(carol.connecter());
           carol.requete("01#carol#" + digest("pw"));
         }},
        {"mkGrp", [&] { alice.requete("15#mkGrp#cercle"); }},
        {"bannirArticle", [&] { alice.requete("31#bannir#root/cours#notes"); }},
        {"mkArt et enregistrement",
         [&] {
           // The text is sent only if the server asked for it; a refusal goes straight on to the
           // save.
           if (bob.requete("11#mkArt#root/cours#gros") == "#t") {
             bob.televerser(std::string(200000, 'g'));
             bob.suivant();
           }
           admin.requete("30", 20s);
         }},
        {"historique à la déconnexion",
         [&] {
           bob.requete("04#ls#root");
           bob.fermer();
           std::this_thread::sleep_for(300ms);
         }},
    };
    for (const Action& action : actions) {
      // Marks how far both outputs had got, so that only what this action adds is searched for a
      // report.
      const std::size_t sortie = serveur.sortie().size(), erreurs = serveur.erreurs().size();
      action.faire();
      std::this_thread::sleep_for(200ms);
      const std::map<std::string, std::string> apres = instantane(repertoire);
      bool inchange = true;
      // Files may change or grow, but none may vanish or lose a line. inchange looks only at files
      // that existed before, so a new file does not count as a change.
      for (const auto& [chemin, contenu] : avant) {
        const auto it = apres.find(chemin);
        ASSERT_NE(it, apres.end()) << chemin << " removed by " << action.nom;
        inchange = inchange && it->second == contenu;
        EXPECT_GE(lignes(it->second), lignes(contenu)) << chemin << " lost lines at " << action.nom;
      }
      for (const auto& probleme : robustesse::problemesDonnees(repertoire)) {
        // The filler files are not among the names the server may create, so they are reported
        // each time and must be skipped.
        if (probleme.find("remplissage") == std::string::npos)
          ADD_FAILURE() << action.nom << ": " << probleme;
      }
      // A write that did not happen is told on the console (beyond the reply traces).
      const std::string nouveau =
          serveur.sortie().substr(sortie) + serveur.erreurs().substr(erreurs);
      std::istringstream flux(nouveau);
      std::string ligne;
      bool signale = false;
      while (std::getline(flux, ligne)) {
        // These two beginnings are routine traces; any other line counts as a report, whatever it
        // says.
        signale = signale || (!ligne.starts_with("TCPServeur Envoyer()") &&
                              !ligne.starts_with("Connexion établie"));
      }
      // Old files that did not move mean the action's data did not get there, so something must
      // have been said. The save must be reported in both cases, because it can change one file
      // and fail on another.
      if (inchange || action.nom == "mkArt et enregistrement") {
        EXPECT_TRUE(signale) << action.nom << " failed silently:\n" << nouveau;
      }
      ClientTest nouveauClient;
      ASSERT_TRUE(nouveauClient.connecter()) << action.nom;
      EXPECT_EQ(nouveauClient.requete("04#ls#root"), "Vous n'êtes pas identifié !!") << action.nom;
    }
    // Room again: the next save succeeds and writes whole files.
    fs::remove(repertoire + "/remplissage");
    fs::remove(repertoire + "/remplissage2");
    // Uses the admin session opened before the disk filled, so it also shows that the running
    // server recovers without a restart.
    EXPECT_EQ(admin.requete("30", 20s), kEnregistrementReussi);
    for (const auto& probleme : robustesse::problemesDonnees(repertoire)) ADD_FAILURE() << probleme;
  }
  ::umount2(repertoire.c_str(), MNT_DETACH);
  // Comes after the unmount, because a directory that is still a mount point cannot be removed.
  wikitest::supprimerArborescence(repertoire);
}

// A change whose record the full disk refuses fails, and so does every later change, even
// once the disk has room again: each may rest on the lost one. A restart serves again,
// from what was confirmed.
TEST(PannesDisque, AfterAFailedCommitEveryChangeIsRefusedUntilARestart) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace";
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  ASSERT_EQ(::mount("tmpfs", repertoire.c_str(), "tmpfs", 0, "size=64m"), 0);
  // The same reply is expected for the change that fails and for those refused after it.
  const std::string echec =
      "Erreur serveur : le changement n'a pas pu être enregistré, il sera perdu au redémarrage.";
  {
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer());
    ClientTest bob;
    ASSERT_TRUE(bob.connecter() && bob.inscrire("bob", "pw"));
    // Confirmed before the disk fills, so this category must still be there after the restart.
    EXPECT_EQ(bob.requete("05#mkCat#root#avant"), "Catégorie créée.");
    {
      std::ofstream remplissage(repertoire + "/remplissage", std::ios::binary);
      const std::string bloc(65536, 'r');
      while (remplissage.write(bloc.data(), static_cast<std::streamsize>(bloc.size()))) {
      }
    }
    {
      std::ofstream petit(repertoire + "/remplissage2", std::ios::binary);
      while (petit.put('r')) petit.flush();
    }
    // Texts long enough that their records need pages the disk no longer has.
    std::string reponse;
    // The first names may still fit in space already allocated, so creation is repeated until the
    // refusal shows, 100 times at most. The number in the name keeps each try from failing as a
    // duplicate.
    for (int i = 0; i < 100 && reponse != echec; ++i) {
      reponse = bob.requete("05#mkCat#root#plein" + std::to_string(i) + std::string(200, 'p'));
    }
    ASSERT_EQ(reponse, echec) << serveur.sortie();
    fs::remove(repertoire + "/remplissage");
    fs::remove(repertoire + "/remplissage2");
    // The disk has room at this point, so the refusal can only come from the earlier failure.
    EXPECT_EQ(bob.requete("05#mkCat#root#apres"), echec);
    EXPECT_EQ(bob.requete("15#mkGrp#club"), echec);
    // The server still asks for the text; the refusal comes as the final reply, once the upload is
    // complete.
    ASSERT_EQ(bob.requete("11#mkArt#root/avant#note"), "#t");
    bob.televerser("texte");
    EXPECT_EQ(bob.suivant(), echec);
    // Reads go on.
    EXPECT_NE(bob.requete("04#ls#root").find("avant"), std::string::npos);
  }
  wikitest::changerDeReseau();
  {
    ServeurProcessus serveur("", repertoire);
    ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie();
    ClientTest bob;
    ASSERT_TRUE(bob.connecter() && bob.identifier("bob", "pw"));
    // Nothing is asked about the "plein" categories, as some of them may have been confirmed
    // before the disk gave out.
    const std::string liste = bob.requete("04#ls#root");
    EXPECT_NE(liste.find("avant"), std::string::npos) << liste;
    EXPECT_EQ(liste.find("apres"), std::string::npos) << liste;
    EXPECT_EQ(bob.requete("05#mkCat#root#encore"), "Catégorie créée.");
    // The same name as the refused upload: creating it now succeeds only if that attempt left no
    // article behind.
    ASSERT_EQ(bob.requete("11#mkArt#root/avant#note"), "#t");
    bob.televerser("texte");
    EXPECT_EQ(bob.suivant(), "note bien enregistré.");
  }
  ::umount2(repertoire.c_str(), MNT_DETACH);
  wikitest::supprimerArborescence(repertoire);
}

}  // namespace

// wikiclient in script and terminal use against the real server, in the test's own
// network namespace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/clientprocessus.h"
#include "tests/harness/espaces.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientProcessus;
using wikitest::ServeurProcessus;

class WikiclientTest : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    // A network of its own per test, so that no earlier test's port or server remains.
    wikitest::changerDeReseau();
    // The editor: writes a first text into an empty file, adds a line to another one.
    ecrire("editeur.sh",
           "#!/bin/sh\n"
           "if [ -s \"$1\" ]; then printf 'Deuxième ligne.\\n' >> \"$1\";\n"
           "else printf \"Écrit dans l'éditeur.\\n\" > \"$1\"; fi\n");
    ::chmod("editeur.sh", 0755);
    environnement_ = {"EDITOR=" + repertoire() + "/editeur.sh", "VISUAL=", "HOME=" + repertoire(),
                      "TMPDIR=" + repertoire()};
  }
  bool demarrerServeur() { return serveur_.demarrer(); }
  // A client reading the script from a pipe that stays open until fermerEntree().
  bool demarrerClient(ClientProcessus& client, std::vector<std::string> arguments = {}) {
    return client.demarrer(arguments, environnement_);
  }

  ServeurProcessus serveur_;
  std::vector<std::string> environnement_;
};

TEST_F(WikiclientTest, CategoriesEtArticlesDepuisUnScript) {
  ASSERT_TRUE(demarrerServeur());
  ecrire("notes.txt", "Première ligne\navec # et 99# dedans\n");
  ClientProcessus alice;
  ASSERT_TRUE(demarrerClient(alice));
  alice.ecrire(
      "register alice motdepasse\n"
      "mkCat cours\n"
      "cd cours\n"
      "pwd\n"
      "mkArt notes " +
      repertoire() +
      "/notes.txt\n"
      "mkArt brouillon\n"
      "ls\n"
      "cat notes\n"
      "cat brouillon\n"
      "mdArt brouillon\n"
      "cat brouillon\n"
      "mdArt notes resume\n"
      "lsDroit\n"
      "find resume\n"
      "cd ..\n"
      "findR resume\n"
      "mdArtD cours/resume 110100100\n"
      "cd inexistante\n"
      "pwd\n"
      "quit\n");
  EXPECT_EQ(alice.attendreFin(30s), 0);
  EXPECT_EQ(alice.sortie(),
            "Compte créé ; vous êtes identifié en tant que alice.\n"
            "Catégorie créée.\n"
            "root/cours\n"
            "notes bien enregistré.\n"
            "brouillon bien enregistré.\n"
            "cours : [a | notes]    [a | brouillon]    \n"
            "Première ligne\navec # et 99# dedans\n"
            "Écrit dans l'éditeur.\n"
            "brouillon bien modifié.\n"
            "Écrit dans l'éditeur.\nDeuxième ligne.\n"
            "resume bien modifié.\n"
            "cours : Droits :\n"
            "     [a=article, +=catégorie | proprio | nom | deu | dlu | dsu | deg | dlg | dsg | "
            "deo | dlo | dso]\n"
            "     [a | alice | resume | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1]\n"
            "     [a | alice | brouillon | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1]\n"
            "[ root/cours/resume ] \n"
            "[ root/cours/resume ] \n"
            "Article modifiée.\n"
            "La catégorie root/inexistante n'existe pas.\n"
            "root\n");
}

// An editor slower than the server's inactivity delay: the server says the text was not
// saved and ends the connection; wikiclient keeps the text in a file, says where,
// connects and identifies again, and goes on with the script.
TEST_F(WikiclientTest, UnTexteEditeTropLongtempsEstGardeEtLaSessionReprend) {
  ServeurProcessus lent("delai_inactivite=2\n");
  ASSERT_TRUE(lent.demarrer());
  ecrire("lent.sh",
         "#!/bin/sh\nsleep 3\n"
         "if [ -s \"$1\" ]; then printf 'Ajouté trop tard.\\n' >> \"$1\";\n"
         "else printf 'Écrit trop tard.\\n' > \"$1\"; fi\n");
  ::chmod("lent.sh", 0755);
  ecrire("notes.txt", "Le texte de départ.\n");
  std::vector<std::string> environnement = environnement_;
  environnement[0] = "EDITOR=" + repertoire() + "/lent.sh";
  ClientProcessus alice;
  ASSERT_TRUE(alice.demarrer({}, environnement));
  alice.ecrire(
      "register alice motdepasse\n"
      "mkArt brouillon\n"
      "ls\n"
      "mkArt notes " +
      repertoire() +
      "/notes.txt\n"
      "mdArt notes\n"
      "cat notes\n"
      "quit\n");
  EXPECT_EQ(alice.attendreFin(30s), 0);
  const std::string sortie = alice.sortie();
  const std::regex attendu(
      "Compte créé ; vous êtes identifié en tant que alice\\.\n"
      "Délai dépassé : l'article n'a pas été créé\\.\n"
      "Votre texte n'est pas perdu : il est dans (.*/wikiclient-texte-\\w+)\\.\n"
      "Connexion rétablie ; vous êtes de nouveau identifié en tant que alice\\.\n"
      "root : vide\n"
      "notes bien enregistré\\.\n"
      "Délai dépassé : le texte n'a pas été enregistré\\.\n"
      "Votre texte n'est pas perdu : il est dans (.*/wikiclient-texte-\\w+)\\.\n"
      "Connexion rétablie ; vous êtes de nouveau identifié en tant que alice\\.\n"
      "Le texte de départ\\.\n");
  std::smatch trouve;
  ASSERT_TRUE(std::regex_match(sortie, trouve, attendu)) << sortie;
  EXPECT_EQ(lire(trouve[1]), "Écrit trop tard.\n");
  EXPECT_EQ(lire(trouve[2]), "Le texte de départ.\nAjouté trop tard.\n");
  struct stat etat {};
  ASSERT_EQ(::stat(std::string(trouve[2]).c_str(), &etat), 0);
  EXPECT_EQ(etat.st_mode & 0777, 0600u);
}

// Two clients: a message and the group notices show on the other one as they arrive.
TEST_F(WikiclientTest, MessagesEtAvisArriventPendantLaSession) {
  ASSERT_TRUE(demarrerServeur());
  ClientProcessus bob, alice;
  ASSERT_TRUE(demarrerClient(bob));
  bob.ecrire("register bob pwb\n");
  ASSERT_TRUE(bob.attendreSortie("identifié en tant que bob."));
  ASSERT_TRUE(demarrerClient(alice));
  alice.ecrire("register alice pwa\nsend bob bonjour  bob\nsend bob a#b\nmkGrp projet\n");
  EXPECT_TRUE(bob.attendreSortie("[message] [alice|conversation] alice : bonjour  bob\n"));
  ASSERT_TRUE(alice.attendreSortie("Groupe projet bien créé.\n"));

  bob.ecrire("rjGrp projet\n");
  EXPECT_TRUE(alice.attendreSortie(
      "[avis] 1 utilisateur(s) souhaite(nt) entrer dans votre groupe, veuillez entrer la "
      "commande <accepter pseudo> pour voir le pseudo tapez <ls -mg>.\n"));
  alice.ecrire("accepter bob\nwho\n");
  EXPECT_TRUE(bob.attendreSortie("[avis] Vous venez d'être accepter dans le groupe projet.\n"));
  ASSERT_TRUE(alice.attendreSortie("[ bob ]     [ alice ]     \n"));
  alice.fermerEntree();
  bob.fermerEntree();
  EXPECT_EQ(alice.attendreFin(), 0);
  EXPECT_EQ(bob.attendreFin(), 0);
  EXPECT_EQ(alice.sortie(),
            "Compte créé ; vous êtes identifié en tant que alice.\n"
            "Message bien envoyé.\n"
            "Message refusé : il contient « # », où le serveur couperait le texte.\n"
            "Groupe projet bien créé.\n"
            "[avis] 1 utilisateur(s) souhaite(nt) entrer dans votre groupe, veuillez entrer la "
            "commande <accepter pseudo> pour voir le pseudo tapez <ls -mg>.\n"
            "Le membre bob a bien été ajouté dans votre groupe.\n"
            "[ bob ]     [ alice ]     \n");
  EXPECT_EQ(bob.sortie(),
            "Compte créé ; vous êtes identifié en tant que bob.\n"
            "[message] [alice|conversation] alice : bonjour  bob\n"
            "Vous êtes en attente de validation pour entrer dans le groupe projet.\n"
            "[avis] Vous venez d'être accepter dans le groupe projet.\n");
}

TEST_F(WikiclientTest, LAdministrateurEnregistrePuisRedemarre) {
  ASSERT_TRUE(demarrerServeur());
  ecrire("script", "# une session d'administration\nlogin admin secret\nenregistrer\nreboot\n");
  ClientProcessus admin;
  ASSERT_TRUE(demarrerClient(admin, {"--script", repertoire() + "/script"}));
  EXPECT_EQ(admin.attendreFin(30s), 0);
  EXPECT_EQ(admin.sortie(),
            "Vous êtes identifié en tant que admin.\n"
            "L'enregistrement des données c'est bien déroulé.\n"
            "Le serveur s'est arrêté ; il redémarre dans environ 65 secondes.\n");
  EXPECT_TRUE(
      serveur_.attendreSortie("L'enregistrement des données c'est bien déroulé... Redémarrage"));
}

// chercher from the current category: the lines found, then the single reply of no match.
// The store is saved and the server started again on it, so the index holds the article
// whichever way it got it.
TEST_F(WikiclientTest, ChercherDepuisLaCategorieCourante) {
  ASSERT_TRUE(demarrerServeur());
  ecrire("notes.txt", "La grande\nÉcole de Paris.\n");
  ecrire("avant", "register alice pwa\nmkCat cours\ncd cours\nmkArt notes " + repertoire() +
                      "/notes.txt\nlogin admin secret\nenregistrer\n");
  ClientProcessus avant;
  ASSERT_TRUE(demarrerClient(avant, {"--script", repertoire() + "/avant"}));
  ASSERT_EQ(avant.attendreFin(30s), 0) << avant.sortie();
  serveur_.tuer();
  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();

  ecrire("apres", "login alice pwa\ncd cours\nchercher ECOLE \"de paris\"\nchercher zzz  *\n");
  ClientProcessus alice;
  ASSERT_TRUE(demarrerClient(alice, {"--script", repertoire() + "/apres"}));
  EXPECT_EQ(alice.attendreFin(30s), 0);
  EXPECT_EQ(alice.sortie(),
            "Vous êtes identifié en tant que alice.\n"
            "root/cours/notes | La grande «École» «de» «Paris». \n"
            "Aucun article ne contient zzz  * dans root/cours et ses sous-catégories.\n");
}

// Fields grown around the longest request the server reads at once: the server's history
// of alice holds each request the client accepted, whole and alone (a request of exactly
// 1024 bytes among them), and nothing of those it refused.
TEST_F(WikiclientTest, ChaqueCommandeEnvoieUneSeuleRequeteAutourDeLaLimite) {
  ASSERT_TRUE(demarrerServeur());
  const struct {
    const char* commande;  // the script's words before the grown one
    const char* requete;   // what the server reads before it
    std::size_t plusLong;  // the longest grown word that fits one read
    const char* refus;
  } cas[] = {
      {"find ", "08#find#root#", 1011, "Le nom est trop long."},
      {"ls ", "04#ls#root/", 1013, "Le nom est trop long."},
      {"send bob ", "22#send#bob#", 1012, "Le message est trop long : 1012 caractères au plus."},
      {"chercher ", "40#chercher#root#", 1007,
       "La recherche est trop longue : 1007 caractères au plus."},
  };
  std::string script = "register alice motdepasse\n";
  std::string historique = "----------------------JOUR.MOIS.ANNEE---------------------\n";
  std::string refus;
  for (const auto& c : cas) {
    for (std::size_t n = c.plusLong - 2; n <= c.plusLong + 2; ++n) {
      const std::string mot(n, 'a');
      script += c.commande + mot + "\n";
      if (n <= c.plusLong) {
        historique += c.requete + mot + "\n";
      } else {
        refus += std::string(c.refus) + "\n";
      }
    }
  }
  script += "quit\n";
  historique += "86#quit\n";
  ecrire("balayage", script);
  ClientProcessus alice;
  ASSERT_TRUE(demarrerClient(alice, {"--script", repertoire() + "/balayage"}));
  EXPECT_EQ(alice.attendreFin(30s), 0) << alice.sortie();
  // The refusals, in order, among the server's replies.
  std::string vus;
  for (std::size_t debut = 0, fin; (fin = alice.sortie().find('\n', debut)) != std::string::npos;
       debut = fin + 1) {
    const std::string ligne = alice.sortie().substr(debut, fin - debut);
    if (ligne.find("trop long") != std::string::npos) vus += ligne + "\n";
  }
  EXPECT_EQ(vus, refus);
  for (int i = 0; i < 100 && serveur_.lireFichier("Utilisateur/alice") == "<absent>"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(serveur_.lireFichier("Utilisateur/alice"), historique);
}

TEST_F(WikiclientTest, StatutDEchecQuandLaConnexionManqueOuTombe) {
  ClientProcessus sansServeur;
  ASSERT_TRUE(demarrerClient(sansServeur));
  EXPECT_EQ(sansServeur.attendreFin(), 1);
  EXPECT_EQ(sansServeur.sortie(),
            "Impossible de se connecter à 127.0.0.1:12241 (Connection refused).\n");

  ASSERT_TRUE(demarrerServeur());
  ClientProcessus client;
  ASSERT_TRUE(demarrerClient(client));
  client.ecrire("login admin secret\n");
  ASSERT_TRUE(client.attendreSortie("identifié en tant que admin."));
  serveur_.tuer();
  EXPECT_TRUE(client.attendreSortie("Le serveur a fermé la connexion.\n"));
  client.fermerEntree();
  EXPECT_EQ(client.attendreFin(), 1);
}

// A server that ends and comes back: the next command while it is away says so, the
// first one after it is back connects again and identifies again with the password typed
// at the start, then runs.
TEST_F(WikiclientTest, IdentifieDeNouveauQuandLeServeurRevient) {
  ASSERT_TRUE(demarrerServeur());
  ClientProcessus client;
  ASSERT_TRUE(demarrerClient(client));
  client.ecrire("login admin secret\nmkCat cours\n");
  ASSERT_TRUE(client.attendreSortie("Catégorie créée.\n")) << client.sortie();
  serveur_.tuer();
  ASSERT_TRUE(client.attendreSortie("Le serveur a fermé la connexion.\n")) << client.sortie();
  client.ecrire("ls\n");
  ASSERT_TRUE(client.attendreSortie("Pas connecté au serveur.\n")) << client.sortie();
  EXPECT_NE(client.sortie().find("La connexion n'a pas pu être rétablie : Impossible de se "
                                 "connecter à 127.0.0.1:12241 (Connection refused)."),
            std::string::npos)
      << client.sortie();
  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
  client.ecrire("ls\n");
  ASSERT_TRUE(client.attendreSortie("[+ | cours]")) << client.sortie();
  const std::string sortie = client.sortie();
  EXPECT_NE(sortie.find("Connexion rétablie ; vous êtes de nouveau identifié en tant que admin.\n"
                        "root : "),
            std::string::npos)
      << sortie;
  // The commands that failed meanwhile still give the status of a failure.
  client.fermerEntree();
  EXPECT_EQ(client.attendreFin(), 1) << client.sortie();
}

// The announce at start and the one of each rights listing: one address, printed once.
TEST_F(WikiclientTest, DecouverteEntendLAnnonceDuServeur) {
  ClientProcessus ecoute;
  ASSERT_TRUE(demarrerClient(ecoute, {"--discover", "6"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(demarrerServeur());
  ClientProcessus client;
  ASSERT_TRUE(demarrerClient(client));
  client.ecrire("login admin secret\nlsDroit\nquit\n");
  EXPECT_EQ(client.attendreFin(), 0);
  EXPECT_EQ(ecoute.attendreFin(15s), 0);
  EXPECT_EQ(ecoute.sortie(), "127.0.0.1\n");
}

// A client started after the server's start announce asks who is there, and the server
// answers it alone: found at once, with nobody listing rights.
TEST_F(WikiclientTest, DecouverteDemandeQuiEstLaEtLeServeurRepond) {
  ASSERT_TRUE(demarrerServeur());
  ClientProcessus ecoute;
  ASSERT_TRUE(demarrerClient(ecoute, {"--discover", "2", "--diffusion", "127.255.255.255"}));
  EXPECT_EQ(ecoute.attendreFin(15s), 0);
  EXPECT_EQ(ecoute.sortie(), "127.0.0.1\n");

  ClientProcessus mauvaiseAdresse;
  ASSERT_TRUE(demarrerClient(mauvaiseAdresse, {"--discover", "--diffusion", "pas.une.adresse"}));
  EXPECT_EQ(mauvaiseAdresse.attendreFin(), 2);
  EXPECT_EQ(mauvaiseAdresse.sortie(), "L'option --diffusion attend une adresse IPv4.\n");
}

// Accented letters typed at the prompt reach the server whole, in the "C" locale too.
TEST_F(WikiclientTest, LesLettresAccentueesTapeesArriventEntieres) {
  ASSERT_TRUE(demarrerServeur());
  ClientProcessus terminal;
  std::vector<std::string> environnement = environnement_;
  environnement.push_back("LC_ALL=C");
  ASSERT_TRUE(terminal.demarrer({}, environnement, true));
  ASSERT_TRUE(terminal.attendreSortie("wiki> "));
  terminal.ecrire("register carol\r");
  ASSERT_TRUE(terminal.attendreSortie("Mot de passe : "));
  terminal.ecrire("s3cr3tXYZ\r");
  ASSERT_TRUE(terminal.attendreSortie("carol@root> "));
  terminal.ecrire("mkCat Réponse\r");
  ASSERT_TRUE(terminal.attendreSortie("Catégorie créée."));
  terminal.ecrire("quit\r");
  EXPECT_EQ(terminal.attendreFin(), 0);

  ClientProcessus lecteur;
  ASSERT_TRUE(demarrerClient(lecteur));
  lecteur.ecrire("login carol s3cr3tXYZ\nls\nquit\n");
  EXPECT_EQ(lecteur.attendreFin(), 0);
  EXPECT_NE(lecteur.sortie().find("Réponse"), std::string::npos) << lecteur.sortie();
}

// Through a pseudo-terminal: the prompt, a password typed without echo, a command and
// its reply, the prompt that names the user, completion, a message shown while a line is
// being typed, the history kept at the end.
TEST_F(WikiclientTest, UsageInteractifSurUnTerminal) {
  ASSERT_TRUE(demarrerServeur());
  ClientProcessus terminal;
  ASSERT_TRUE(terminal.demarrer({}, environnement_, true));
  ASSERT_TRUE(terminal.attendreSortie("wiki> "));
  terminal.ecrire("register carol\r");
  ASSERT_TRUE(terminal.attendreSortie("Mot de passe : "));
  terminal.ecrire("s3cr3tXYZ\r");
  ASSERT_TRUE(terminal.attendreSortie("Compte créé ; vous êtes identifié en tant que carol."));
  ASSERT_TRUE(terminal.attendreSortie("carol@root> "));
  terminal.ecrire("mkCat td\r");
  ASSERT_TRUE(terminal.attendreSortie("Catégorie créée."));
  // Tab completes the name of the category from the server's listing.
  terminal.ecrire("cd t\t\r");
  ASSERT_TRUE(terminal.attendreSortie("carol@root/td> "));

  // A message arriving while a line is half typed: shown above it, the line kept.
  terminal.ecrire("mkC");
  ASSERT_TRUE(terminal.attendreSortie("mkC"));
  ClientProcessus dave;
  ASSERT_TRUE(demarrerClient(dave));
  dave.ecrire("register dave pwd\nsend carol coucou\nquit\n");
  EXPECT_EQ(dave.attendreFin(), 0);
  ASSERT_TRUE(terminal.attendreSortie("[message] [dave|conversation] dave : coucou"));
  ASSERT_TRUE(terminal.attendreSortie("carol@root/td> mkC"));
  terminal.ecrire("at exos\r");
  ASSERT_TRUE(terminal.attendreSortie("Catégorie créée.", 10s, 2));
  terminal.ecrire("lss\r");
  ASSERT_TRUE(terminal.attendreSortie("Commande inconnue : lss. La plus proche est ls."));
  terminal.ecrire("quit\r");
  EXPECT_EQ(terminal.attendreFin(), 0);
  EXPECT_EQ(terminal.sortie().find("s3cr3tXYZ"), std::string::npos) << terminal.sortie();
  const std::string historique = lire(".wikiclient_history");
  EXPECT_NE(historique.find("mkCat"), std::string::npos) << historique;
}

}  // namespace

namespace {

// Attach, list, download byte for byte, replace and remove a file from a script; the
// upload reads bytes of every value, zero bytes included.
TEST_F(WikiclientTest, FichiersJointsDepuisUnScript) {
  ASSERT_TRUE(demarrerServeur());
  std::string photo = "\x89PNG\r\n\x1a\n";
  for (int i = 0; i < 70000; ++i) photo += static_cast<char>(i * 31 % 256);
  ecrire("photo.png", photo);
  ecrire("remplacement.txt", "plus une image\n");
  ClientProcessus alice;
  ASSERT_TRUE(demarrerClient(alice));
  alice.ecrire(
      "register alice motdepasse\n"
      "mkCat cours\n"
      "cd cours\n"
      "fichiers\n"
      "joindre " +
      repertoire() +
      "/photo.png\n"
      "joindre " +
      repertoire() +
      "/photo.png tableau.png\n"
      "telecharger photo.png " +
      repertoire() +
      "/copie.png\n"
      "joindre " +
      repertoire() +
      "/remplacement.txt tableau.png\n"
      "telecharger tableau.png " +
      repertoire() +
      "/tableau.txt\n"
      "rmFichier photo.png\n"
      "telecharger photo.png " +
      repertoire() +
      "/absent.png\n"
      "joindre " +
      repertoire() +
      "/absent.bin\n"
      "joindre " +
      repertoire() +
      "/photo.png sansextension\n"
      "quit\n");
  EXPECT_EQ(alice.attendreFin(30s), 0);
  const std::string sortie = alice.sortie();
  const std::string attendu =
      "Compte créé ; vous êtes identifié en tant que alice.\n"
      "Catégorie créée.\n"
      "Aucun fichier.\n"
      "Fichier photo.png joint.\n"
      "Fichier tableau.png joint.\n"
      "photo.png : 70008 octets écrits dans " +
      repertoire() +
      "/copie.png.\n"
      "Fichier tableau.png joint.\n"
      "tableau.png : 15 octets écrits dans " +
      repertoire() +
      "/tableau.txt.\n"
      "Fichier photo.png supprimé.\n"
      "Fichier introuvable.\n"
      "Impossible de lire le fichier " +
      repertoire() +
      "/absent.bin.\n"
      "Nom invalide.\n";
  EXPECT_EQ(sortie, attendu);
  EXPECT_EQ(lire("copie.png"), photo);
  EXPECT_EQ(lire("tableau.txt"), "plus une image\n");
}

}  // namespace

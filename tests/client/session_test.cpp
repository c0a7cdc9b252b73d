// The session against a scripted server on the loopback: the exchanges of the article
// commands, messages glued to replies, and the client's own errors.
#include "client/session.h"

#include <gtest/gtest.h>

#include "client/commandesclient.h"
#include "protocol/protocole.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurscenario.h"

namespace {

using namespace std::chrono_literals;

// Records everything the session shows, one entry per item.
class AffichageEnregistre : public Affichage {
 public:
  // The first letter tells which call made the entry: R for reponse, A for arrivee, P for phrase,
  // M for motDePasse. One list can then check kind, text and order together.
  void reponse(std::string_view t) override { lignes.push_back("R:" + std::string(t)); }
  void arrivee(const Message& m) override { lignes.push_back("A:" + m.texte); }
  void phrase(std::string_view t) override { lignes.push_back("P:" + std::string(t)); }
  // The passwords typed at each prompt, in order; none left: the input ended.
  bool motDePasse(std::string_view invite, std::string* motDePasse) override {
    lignes.push_back("M:" + std::string(invite));
    if (saisies.empty()) return false;
    *motDePasse = saisies.front();
    // Each answer is used once, so a test must supply as many as the prompts it expects.
    saisies.erase(saisies.begin());
    return true;
  }
  std::vector<std::string> lignes;
  std::vector<std::string> saisies;
};

// Keeps the text it was given in vu and returns it with a suffix, so a test can check both what
// reached the editor and what came back from it.
class EditeurAjout : public Editeur {
 public:
  bool editer(const std::string& initial, std::string* resultat) override {
    vu = initial;
    *resultat = initial + " (revu)";
    return true;
  }
  std::string vu;
};

using wikitest::ServeurScenario;

class SessionTest : public wikitest::RepertoireTest {
 protected:
  void connecter(int port) {
    std::string erreur;
    ASSERT_TRUE(connexion_.ouvrir("127.0.0.1", port, &erreur)) << erreur;
  }
  Connexion connexion_;
  AffichageEnregistre affichage_;
  EditeurAjout editeur_;
  // Declared last because members are built in order and the session is constructed from the three
  // above. The fourth argument is false in the test that prompts for passwords on a terminal.
  Session session_{connexion_, affichage_, editeur_, true, 2000ms};
};

TEST_F(SessionTest, IdentificationAvecLeMailColleALaReponse) {
  std::string requete;
  {
    ServeurScenario serveur([&](int fd) {
      requete = ServeurScenario::lire(fd);
      // One send carries two things: the login reply "troot", whose root ends up in the prompt,
      // and a mail notice starting at "98#". The session has to cut between them.
      ServeurScenario::envoyer(fd, "troot98#[bob|mail] bob : coucou");
      // This read waits for the quit. Without it the script would end and close the connection
      // while the session still uses it.
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    session_.executer("login alice abc");
    EXPECT_EQ(session_.invite(), "alice@root> ");
    session_.montrerArrivees();
    EXPECT_EQ(affichage_.lignes,
              (std::vector<std::string>{"P:Vous êtes identifié en tant que alice.",
                                        "A:98#[bob|mail] bob : coucou"}));
    session_.executer("quit");
  }
  // The password abc leaves the client only as its SHA-1. The comparison waits until the block has
  // ended and the server object that filled requete is gone.
  EXPECT_EQ(requete, "00#alice#a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The length and the text may reach the server in one read: the padded length keeps
// the text out of the server's read of the length.
TEST_F(SessionTest, MkArtDepuisUnFichierMemeSiLeServeurLitTard) {
  std::string texte(2600, 'a');
  // The text is 2603 bytes long, and its distinct ending shows in the final comparison if the tail
  // gets lost.
  texte += "fin";
  ecrire("article.txt", texte);
  std::string requete, recu;
  {
    ServeurScenario serveur([&](int fd) {
      requete = ServeurScenario::lire(fd);
      ServeurScenario::envoyer(fd, "#t");
      // The pause gives the client time to send both the length and the text before the server's
      // first read, which is the case where they could run together.
      std::this_thread::sleep_for(300ms);
      recu = ServeurScenario::televersement(fd);
      ServeurScenario::envoyer(fd, "notes bien enregistré.");
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    session_.executer("mkArt notes article.txt");
    EXPECT_EQ(affichage_.lignes.back(), "R:notes bien enregistré.");
    session_.executer("quit");
  }
  EXPECT_EQ(requete, "11#mkArt#root#notes");
  EXPECT_EQ(recu, texte);
}

// "#t" and the length glued in one read; the text goes through the editor and back.
TEST_F(SessionTest, MdArtModifieLeTexteDansLEditeur) {
  std::string requete, accuse, recu;
  {
    ServeurScenario serveur([&](int fd) {
      requete = ServeurScenario::lire(fd);
      // "#t" announces that the server takes the command, and 5 is the length of "hello", which it
      // sends only after the acknowledgement.
      ServeurScenario::envoyer(fd, "#t5");
      accuse = ServeurScenario::lire(fd);
      ServeurScenario::envoyer(fd, "hello");
      recu = ServeurScenario::televersement(fd);
      ServeurScenario::envoyer(fd, "notes bien modifié.");
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    session_.executer("mdArt notes -a");
    EXPECT_EQ(editeur_.vu, "hello");
    EXPECT_EQ(affichage_.lignes.back(), "R:notes bien modifié.");
    session_.executer("quit");
  }
  // This request has a space after its number where mkArt has #, and it carries the article's name
  // twice before the option.
  EXPECT_EQ(requete, "12 mdArt#root#notes#notes#-a");
  // The content of the acknowledgement is left free: the server only needs something to read
  // between the length and the text.
  EXPECT_FALSE(accuse.empty());
  EXPECT_EQ(recu, "hello (revu)");
}

// The text is read by its length even when it holds "99#"; what follows it in the same
// read is a notice.
TEST_F(SessionTest, CatLitLeTexteParSaLongueur) {
  {
    ServeurScenario serveur([&](int fd) {
      ServeurScenario::lire(fd);
      ServeurScenario::envoyer(fd, "7");
      ServeurScenario::lire(fd);
      // The announced 7 bytes are exactly "a 99# b". The next byte starts the real notice, so a
      // client searching for "99#" would cut the article after "a ".
      ServeurScenario::envoyer(fd, "a 99# b99#Votre groupe a changé de nom pour g.");
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    session_.executer("cat cours/notes");
    session_.montrerArrivees();
    EXPECT_EQ(affichage_.lignes,
              (std::vector<std::string>{"R:a 99# b", "A:99#Votre groupe a changé de nom pour g."}));
    session_.executer("quit");
  }
}

TEST_F(SessionTest, LesCommandesDeLHistoriqueLisentCommeCatOuRecoiventUnRefus) {
  std::vector<std::string> requetes;
  {
    ServeurScenario serveur([&](int fd) {
      // historique, catRevision, diff, modifications: a length, the acknowledgement, the
      // text; then a refusal and restaurer's single reply.
      for (const char* texte : {"2 | x\n1 | y\n", "v1", "@@ -1,1 +1,1 @@\n-a\n+b\n", "m\n"}) {
        // Four rounds of the same exchange. For the first text the server announces 12, reads the
        // acknowledgement, then sends the 12 bytes.
        requetes.push_back(ServeurScenario::lire(fd));
        ServeurScenario::envoyer(fd, std::to_string(std::string(texte).size()));
        ServeurScenario::lire(fd);
        ServeurScenario::envoyer(fd, texte);
      }
      requetes.push_back(ServeurScenario::lire(fd));
      // The refusal arrives where a length was expected. The client must show it and acknowledge
      // nothing, or the next read would record that acknowledgement in place of the restaurer
      // request.
      ServeurScenario::envoyer(fd, "Révision introuvable.");
      requetes.push_back(ServeurScenario::lire(fd));
      ServeurScenario::envoyer(fd, "notes restauré à la révision 1.");
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    session_.executer("historique cours/notes");
    session_.executer("catRevision cours/notes 1");
    session_.executer("diff notes 1 2");
    session_.executer("modifications");
    session_.executer("catRevision notes 9");
    session_.executer("restaurer notes 1");
    session_.executer("quit");
  }
  // A path is split into category and name, cours/notes becoming root/cours and notes, while a
  // bare name is taken in root. With no argument, modifications still sends an empty last field.
  EXPECT_EQ(requetes, (std::vector<std::string>{
                          "35#historique#root/cours#notes", "36#catRevision#root/cours#notes#1",
                          "37#diff#root#notes#1#2", "39#modifications#",
                          "36#catRevision#root#notes#9", "38#restaurer#root#notes#1"}));
  EXPECT_EQ(
      affichage_.lignes,
      (std::vector<std::string>{"R:2 | x\n1 | y\n", "R:v1", "R:@@ -1,1 +1,1 @@\n-a\n+b\n", "R:m\n",
                                "R:Révision introuvable.", "R:notes restauré à la révision 1."}));
}

TEST_F(SessionTest, CorbeilleRetablirDeplacerEtMotDePasse) {
  std::vector<std::string> requetes;
  {
    ServeurScenario serveur([&](int fd) {
      // Only the listing goes by length and acknowledgement. The three commands after it each get
      // a single reply.
      const std::string liste = "2027-01-03 02:00:00 | alice | article | root/cours/notes\n";
      requetes.push_back(ServeurScenario::lire(fd));
      ServeurScenario::envoyer(fd, std::to_string(liste.size()));
      ServeurScenario::lire(fd);
      ServeurScenario::envoyer(fd, liste);
      for (const char* reponse :
           {"notes rétabli.", "notes déplacé dans root/archives.", "Mot de passe changé."}) {
        requetes.push_back(ServeurScenario::lire(fd));
        ServeurScenario::envoyer(fd, reponse);
      }
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    session_.executer("corbeille");
    session_.executer("retablir cours/notes");
    session_.executer("deplacer cours/notes archives");
    session_.executer("motDePasse ancien nouveau");
    session_.executer("quit");
  }
  // The destination archives is completed to root/archives from the current category, just like
  // the source path. Both passwords travel as digests.
  EXPECT_EQ(requetes,
            (std::vector<std::string>{"48#corbeille#root", "49#retablir#root/cours#notes",
                                      "51#deplacer#root/cours#notes#root/archives",
                                      "50#motDePasse#" + protocole::texteDigest("ancien") + "#" +
                                          protocole::texteDigest("nouveau")}));
  EXPECT_EQ(affichage_.lignes.back(), "R:Mot de passe changé.");
}

TEST_F(SessionTest, MotDePasseSurUnTerminalDemandeLeNouveauDeuxFois) {
  // A second session on the fixture's connection, with false as its fourth argument. Here
  // motDePasse typed without arguments asks for the passwords through the display.
  Session terminal{connexion_, affichage_, editeur_, false, 2000ms};
  std::vector<std::string> requetes;
  {
    ServeurScenario serveur([&](int fd) {
      // The script reads a single request before the quit. Had the first, mistyped attempt sent
      // anything, it would be recorded here in place of the good one.
      requetes.push_back(ServeurScenario::lire(fd));
      ServeurScenario::envoyer(fd, "Mot de passe changé.");
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    // Two different new ones: nothing is sent.
    affichage_.saisies = {"ancien", "nouveau", "nouvaeu"};
    terminal.executer("motDePasse");
    // The first attempt has used up its three answers, so the list is filled again for the second.
    affichage_.saisies = {"ancien", "nouveau", "nouveau"};
    terminal.executer("motDePasse");
    terminal.executer("quit");
  }
  EXPECT_EQ(requetes,
            (std::vector<std::string>{"50#motDePasse#" + protocole::texteDigest("ancien") + "#" +
                                      protocole::texteDigest("nouveau")}));
  // Each attempt asks all three questions, and the two new passwords are compared only after the
  // last one.
  EXPECT_EQ(affichage_.lignes,
            (std::vector<std::string>{
                "M:Ancien mot de passe : ", "M:Nouveau mot de passe : ",
                "M:Nouveau mot de passe, encore : ",
                "P:Les deux saisies du nouveau mot de passe diffèrent : rien n'est changé.",
                "M:Ancien mot de passe : ", "M:Nouveau mot de passe : ",
                "M:Nouveau mot de passe, encore : ", "R:Mot de passe changé."}));
}

TEST_F(SessionTest, ChercherEnvoieLesMotsTelsQuelsEtLitLesLignesParLeurLongueur) {
  std::vector<std::string> requetes;
  // The line has 27 characters but 29 bytes in UTF-8, where « and » take two each. A length
  // counted in characters would leave two bytes behind to be mistaken for something else.
  const std::string lignes = "root/a | La «grande» salle\n";
  {
    ServeurScenario serveur([&](int fd) {
      requetes.push_back(ServeurScenario::lire(fd));
      ServeurScenario::envoyer(fd, std::to_string(lignes.size()));
      requetes.push_back(ServeurScenario::lire(fd));
      ServeurScenario::envoyer(fd, lignes);
      requetes.push_back(ServeurScenario::lire(fd));
      ServeurScenario::envoyer(fd,
                               "Aucun article ne contient zz dans root et ses sous-catégories.");
      ServeurScenario::lire(fd);
    });
    connecter(serveur.port());
    // Spaces around the words are dropped, but the quotes, the star and the accent must reach the
    // server unchanged.
    session_.executer("chercher  école \"grande salle\" mat*  ");
    session_.executer("chercher zz");
    session_.executer("quit");
  }
  // The middle entry is the acknowledgement of the length, whose content is not checked. The
  // refusal of the second search gets none, hence three entries and not four.
  ASSERT_EQ(requetes.size(), 3u);
  EXPECT_EQ(requetes[0], "40#chercher#root#école \"grande salle\" mat*");
  EXPECT_EQ(requetes[2], "40#chercher#root#zz");
  EXPECT_EQ(
      affichage_.lignes,
      (std::vector<std::string>{
          "R:" + lignes, "R:Aucun article ne contient zz dans root et ses sous-catégories."}));
}

TEST_F(SessionTest, ErreursDuClientSansRienEnvoyer) {
  std::string recu;
  {
    // The server reads once. Since that read must yield the quit, it shows that none of the faulty
    // commands sent a request before it.
    ServeurScenario serveur([&](int fd) { recu = ServeurScenario::lire(fd); });
    connecter(serveur.port());
    const struct {
      const char* ligne;
      const char* phrase;
    } cas[] = {
        {"lss", "P:Commande inconnue : lss. La plus proche est ls."},
        {"mkCat", "P:Nombre d'arguments incorrect. Usage : mkCat NOM"},
        {"login alice", "P:Nombre d'arguments incorrect. Usage : login NOM MOT_DE_PASSE"},
        {"send bob a#b", "P:Message refusé : il contient « # », où le serveur couperait le texte."},
        {"mkCat a#b",
         "P:Argument refusé : « # » sépare les champs des requêtes et ne peut pas figurer dans un "
         "nom."},
        {"mdCatD td 10101",
         "P:Droits invalides : il faut neuf caractères 0 ou 1, dans l'ordre deu "
         "dlu dsu deg dlg dsg deo dlo dso."},
        {"mkArt notes absent.txt", "P:Impossible de lire le fichier absent.txt."},
    };
    // The cases share one session, so each also shows that the session keeps working after the
    // previous error.
    for (const auto& c : cas) {
      session_.executer(c.ligne);
      EXPECT_EQ(affichage_.lignes.back(), c.phrase) << c.ligne;
    }
    session_.executer("quit");
  }
  EXPECT_EQ(recu, "86#quit");
  // Mistakes in a command do not put the session in failure, whereas a lost connection that cannot
  // be restored does, as the next test checks.
  EXPECT_FALSE(session_.enEchec());
}

TEST_F(SessionTest, ServeurPartiPuisPasConnecte) {
  {
    // The script reads the request and ends without replying, so the client meets a closed
    // connection while it waits for the answer.
    ServeurScenario serveur([&](int fd) { ServeurScenario::lire(fd); });
    connecter(serveur.port());
    session_.executer("who");
    EXPECT_EQ(affichage_.lignes.back(), "P:Le serveur a fermé la connexion.");
  }
  // The server gone for good: the next command tries to connect again, and says it failed.
  session_.executer("who");
  // Stops the test before the index below, since size() - 2 would wrap around on a shorter list.
  ASSERT_GE(affichage_.lignes.size(), 2u);
  // rfind limited to position 0 checks only the beginning of the sentence, because the reason that
  // follows it depends on the system.
  EXPECT_EQ(affichage_.lignes[affichage_.lignes.size() - 2].rfind(
                "P:La connexion n'a pas pu être rétablie : ", 0),
            0u)
      << affichage_.lignes[affichage_.lignes.size() - 2];
  EXPECT_EQ(affichage_.lignes.back(), "P:Pas connecté au serveur.");
  EXPECT_TRUE(session_.enEchec());
}

TEST_F(SessionTest, ChaqueCommandeDeLaTableEstServie) {
  // Ties the command table to the session: a word listed in commandesClient() that the session
  // does not know fails here, named in the message. No connection is needed.
  for (const auto& c : commandesClient()) EXPECT_TRUE(session_.connait(c.mot)) << c.mot;
}

}  // namespace

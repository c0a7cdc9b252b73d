// The document commands through the real binary: the rights check, browsing, categories,
// articles, the text exchanges and article moderation, with what they leave on disk.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/echanges.h"
#include "protocol/protocole.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::administrateur;
using wikitest::ClientTest;
using wikitest::creerArticle;
using wikitest::editer;
using wikitest::inscrit;
using wikitest::lire;
using wikitest::recevoirAuMoins;
using wikitest::ServeurProcessus;

// Answers a missing containing path for find, findR, mkCat, mkArt, mdCat and rmCat. For mdCat and
// rmCat it also answers a missing target: "07#mdCat#root#zz#n" and "07#mdCat#root/zz#c#n" get the
// same text. The commands ls and lsd have their own wording, which quotes the path.
constexpr const char* kIntrouvable = "La catégorie dans laquelle vous êtes n'existe pas.";
// Expected for a name with a "/", for the reserved name "root", for 256 bytes or more and, on
// renames, for a leading dot.
constexpr const char* kNomInvalide = "Nom invalide.";
// Expected for an empty name, for spaces or a no-break space at either end, and for tabs, line
// breaks, zero-width and direction characters. The tables below keep it apart from kNomInvalide,
// so moving a character from one check to the other changes a reply.
constexpr const char* kNomInvisible =
    "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible.";
// Only the creations, mkCat and mkArt, answer a leading dot with this text; the renames mdCat and
// mdArt answer it with kNomInvalide.
constexpr const char* kPoint =
    "Vous n'avez pas le droit de créer une catégorie avec comme première lettre un \".\".";
// Also expected when the name belongs to an article, since categories and articles of one parent
// share their names: "05#mkCat#root#art" gets it while art is an article.
constexpr const char* kCategorieExiste = "Cette catégorie existe déjà.";
// The counterpart for articles, likewise expected when the name is already taken by a category.
constexpr const char* kArticleExiste =
    "Cet article existe déjà veuillez changer de nom ou le modifier.";
// Its columns give the order of the nine flags used all through these tests: write, read, delete
// for the owner, then the same three for the group, then for the others.
constexpr const char* kEntete =
    "     [a=article, +=catégorie | proprio | nom | deu | dlu | dsu | deg | dlg | dsg | deo | "
    "dlo | dso]\n";
// The administrator's reply to "30#enregistrer". Tests send that request before looking for
// article files, so that a file found absent later was really removed and had not simply never
// been written.
constexpr const char* kSauvegarde = "L'enregistrement des données c'est bien déroulé.";
// Every flag cleared but the owner's three.
constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";

// mdCatD / mdArtD with nine flags "f#f#...".
std::string droits(ClientTest& c, bool categorie, const std::string& chemin, const std::string& nom,
                   const std::string& drapeaux) {
  // The flags are appended as they stand, without counting or checking them, so a test can also
  // pass empty, unknown or surplus fields, such as "1#0#t#1##1#x#1#0#ignoré".
  return c.requete(std::string(categorie ? "06#mdCatD#" : "14#mdArtD#") + chemin + "#" + nom + "#" +
                   drapeaux);
}

// One line of a rights listing; `drapeaux` as "1 | 0 | ...".
std::string ligneDroits(const std::string& marque, const std::string& proprio,
                        const std::string& nom,
                        const std::string& drapeaux = "1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1") {
  // The spacing and the line break belong to the expected reply. The all-ones default is what a
  // new node shows when the server has no droits_defaut, so callers pass flags only for nodes
  // whose rights differ.
  return "     [" + marque + " | " + proprio + " | " + nom + " | " + drapeaux + "]\n";
}

// GoogleTest builds a new fixture object for each test, so each test has its own server and shares
// no accounts, nodes or files with the others. Clients are locals of the test body and are
// therefore gone before the server member is destroyed.
class Documents : public testing::Test {
 protected:
  // Derived fixtures pass configuration lines here, each ended by a line break. They must be given
  // at construction because SetUp starts the server before the test body runs.
  explicit Documents(const std::string& parametres = "") : serveur_(parametres) {}

  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on against a
  // server that did not start; the server's output is added to the failure message.
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  // Protected so that test bodies, which are classes derived from the fixture, can read files on
  // disk, kill the process or search its output.
  ServeurProcessus serveur_;
};

// --- Rights ------------------------------------------------------------------------

TEST_F(Documents, RightsFollowTheOwnerGroupOthersThenAdministratorRules) {
  // dave and erin stand directly in the root group "utilisateurs"; carol is a member of
  // the group g, a sub-group of it.
  auto dave = inscrit("dave");
  auto erin = inscrit("erin");
  auto carol = inscrit("carol");
  auto gina = inscrit("gina");
  auto admin = administrateur();
  ASSERT_EQ(gina->requete("15#mkGrp#g"), "Groupe g bien créé.");
  ASSERT_EQ(carol->requete("19#rjGrp#g"),
            "Vous êtes en attente de validation pour entrer dans le groupe g.");
  // Notices are awaited here, so that none arrives merged with a later reply.
  gina->attendreNotice();
  // Until gina accepts, carol's request is only pending; without this step carol would not be a
  // member of g and the "others" column would not be tested.
  ASSERT_EQ(gina->requete("21#accepter#carol"),
            "Le membre carol a bien été ajouté dans votre groupe.");
  ASSERT_EQ(carol->attendreNotice(), "99#Vous venez d'être accepter dans le groupe g.");
  // The order must match the characters of Cas::permis, because the same index u picks the client
  // here and its expected outcome there.
  ClientTest* clients[] = {dave.get(), erin.get(), carol.get(), admin.get()};

  // One row describes a single operation, and the loops replay it for write, read and delete,
  // which shows that the three follow the same rule.
  struct Cas {
    const char* drapeaux;  // one operation's three flags: owner, group, others
    const char* permis;    // dave erin carol admin
  };
  // One matching flag is enough. With "010", dave passes as a member of the group although his
  // owner flag is 0, erin passes too, and carol, being in a sub-group, is refused: "1101". With
  // "001" everybody passes, dave and erin included. With "000" only the administrator does.
  const Cas cas[] = {
      {"000", "0001"}, {"100", "1001"}, {"010", "1101"}, {"001", "1111"}, {"011", "1111"},
  };
  // Numbers the categories across the loops: 5 rows, 3 operations and 4 users make k0 to k59, so
  // no trial meets a name left by an earlier one.
  int n = 0;
  for (const auto& c : cas) {
    for (int operation = 0; operation < 3; ++operation) {  // write, read, delete
      std::string drapeaux;
      for (int qui = 0; qui < 3; ++qui) {
        for (int op = 0; op < 3; ++op) {
          // Puts the row's flag at the tested operation and 0 elsewhere. For "010" and operation 1
          // (read) the nine flags become 0#0#0, 0#1#0, 0#0#0: the group may read and nothing else
          // is allowed.
          drapeaux += std::string(op == operation ? std::string(1, c.drapeaux[qui]) : "0") + "#";
        }
      }
      // Drops the last separator, so that exactly nine flags follow the name.
      drapeaux.pop_back();
      // Each user gets a new category, because a permitted write leaves a child in it and a
      // permitted delete removes it, which would change the result for the next user.
      for (int u = 0; u < 4; ++u) {
        const std::string k = "k" + std::to_string(n++);
        ASSERT_EQ(dave->requete("05#mkCat#root#" + k), "Catégorie créée.");
        // Must come from dave: mdCatD is accepted from the owner alone, even where the
        // administrator passes the other checks.
        ASSERT_EQ(droits(*dave, true, "root", k, drapeaux), "Catégorie modifiée.");
        const bool permis = c.permis[u] == '1';
        std::string obtenu;
        if (operation == 0) {
          // The write right is the one of the category that receives the child, so the request
          // creates n inside k.
          obtenu = clients[u]->requete("05#mkCat#root/" + k + "#n");
          EXPECT_EQ(obtenu, permis ? "Catégorie créée."
                                   : "Vous n'avez pas le droit de créer une catégorie dans la "
                                     "catégorie : " +
                                         k);
        } else if (operation == 1) {
          obtenu = clients[u]->requete("04#ls#root/" + k);
          EXPECT_EQ(obtenu, permis ? k + " : vide"
                                   : "f#Vous n'avez pas le droit d'entrer dans cette catégorie.");
        } else {
          // The delete right is read on k itself, not on root, so the request names k as the
          // target.
          obtenu = clients[u]->requete("10#rmCat#root#" + k);
          EXPECT_EQ(obtenu, permis ? k + " est bien supprimé"
                                   : "Vous n'avez pas le droit de supprimer " + k + ".");
        }
        // An empty reply already fails the comparison above; this line adds the flags, the
        // operation and the user, which that failure does not show.
        EXPECT_FALSE(obtenu.empty()) << c.drapeaux << " op " << operation << " user " << u;
      }
    }
  }
}

// A plain TEST rather than the fixture, because the tree has to be on disk before the server
// starts and the fixture would already have started it in SetUp.
TEST(DocumentsSansProprietaire, ANodeWhoseOwnerIsUnknownIsRefusedToEveryoneEvenTheAdministrator) {
  ServeurProcessus serveur;
  ::mkdir(serveur.chemin("root").c_str(), 0760);
  ::mkdir(serveur.chemin("root/orph").c_str(), 0760);
  // Writes the files directly, since no command could make a node owned by an account that does
  // not exist.
  const auto ecrire = [&serveur](const std::string& fichier, const std::string& contenu) {
    FILE* f = std::fopen(serveur.chemin(fichier).c_str(), "w");
    std::fputs(contenu.c_str(), f);
    std::fclose(f);
  };
  // A category's rights live in a file inside it, named after it with a leading dot: the owner,
  // then nine flags, each followed by "#". An article's file begins with the same line and its
  // text follows.
  ecrire("root/orph/.orph", "fantome#1#1#1#1#1#1#1#1#1#\n");
  ecrire("root/texte", "fantome#1#1#1#1#1#1#1#1#1#\nbonjour\n");
  // Only now may the server start, so that it loads the tree written above.
  ASSERT_TRUE(serveur.demarrer());
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  ASSERT_TRUE(admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
  // All nine flags are 1 and the user is the administrator, who passes even with "000" in the
  // previous test. The refusals here and below therefore come from the unknown owner alone.
  EXPECT_EQ(admin.requete("04#ls#root/orph"),
            "f#Vous n'avez pas le droit d'entrer dans cette catégorie.");
  EXPECT_EQ(admin.requete("24#cat#root#texte"), "Vous n'avez pas le droit de lire cet article.");
  EXPECT_EQ(admin.requete("10#rmCat#root#orph"), "Vous n'avez pas le droit de supprimer orph.");
  EXPECT_EQ(admin.requete("06#mdCatD#root#orph#1#1#1#1#1#1#1#1#1"),
            "Il faut être le propriétaire de la catégorie pour modifier ses droits.");
  const std::string liste = admin.requete("23#lsd#root");
  // The node stays visible in its parent's listing, with "0" in the owner column in place of the
  // unknown name "fantome".
  EXPECT_NE(liste.find(ligneDroits("+", "0", "orph")), std::string::npos) << liste;
}

// Write without read (others 100): the editor is sent an empty text, never the article's,
// and what he uploads replaces it.
TEST_F(Documents, AWriterWhoMayNotReadEditsFromAnEmptyText) {
  // Write and read are separate rights, so an edit has to work for someone who may not see the
  // text, without giving it away in the step that sends the present text.
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");  // in a sub-group: "others" for alice's nodes
  ASSERT_EQ(carol->requete("15#mkGrp#g"), "Groupe g bien créé.");
  ASSERT_EQ(creerArticle(*alice, "root", "boite", "secret d'alice"), "boite bien enregistré.");
  // The owner keeps 1#1#1, while group and others get 1#0#0, write alone. Carol, who counts as
  // "others", may therefore upload but neither read nor delete.
  ASSERT_EQ(droits(*alice, false, "root", "boite", "1#1#1#1#0#0#1#0#0"), "Article modifiée.");
  EXPECT_EQ(lire(*carol, "root", "boite"), "refus: Vous n'avez pas le droit de lire cet article.");
  // The expected string is the text received, a bar, then the final reply. Nothing stands before
  // the bar, so carol was sent an empty text and not "secret d'alice".
  EXPECT_EQ(editer(*carol, "root", "boite", "", "dépôt de carol"), "|boite bien modifié.");
  EXPECT_EQ(lire(*alice, "root", "boite"), "dépôt de carol");
}

// An empty text leaves the client nothing to wait for between its acknowledgement and its
// upload: both may reach the server in one read, and the padded acknowledgement keeps the
// upload's length out of the read that takes it.
TEST_F(Documents, AnEmptyTextsUploadGluedToItsAcknowledgementIsSaved) {
  auto alice = inscrit("alice");
  ASSERT_EQ(creerArticle(*alice, "root", "vide", ""), "vide bien enregistré.");
  alice->envoyer("12#mdArt#root#vide#vide");
  // The announced length is 0, so after its acknowledgement the client has no text to receive and
  // can send its upload straight away.
  ASSERT_EQ(recevoirAuMoins(*alice, 3), "#t0");
  // One send carries the acknowledgement, the length message for 5 and the 5 bytes of "plein". If
  // the server took the length together with the acknowledgement, the upload would be lost or wait
  // for more.
  alice->envoyer(echanges::accuseEdition() + protocole::messageLongueur(5) + "plein");
  EXPECT_EQ(alice->suivant(), "vide bien modifié.");
  EXPECT_EQ(lire(*alice, "root", "vide"), "plein");
}

// droits_defaut: the flags of every node mkCat and mkArt make, recorded with them, so a
// kill and the replay give them back; nodes given other flags keep those.
class DocumentsDroitsDefaut : public Documents {
 protected:
  // Read in threes, 111 111 010 gives everything to the owner and the group, and read alone to the
  // others.
  DocumentsDroitsDefaut() : Documents("droits_defaut=111111010\n") {}
};

// Two articles are used on purpose: notes keeps the default flags and libre gets others, so the
// listing after the restart tells recorded rights from defaults applied again.
TEST_F(DocumentsDroitsDefaut, NewNodesTakeTheDefaultRightsAndKeepThemAfterAKill) {
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");  // in a sub-group: "others" for alice's nodes
  ASSERT_EQ(carol->requete("15#mkGrp#g"), "Groupe g bien créé.");
  ASSERT_EQ(alice->requete("05#mkCat#root#cours"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/cours", "notes", "bonjour"), "notes bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root/cours", "libre", "à tous"), "libre bien enregistré.");
  ASSERT_EQ(droits(*alice, false, "root/cours", "libre", "1#1#1#1#1#1#1#1#1"), "Article modifiée.");
  // Built once and compared before the kill and after the restart, so any flag, owner or position
  // that the replay changes shows up.
  const std::string attendu =
      "cours : Droits :\n" + std::string(kEntete) +
      ligneDroits("a", "alice", "notes", "1 | 1 | 1 | 1 | 1 | 1 | 0 | 1 | 0") +
      ligneDroits("a", "alice", "libre");
  EXPECT_EQ(alice->requete("23#lsd#root/cours"), attendu);
  EXPECT_NE(alice->requete("23#lsd#root")
                .find(ligneDroits("+", "alice", "cours", "1 | 1 | 1 | 1 | 1 | 1 | 0 | 1 | 0")),
            std::string::npos);
  EXPECT_EQ(lire(*carol, "root/cours", "notes"), "bonjour");
  EXPECT_EQ(carol->requete("13#rmArt#root/cours#notes"),
            "Vous n'avez pas le droit de supprimer notes.");
  // The refusal quotes the new name from the request, "autre", not the article's present name,
  // "notes".
  EXPECT_EQ(carol->requete("12#mdArt#root/cours#notes#autre"),
            "Vous n'avez pas le droit de modifier autre.");

  // The clients are closed first, so neither still holds a connection to the process about to be
  // killed.
  alice.reset();
  carol.reset();
  serveur_.tuer();
  // The second server runs on the first one's directory, so all it knows comes from what was on
  // disk at the kill. No "30#enregistrer" was sent before, so the changes must have been recorded
  // as they were made.
  ServeurProcessus encore("droits_defaut=111111010\n", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer(""));
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  ASSERT_TRUE(admin.identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
  EXPECT_EQ(admin.requete("23#lsd#root/cours"), attendu);
}

// --- Browsing ----------------------------------------------------------------------

TEST_F(Documents, LsCatAndLsDroitAnswerInTheirOrderOfChecks) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  EXPECT_EQ(bob->requete("04#ls#"), "root : vide");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#prive"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a", "bonjour"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "secret", "chut"), "secret bien enregistré.");
  // The flags are cleared by alice and the table below is run as bob, so prive and secret are
  // refused to him while they stay open to her.
  ASSERT_EQ(droits(*alice, true, "root", "prive", kProprietaireSeul), "Catégorie modifiée.");
  ASSERT_EQ(droits(*alice, false, "root/c", "secret", kProprietaireSeul), "Article modifiée.");
  // prive appears although bob may not enter it: listing a category needs the read right on that
  // category, not on its children.
  const std::string racine = "root : [+ | c]    [+ | prive]    ";
  // The table ties each situation to its exact wording. A trailing "/" makes the path unknown,
  // while an article used as a path gets different replies from ls, cat and lsd. The rights
  // listing also shows secret, with its flags, to a user who may not read it.
  const std::pair<std::string, std::string> cas[] = {
      {"04#ls#", racine},
      {"04#ls#root", racine},
      {"04#ls#c", racine},  // no "/": the root
      {"04#ls#root/c", "c : [a | a]    [a | secret]    "},
      {"04#ls#c/root", "c : [a | a]    [a | secret]    "},
      {"04#ls#root/x", "f#La catégorie root/x n'existe pas."},
      {"04#ls#root/", "f#La catégorie root/ n'existe pas."},
      {"04#ls#root/c/a", "f#Vous ne pouvez pas entrer dans un article."},
      {"04#ls#root/prive", "f#Vous n'avez pas le droit d'entrer dans cette catégorie."},
      {"24#cat#root#x", "Article non trouvé."},
      {"24#cat#root/c/a#x", "Article non trouvé."},
      {"24#cat#root#c", "Pour entrer dans une catégorie veuillez entrer la commande cd."},
      {"24#cat#root/c#secret", "Vous n'avez pas le droit de lire cet article."},
      {"23#lsd#root/x", "Catégorie root/x non trouvée."},
      {"23#lsd#root/c/a", "Vous ne pouvez pas lister le contenue de cette catégorie."},
      {"23#lsd#root/prive", "Vous ne pouvez pas lister le contenue de cette catégorie."},
      {"23#lsd#root/c",
       "c : Droits :\n" + std::string(kEntete) + ligneDroits("a", "alice", "a") +
           ligneDroits("a", "alice", "secret", "1 | 1 | 1 | 0 | 0 | 0 | 0 | 0 | 0")},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  // For an empty category the rights listing stops after the header, whereas ls says "vide".
  EXPECT_EQ(alice->requete("23#lsd#root/prive"), "prive : Droits :\n" + std::string(kEntete));
  EXPECT_EQ(alice->requete("04#ls#root/prive"), "prive : vide");
}

// Reading is an exchange in three steps, and the server has to hold the text back until the client
// has answered the length.
TEST_F(Documents, CatSendsTheLengthWaitsForTheAcknowledgementThenSendsTheText) {
  auto alice = inscrit("alice");
  // Accented letters take two bytes in UTF-8, so the first two lines make 22 bytes and the whole
  // text 2,522. A length counted in characters would give 2,519 and cut off the end of the text.
  const std::string texte = "première ligne\nété\n" + std::string(2500, 'x');
  ASSERT_EQ(creerArticle(*alice, "root", "long", texte), "long bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "vide", ""), "vide bien enregistré.");
  EXPECT_EQ(alice->requete("24#cat#root#long"), std::to_string(texte.size()));
  // Nothing more until the client acknowledges.
  EXPECT_TRUE(alice->rienNArrive());
  alice->envoyer("ok");
  // A text of this size can arrive in several pieces, so the client gathers bytes until the
  // announced number is there.
  EXPECT_EQ(recevoirAuMoins(*alice, texte.size()), texte);
  // A length of 0 must complete as well, with no text bytes for the client to wait for.
  EXPECT_EQ(lire(*alice, "root", "vide"), "");
  // The connection goes on with requests as before.
  EXPECT_EQ(alice->requete("04#ls#"), "root : [a | long]    [a | vide]    ");
}

TEST(DocumentsAnnonce, EveryLsDroitRequestSendsOneAnnounceRefusedOrNot) {
  // Listening begins before the server starts, because the start-up announce would otherwise be
  // missed and the count below would be off by one.
  const int ecoute = wikitest::ecouterAnnonces(std::chrono::seconds(5));
  ASSERT_GE(ecoute, 0);
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer());
  char tampon[64];
  // Takes the start-up announce out of the queue, so that the two received later can only come
  // from the two lsd requests.
  ASSERT_EQ(::recv(ecoute, tampon, sizeof tampon, 0), 8);  // the start-up announce
  auto bob = inscrit("bob");
  EXPECT_EQ(bob->requete("23#lsd#root"), "root : Droits :\n" + std::string(kEntete));
  EXPECT_EQ(bob->requete("23#lsd#root/x"), "Catégorie root/x non trouvée.");
  // Two requests were sent, one answered with a listing and one refused; each must have produced
  // its own 8-byte announce.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(::recv(ecoute, tampon, sizeof tampon, 0), 8) << i;
    EXPECT_EQ(std::string(tampon, 8), "Salut !!");
  }
  // Shortens the wait to 0.3 s, since the next call is expected to find nothing and would
  // otherwise last for the full timeout.
  const timeval court{0, 300000};
  ::setsockopt(ecoute, SOL_SOCKET, SO_RCVTIMEO, &court, sizeof court);
  // A negative result means that no third announce came. A surplus one, for instance from bob's
  // registration, would return 8 here.
  EXPECT_LT(::recv(ecoute, tampon, sizeof tampon, 0), 0);
  ::close(ecoute);
}

TEST_F(Documents, FindAndFindRListMatchesInTreeOrderThatTheUserMayRead) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto admin = administrateur();
  // Parents come before their children. The tree holds the name x at three depths, as the category
  // root/a/x and as two articles, so a search has to match both kinds.
  for (const char* requete :
       {"05#mkCat#root#a", "05#mkCat#root#b", "05#mkCat#root/a#x", "05#mkCat#root/a/x#y"}) {
    ASSERT_EQ(alice->requete(requete), "Catégorie créée.");
  }
  ASSERT_EQ(creerArticle(*alice, "root/a/x/y", "x", "1"), "x bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root/b", "x", "2"), "x bien enregistré.");
  // The walk finishes a branch before going on to the next: a match is given first, then what lies
  // below it, and only then root/b.
  const std::string tout = "[ root/a/x ] [ root/a/x/y/x ] [ root/b/x ] ";
  // The plain find looks at direct children only, so x is not found from root but is from root/a.
  // The starting category is no match for itself: from root/a/x, findR gives only root/a/x/y/x.
  const std::pair<std::string, std::string> cas[] = {
      {"08#find#root#x", "x non trouvé dans root."},
      {"08#find#root/a#x", "[ root/a/x ] "},
      {"09#findR#root#x", tout},
      {"09#findR#a#x", tout},  // no "/": the root
      {"09#findR#root/a/x#x", "[ root/a/x/y/x ] "},
      {"09#findR#root#zz", "zz non trouvé dans root et ses sous-catégories."},
      {"08#find#root/zz#x", kIntrouvable},
      {"09#findR#root/zz#x", kIntrouvable},
      {"08#find#root/b/x#x", "Vous ne pouvez pas chercher dans un fichier."},
      {"09#findR#root/b/x#x", "Vous ne pouvez pas chercher dans un fichier."},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  // Once root/a/x/y may no longer be read by others, its elements are hidden from bob.
  ASSERT_EQ(droits(*alice, true, "root/a/x", "y", kProprietaireSeul), "Catégorie modifiée.");
  // Taking the read right off y hides what y holds. root/a/x, which lies above it, stays in the
  // result.
  EXPECT_EQ(bob->requete("09#findR#root#x"), "[ root/a/x ] [ root/b/x ] ");
  // A search started in a category the user may not read answers "non trouvé" and not a refusal.
  EXPECT_EQ(bob->requete("08#find#root/a/x/y#x"), "x non trouvé dans root/a/x/y.");
  EXPECT_EQ(bob->requete("09#findR#root/a/x/y#x"),
            "x non trouvé dans root/a/x/y et ses sous-catégories.");
  EXPECT_EQ(alice->requete("09#findR#root#x"), tout);
  // The administrator has no flag on y, yet still finds everything, like the owner.
  EXPECT_EQ(admin->requete("09#findR#root#x"), tout);
}

// --- Categories --------------------------------------------------------------------

TEST_F(Documents, MkCatRepliesInItsOrderOfChecks) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(alice->requete("05#mkCat#root#ferme"), "Catégorie créée.");
  ASSERT_EQ(droits(*alice, true, "root", "ferme", kProprietaireSeul), "Catégorie modifiée.");
  // Rows with two faults fix the order. "root/nulle/part" with ".cache" gets the dot message and
  // "root/nulle" with "a/b" the name message, so both name checks run before the path lookup.
  // After the lookup come the duplicate and the right to write.
  const std::pair<std::string, std::string> cas[] = {
      {"05#mkCat#root/nulle/part#.cache", kPoint},
      {"05#mkCat#root#.", kPoint},
      {"05#mkCat#root#", kNomInvisible},
      {"05#mkCat#root#   ", kNomInvisible},
      {"05#mkCat#root# n", kNomInvisible},
      {"05#mkCat#root#n ", kNomInvisible},
      {"05#mkCat#root#\tn", kNomInvisible},
      {"05#mkCat#root#\u00a0n", kNomInvisible},
      {"05#mkCat#root#n\u200dn", kNomInvisible},
      {"05#mkCat#root#\u202en", kNomInvisible},
      {"05#mkCat#root/nulle#a/b", kNomInvalide},
      {"05#mkCat#root#root", kNomInvalide},
      {"05#mkCat#root#a\nb", kNomInvisible},
      {"05#mkCat#root#a\rb", kNomInvisible},
      {"05#mkCat#root#" + std::string(256, 'n'), kNomInvalide},
      {"05#mkCat#root/zz#n", kIntrouvable},
      {"05#mkCat#root/art#n", "Pour créer une catégorie tapez la commande mkCat."},
      {"05#mkCat#root#art", kCategorieExiste},
      {"05#mkCat#root#ferme", kCategorieExiste},
      {"05#mkCat#root/ferme#n",
       "Vous n'avez pas le droit de créer une catégorie dans la catégorie : ferme"},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  // None of the refused requests may have left a node behind.
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [+ | ferme]    ");
  // An empty path is the root; a 255-byte name is one component.
  EXPECT_EQ(bob->requete("05#mkCat##neuve"), "Catégorie créée.");
  // 255 bytes are accepted where 256 were refused above, which sets the limit exactly.
  EXPECT_EQ(bob->requete("05#mkCat#root#" + std::string(255, 'n')), "Catégorie créée.");
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [+ | ferme]    [+ | neuve]    [+ | " +
                                        std::string(255, 'n') + "]    ");
  // The creator becomes the owner of the new node, here bob, although he does not own the
  // neighbouring ones.
  EXPECT_EQ(bob->requete("23#lsd#root").find(ligneDroits("+", "bob", "neuve")) != std::string::npos,
            true);
}

TEST_F(Documents, MdCatRepliesInItsOrderOfChecksAndNeverDuplicatesAName) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#ferme"), "Catégorie créée.");
  ASSERT_EQ(droits(*alice, true, "root", "ferme", kProprietaireSeul), "Catégorie modifiée.");
  // A missing node, a wrong kind and a missing right are answered before the new name is looked
  // at; duplicates come last. Renaming the root is refused as a missing right, whatever the new
  // name.
  const std::pair<std::string, std::string> cas[] = {
      {"07#mdCat#root#zz#n", kIntrouvable},
      {"07#mdCat#root/zz#c#n", kIntrouvable},
      {"07#mdCat#root#art#n", "Pour modifier un article veuillez entrer la commande mdArt."},
      {"07#mdCat#root#ferme#n", "Vous n'avez pas le droit de modifier cette catégorie."},
      {"07#mdCat#root#root#x", "Vous n'avez pas le droit de modifier cette catégorie."},
      {"07#mdCat#root#c#", kNomInvisible},
      {"07#mdCat#root#c#   ", kNomInvisible},
      {"07#mdCat#root#c# n", kNomInvisible},
      {"07#mdCat#root#c#n ", kNomInvisible},
      {"07#mdCat#root#c#\tn", kNomInvisible},
      {"07#mdCat#root#c#\u00a0n", kNomInvisible},
      {"07#mdCat#root#c#n\u200dn", kNomInvisible},
      {"07#mdCat#root#c#\u202en", kNomInvisible},
      {"07#mdCat#root#c#.", kNomInvalide},
      {"07#mdCat#root#c#..", kNomInvalide},
      {"07#mdCat#root#c#.c", kNomInvalide},
      {"07#mdCat#root#c#.cache", kNomInvalide},
      {"07#mdCat#root#c#a/b", kNomInvalide},
      {"07#mdCat#root#c#root", kNomInvalide},
      {"07#mdCat#root#c#a\nb", kNomInvisible},
      {"07#mdCat#root#c#art", kCategorieExiste},
      {"07#mdCat#root#c#ferme", kCategorieExiste},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [+ | c]    [+ | ferme]    ");
  // A category's own name is not a duplicate of itself, so renaming c to c succeeds.
  EXPECT_EQ(bob->requete("07#mdCat#root#c#c"), "Catégorie modifiée.");
  EXPECT_EQ(bob->requete("07#mdCat#root#c#d"), "Catégorie modifiée.");
  // The renamed category keeps its place between art and ferme; it is not moved to the end as a
  // new one would be.
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [+ | d]    [+ | ferme]    ");
}

TEST_F(Documents, ARenameThatWouldMakeAPathBelowLongerThan4000BytesIsRefused) {
  auto alice = inscrit("alice");
  // A chain root/c1/.../c15, then c15 to c2 renamed from the bottom to 255-byte names.
  std::string chemin = "root";
  // Short names are used first, because they keep each request path short while the chain is being
  // built.
  for (int i = 1; i <= 15; ++i) {
    ASSERT_EQ(alice->requete("05#mkCat#" + chemin + "#c" + std::to_string(i)), "Catégorie créée.");
    chemin += "/c" + std::to_string(i);
  }
  // Going from the bottom up, the ancestors of c(i) still have their short names, so the parent
  // path can be rebuilt as root/c1/... each time. From the top down, these paths would no longer
  // exist.
  for (int i = 15; i >= 2; --i) {
    std::string parent = "root";
    for (int j = 1; j < i; ++j) parent += "/c" + std::to_string(j);
    // A letter that depends on i gives each level its own name, from "p" for i = 15 down to "c"
    // for i = 2.
    ASSERT_EQ(alice->requete("07#mdCat#" + parent + "#c" + std::to_string(i) + "#" +
                             std::string(255, static_cast<char>('a' + i))),
              "Catégorie modifiée.")
        << i;
  }
  // The longest path on disk is now the rights file of the deepest category: "root/c1",
  // 14 times "/" and 255 bytes, then "/." and 255 bytes: 3,848 bytes. Renaming c1 to
  // L bytes makes it 3,846 + L.
  EXPECT_EQ(alice->requete("07#mdCat#root#c1#" + std::string(155, 'z')), kNomInvalide);
  // 3,846 + 154 is exactly 4,000, which is allowed; the 155 bytes just refused would have made
  // 4,001. The check thus has to cover the deepest file below the renamed category, not only its
  // own path.
  EXPECT_EQ(alice->requete("07#mdCat#root#c1#" + std::string(154, 'z')), "Catégorie modifiée.");
}

TEST_F(Documents, MdCatDSetsTheFlagsWrittenOneAndOnlyForTheOwner) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto admin = administrateur();
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  // These are sent by the owner, so the replies come from the missing fields, the missing node and
  // the wrong kind, not from a lack of rights.
  const std::pair<std::string, std::string> refus[] = {
      {"06#mdCatD_root#c#1#1#1#1#1#1#1#1", "Arguments insuffisants."},  // ten fields
      {"06#mdCatD#root#zz#1#1#1#1#1#1#1#1#1", "Catégorie non trouvée !"},
      {"06#mdCatD#root#art#1#1#1#1#1#1#1#1#1",
       "Pour modifier les droits d'un fichier veuillez entrer la commande mdArtD."},
  };
  for (const auto& [requete, attendu] : refus)
    EXPECT_EQ(alice->requete(requete), attendu) << requete;
  const char* kPasProprietaire =
      "Il faut être le propriétaire de la catégorie pour modifier ses droits.";
  EXPECT_EQ(droits(*bob, true, "root", "c", "0#0#0#0#0#0#0#0#0"), kPasProprietaire);
  // The administrator's general pass does not extend to changing rights: only the owner may.
  EXPECT_EQ(droits(*admin, true, "root", "c", "0#0#0#0#0#0#0#0#0"), kPasProprietaire);
  // Only "1" sets a flag. The nine fields 1, 0, t, 1, empty, 1, x, 1, 0 become 1 0 0 1 0 1 0 1 0,
  // and the tenth is ignored. mdArtD differs in also accepting "t".
  EXPECT_EQ(droits(*alice, true, "root", "c", "1#0#t#1##1#x#1#0#ignoré"), "Catégorie modifiée.");
  EXPECT_EQ(alice->requete("23#lsd#root"),
            "root : Droits :\n" + std::string(kEntete) +
                ligneDroits("+", "alice", "c", "1 | 0 | 0 | 1 | 0 | 1 | 0 | 1 | 0") +
                ligneDroits("a", "alice", "art"));
}

TEST_F(Documents, RmCatRepliesInItsOrderOfChecksAndDeletesOnDiskAtOnce) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto admin = administrateur();
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#sous"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c/sous", "note", "n"), "note bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(alice->requete("05#mkCat#root#prot"), "Catégorie créée.");
  ASSERT_EQ(droits(*alice, true, "root", "prot", kProprietaireSeul), "Catégorie modifiée.");
  // Writes the tree out first, so the absent files checked at the end prove a deletion.
  ASSERT_EQ(admin->requete("30#enregistrer"), kSauvegarde);
  ASSERT_NE(serveur_.lireFichier("root/c/sous/note"), "<absent>");
  // The rows run in order and the last two really delete, so refusals must stay above them. The
  // root cannot be removed, whether named from itself or from c, and rmCat also deletes an article
  // when the user has the right.
  const std::pair<std::string, std::string> cas[] = {
      {"10#rmCat#root/zz#c", kIntrouvable},
      {"10#rmCat#root#zz", kIntrouvable},
      {"10#rmCat#root/art#root", "Pour supprimer un fichier veuillez entrer la commande rmArt."},
      {"10#rmCat#root#prot", "Vous n'avez pas le droit de supprimer prot."},
      {"10#rmCat#root#root", "root non trouvé dans root et ses sous-catégories."},
      {"10#rmCat#root/c#root", "root non trouvé dans root/c et ses sous-catégories."},
      {"10#rmCat#root#c", "c est bien supprimé"},
      {"10#rmCat#root#art", "art est bien supprimé"},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  EXPECT_EQ(bob->requete("04#ls#"), "root : [+ | prot]    ");
  EXPECT_EQ(serveur_.lireFichier("root/c/sous/note"), "<absent>");
  EXPECT_EQ(serveur_.lireFichier("root/c/.c"), "<absent>");
  // The directory itself must be gone, not only the files in it.
  EXPECT_NE(::access(serveur_.chemin("root/c").c_str(), F_OK), 0);
  EXPECT_EQ(serveur_.lireFichier("root/art"), "<absent>");
}

// --- Articles ----------------------------------------------------------------------

TEST_F(Documents, MkArtRepliesInItsOrderOfChecksBeforeCreatingAnything) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#ferme"), "Catégorie créée.");
  ASSERT_EQ(droits(*alice, true, "root", "ferme", kProprietaireSeul), "Catégorie modifiée.");
  // Here the article's name meets its parent's. For "root" inside root this reply wins over
  // kNomInvalide, while "root" inside c gets kNomInvalide, so the comparison with the parent comes
  // before the check for the reserved name.
  const char* kMemeNom =
      "Vous ne pouvez pas appeler votre article du même nom que la catégorie qui le contient.";
  // A reply of "#t" would open an upload, and the next row would then be read as its length. Each
  // row must therefore be refused before that point for the connection to stay usable.
  const std::pair<std::string, std::string> cas[] = {
      {"11#mkArt#root/zz#.x", kPoint},
      {"11#mkArt#root#", kNomInvisible},
      {"11#mkArt#root#   ", kNomInvisible},
      {"11#mkArt#root# n", kNomInvisible},
      {"11#mkArt#root#n ", kNomInvisible},
      {"11#mkArt#root#\tn", kNomInvisible},
      {"11#mkArt#root#\u00a0n", kNomInvisible},
      {"11#mkArt#root#n\u200dn", kNomInvisible},
      {"11#mkArt#root#\u202en", kNomInvisible},
      {"11#mkArt#root/zz#a/b", kNomInvalide},
      {"11#mkArt#root#a\nb", kNomInvisible},
      {"11#mkArt#root#" + std::string(256, 'n'), kNomInvalide},
      {"11#mkArt#root/zz#n", kIntrouvable},
      {"11#mkArt#root/art#n", "Vous vous trouvez dans un fichier :~)??"},
      {"11#mkArt#root#root", kMemeNom},
      {"11#mkArt#root/c#c", kMemeNom},
      {"11#mkArt#root/c#root", kNomInvalide},
      {"11#mkArt#root#c", kArticleExiste},
      {"11#mkArt#root#art", kArticleExiste},
      {"11#mkArt#root/ferme#n",
       "Vous n'avez pas le droit de créer un article dans la catégorie ferme."},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [+ | c]    [+ | ferme]    ");
  // c was the parent in two refused rows and must still be empty.
  EXPECT_EQ(bob->requete("04#ls#root/c"), "c : vide");
}

// The length is sent by the client as text, so the server has to cope with signs, blanks and
// letters around the digits, and with a text that arrives in pieces or goes past its length.
TEST_F(Documents, MkArtUploadReadsTheAnnouncedLengthAsAtoiDoes) {
  auto alice = inscrit("alice");
  struct Cas {
    const char* nom;
    std::string longueur;  // the first message after "#t"
    std::vector<std::string> morceaux;
    std::string texte;  // stored
  };
  // "-5" counts as nothing to receive and "  3abc" as 3. In "depasse", 6 bytes arriving together
  // are all kept although 3 were announced. In "zerooctet", the first piece counts only up to its
  // zero byte: "ab" gives 2, "cd" makes 4, and "abcd" is stored.
  const Cas cas[] = {
      {"zero", "0", {}, ""},
      {"negatif", "-5", {}, ""},
      {"blancs", "  3abc", {"xyz"}, "xyz"},
      {"plus", "+4", {"ab", "cd"}, "abcd"},
      {"depasse", "3", {"abcdef"}, "abcdef"},
      {"zerooctet", "4", {std::string("ab\0zz", 5), "cd"}, "abcd"},
      {"grand", "2500", {std::string(2500, 'g')}, std::string(2500, 'g')},
  };
  for (const auto& c : cas) {
    ASSERT_EQ(alice->requete(std::string("11#mkArt#root#") + c.nom), "#t") << c.nom;
    alice->envoyer(c.longueur);
    for (const auto& morceau : c.morceaux) {
      // The pause keeps the length and each piece in separate reads; sent back to back they could
      // be merged, and the rows would no longer test what they describe.
      std::this_thread::sleep_for(50ms);
      alice->envoyer(morceau);
    }
    EXPECT_EQ(alice->suivant(), std::string(c.nom) + " bien enregistré.");
    EXPECT_EQ(lire(*alice, "root", c.nom), c.texte) << c.nom;
  }
  // The seven articles appear in their order of creation, which shows that each upload, however
  // odd, made exactly one article.
  EXPECT_EQ(alice->requete("23#lsd#root"),
            "root : Droits :\n" + std::string(kEntete) + ligneDroits("a", "alice", "zero") +
                ligneDroits("a", "alice", "negatif") + ligneDroits("a", "alice", "blancs") +
                ligneDroits("a", "alice", "plus") + ligneDroits("a", "alice", "depasse") +
                ligneDroits("a", "alice", "zerooctet") + ligneDroits("a", "alice", "grand"));
}

TEST_F(Documents, AClientThatClosesDuringAnUploadLeavesTheArticleUnlockedWithItsFormerText) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("11#mkArt#root#n"), "#t");
  // Announces 10 bytes, of which only 3 will follow, so the server is still waiting for 7 when the
  // connection closes.
  alice->envoyer("10");
  std::this_thread::sleep_for(50ms);
  alice->envoyer("abc");
  std::this_thread::sleep_for(50ms);
  alice->fermer();
  // The server notices the close in its own time, so bob asks again, up to 100 times 20 ms apart,
  // until the mark L of a locked article has turned into a.
  for (int i = 0; i < 100 && bob->requete("04#ls#") != "root : [a | n]    "; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | n]    ");
  // A new article holds a single space until its first upload is complete, so the 3 bytes received
  // are dropped.
  EXPECT_EQ(lire(*bob, "root", "n"), " ");
  // The edit of an existing text closed midway keeps the former text too.
  ASSERT_EQ(creerArticle(*bob, "root", "e", "ancien"), "e bien enregistré.");
  ClientTest carol;
  ASSERT_TRUE(carol.connecter());
  ASSERT_TRUE(carol.inscrire("carol", "pw"));
  carol.envoyer("12#mdArt#root#e#e");
  // The edit has begun and the lock is held: 6 is the length of "ancien", which carol never
  // acknowledges.
  ASSERT_EQ(recevoirAuMoins(carol, 3), "#t6");
  carol.fermer();
  // Waits only for e's lock mark to go, whatever else the root lists.
  for (int i = 0; i < 100 && bob->requete("04#ls#").find("[L | e]") != std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(lire(*bob, "root", "e"), "ancien");
  // A complete edit by someone else shows that the lock is really free and that the former text is
  // what an editor is sent.
  EXPECT_EQ(editer(*bob, "root", "e", "ancien", "nouveau"), "ancien|e bien modifié.");
}

TEST_F(Documents, MdArtRepliesInItsOrderOfChecksRenamesOrEditsTheText) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "premier"), "art bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "prot", "p"), "prot bien enregistré.");
  ASSERT_EQ(droits(*alice, false, "root", "prot", kProprietaireSeul), "Article modifiée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  // The right to modify is checked before the new name, and its refusal quotes that new name, "n".
  // A missing category and a missing article get the same kind of answer, without kIntrouvable.
  // Giving the present name is not a duplicate: it asks for a text edit.
  const std::pair<std::string, std::string> cas[] = {
      {"12#mdArt_root#art", "Arguments insuffisants."},
      {"12#mdArt#root#zz#n", "zz non trouvé."},
      {"12#mdArt#root/zz#art#n", "art non trouvé."},
      {"12#mdArt#root#c#n", "Pour modifier une catégorie veuillez entrer la commande mdCat"},
      {"12#mdArt#root#prot#n", "Vous n'avez pas le droit de modifier n."},
      {"12#mdArt#root#art#", kNomInvisible},
      {"12#mdArt#root#art#   ", kNomInvisible},
      {"12#mdArt#root#art# n", kNomInvisible},
      {"12#mdArt#root#art#n ", kNomInvisible},
      {"12#mdArt#root#art#\tn", kNomInvisible},
      {"12#mdArt#root#art#\u00a0n", kNomInvisible},
      {"12#mdArt#root#art#n\u200dn", kNomInvisible},
      {"12#mdArt#root#art#\u202en", kNomInvisible},
      {"12#mdArt#root#art#..", kNomInvalide},
      {"12#mdArt#root#art#.root", kNomInvalide},
      {"12#mdArt#root#art#a/b", kNomInvalide},
      {"12#mdArt#root#art#root", kNomInvalide},
      {"12#mdArt#root#art#a\rb", kNomInvisible},
      {"12#mdArt#root#art#" + std::string(256, 'n'), kNomInvalide},
      {"12#mdArt#root#art#c", kArticleExiste},
      {"12#mdArt#root#art#prot", kArticleExiste},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [a | prot]    [+ | c]    ");
  // A rename: "#t", then the final reply at once.
  bob->envoyer("12#mdArt#root#art#neuf");
  EXPECT_EQ(recevoirAuMoins(*bob, 2 + 16), "#tneuf bien modifié.");
  // The article keeps its place in the list under its new name.
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | neuf]    [a | prot]    [+ | c]    ");
  EXPECT_EQ(lire(*bob, "root", "neuf"), "premier");
  // A text edit: the present text, then the new one.
  EXPECT_EQ(editer(*bob, "root", "neuf", "premier", "second\ntexte"), "premier|neuf bien modifié.");
  EXPECT_EQ(lire(*alice, "root", "neuf"), "second\ntexte");
  EXPECT_EQ(editer(*bob, "root", "neuf", "second\ntexte", ""), "second\ntexte|neuf bien modifié.");
  // An emptied article reads as "", which differs from the single space of one whose first upload
  // never completed.
  EXPECT_EQ(lire(*alice, "root", "neuf"), "");
  // An empty article can be edited again: the part before the bar is empty, and the exchange goes
  // through to its end.
  EXPECT_EQ(editer(*bob, "root", "neuf", "", "x"), "|neuf bien modifié.");
}

TEST_F(Documents, RmArtRepliesInItsOrderOfChecksAndDeletesEitherKind) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto admin = administrateur();
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "prot", "p"), "prot bien enregistré.");
  ASSERT_EQ(droits(*alice, false, "root", "prot", kProprietaireSeul), "Article modifiée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  // Puts the files on disk, so that their absence at the end is the work of the deletions.
  ASSERT_EQ(admin->requete("30#enregistrer"), kSauvegarde);
  // A missing path is answered like a missing article. The option "-a" lets rmArt delete the
  // category c. The two deletions come last, because the earlier rows need root/art to exist.
  const std::pair<std::string, std::string> cas[] = {
      {"13#rmArt_root", "Arguments insuffisants."},
      {"13#rmArt#root#zz", "zz n'existe pas."},
      {"13#rmArt#root/zz#art", "art n'existe pas."},
      {"13#rmArt#root/art#root", "root n'existe pas."},  // the containing path is an article
      {"13#rmArt#root#prot", "Vous n'avez pas le droit de supprimer prot."},
      {"13#rmArt#root#root", "root non trouvé dans root et ses sous-catégories."},
      {"13#rmArt#root#art", "art est bien supprimé"},
      {"13#rmArt#root#c#-a", "c est bien supprimé"},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | prot]    ");
  EXPECT_EQ(serveur_.lireFichier("root/art"), "<absent>");
  EXPECT_EQ(serveur_.lireFichier("root/c/.c"), "<absent>");
}

TEST_F(Documents, MdArtDAcceptsOneOrTAndOnlyForTheOwner) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto admin = administrateur();
  ASSERT_EQ(creerArticle(*alice, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  const char* kPasProprietaire =
      "Il faut être le propriétaire de l'article pour modifier ses droits.";
  // Again sent by the owner, so that lack of rights cannot be the cause; a category is turned away
  // to mdCatD.
  const std::pair<std::string, std::string> cas[] = {
      {"14#mdArtD_root#art#1#1#1#1#1#1#1#1", "Arguments insuffisants."},
      {"14#mdArtD#root#zz#1#1#1#1#1#1#1#1#1", "Article non trouvée !"},
      {"14#mdArtD#root#c#1#1#1#1#1#1#1#1#1",
       "Pour changer les droits d'une catégorie entrez la commande mdCatD."},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(alice->requete(requete), attendu) << requete;
  EXPECT_EQ(droits(*bob, false, "root", "art", "0#0#0#0#0#0#0#0#0"), kPasProprietaire);
  EXPECT_EQ(droits(*admin, false, "root", "art", "0#0#0#0#0#0#0#0#0"), kPasProprietaire);
  // Both "1" and a lower-case "t" set a flag, and nothing else does: t, 0, 1, T, x, empty, t, 1, 0
  // becomes 1 0 1 0 0 0 1 1 0. The capital T counts as 0.
  EXPECT_EQ(droits(*alice, false, "root", "art", "t#0#1#T#x##t#1#0"), "Article modifiée.");
  EXPECT_EQ(alice->requete("23#lsd#root"),
            "root : Droits :\n" + std::string(kEntete) +
                ligneDroits("a", "alice", "art", "1 | 0 | 1 | 0 | 0 | 0 | 1 | 1 | 0") +
                ligneDroits("+", "alice", "c"));
}

// --- Renames and removals on disk and in the banned-texts list ---------------------

TEST_F(Documents, ARenameReachesTheDiskAtOnceAndTheBannedEntriesFollowIt) {
  auto alice = inscrit("alice");
  auto admin = administrateur();
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "art", "texte"), "art bien enregistré.");
  // The entry is made before the renames, because the test follows it from root/c/art to
  // root/d/art and then to root/d/neuf.
  ASSERT_EQ(alice->requete("31#bannir#root/c#art"), "Vous avez demandé à bannir art des articles.");
  ASSERT_EQ(admin->requete("30#enregistrer"), kSauvegarde);
  // Confirms the starting point on disk: the line with the owner and the flags, then the text with
  // a line break after it.
  ASSERT_EQ(serveur_.lireFichier("root/c/art"), "alice#1#1#1#1#1#1#1#1#1#\ntexte\n");
  EXPECT_EQ(alice->requete("07#mdCat#root#c#d"), "Catégorie modifiée.");
  // Renaming a category has two effects on disk: its directory moves, and the rights file inside,
  // which carries the category's name, has to become .d.
  EXPECT_EQ(serveur_.lireFichier("root/d/.d"), "alice#1#1#1#1#1#1#1#1#1#\n");
  EXPECT_EQ(serveur_.lireFichier("root/d/art"), "alice#1#1#1#1#1#1#1#1#1#\ntexte\n");
  EXPECT_EQ(serveur_.lireFichier("root/c/art"), "<absent>");
  // The list stores full paths, so renaming a category has to rewrite the entries of the articles
  // below it. An entry left at root/c/art would point to nothing.
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/d/art\n");
  alice->envoyer("12#mdArt#root/d#art#neuf");
  EXPECT_EQ(recevoirAuMoins(*alice, 2 + 16), "#tneuf bien modifié.");
  EXPECT_EQ(serveur_.lireFichier("root/d/neuf"), "alice#1#1#1#1#1#1#1#1#1#\ntexte\n");
  EXPECT_EQ(serveur_.lireFichier("root/d/art"), "<absent>");
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/d/neuf\n");
  EXPECT_EQ(admin->requete("32#lsTextesEnAttenteBannis"), "[ root/d/neuf ]    ");
  // The mark b shows that the article in memory is still denounced after both renames, in
  // agreement with the file.
  EXPECT_EQ(alice->requete("04#ls#root/d"), "d : [b | neuf]    ");
}

TEST_F(Documents, ARemovalTakesItsBannedEntriesOffSoALaterNodeOfThatPathInheritsNothing) {
  auto alice = inscrit("alice");
  auto admin = administrateur();
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a1", "1"), "a1 bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "a2", "2"), "a2 bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "a3", "3"), "a3 bien enregistré.");
  // One entry lies inside a category and two directly in the root, so that removal through a
  // parent, removal by name and an entry left alone can be told apart.
  for (const char* requete : {"31#bannir#root/c#a1", "31#bannir#root#a2", "31#bannir#root#a3"}) {
    ASSERT_NE(alice->requete(requete).find("Vous avez demandé à bannir"), std::string::npos);
  }
  ASSERT_EQ(serveur_.lireFichier("textes_bannis"), "root/c/a1\nroot/a2\nroot/a3\n");
  EXPECT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
  // Deleting c names only the category, yet the entry of the article inside it has to go as well;
  // the others keep their order.
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/a2\nroot/a3\n");
  EXPECT_EQ(alice->requete("13#rmArt#root#a2"), "a2 est bien supprimé");
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/a3\n");
  EXPECT_EQ(admin->requete("32#lsTextesEnAttenteBannis"), "[ root/a3 ]    ");
  // The same paths are created again. Entries that had stayed in the list would mark these new
  // articles as denounced from the start.
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a1", "1"), "a1 bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "a2", "2"), "a2 bien enregistré.");
  EXPECT_EQ(alice->requete("04#ls#root/c"), "c : [a | a1]    ");
  // Only a3 is still marked b. The new a2 comes after c because it was created later.
  EXPECT_EQ(alice->requete("04#ls#"), "root : [b | a3]    [+ | c]    [a | a2]    ");
  // The entry is accepted as new; a leftover one would have given the reply "déjà en attente".
  EXPECT_EQ(alice->requete("31#bannir#root#a2"), "Vous avez demandé à bannir a2 des articles.");
}

// --- Moderation --------------------------------------------------------------------

TEST_F(Documents, DenouncingListingAndLiftingWriteTheBannedTextsFile) {
  auto bob = inscrit("bob");
  auto admin = administrateur();
  ASSERT_EQ(creerArticle(*bob, "root", "art", "t"), "art bien enregistré.");
  ASSERT_EQ(bob->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*bob, "root/c", "cache", "t"), "cache bien enregistré.");
  // Even the owner loses every flag, yet he can denounce cache below: that request does not depend
  // on the read or write right.
  ASSERT_EQ(droits(*bob, false, "root/c", "cache", "0#0#0#0#0#0#0#0#0"), "Article modifiée.");
  EXPECT_EQ(admin->requete("32#lsTextesEnAttenteBannis"), "vide");
  // Denouncing twice is refused the second time, so the list keeps one entry per article. Listing
  // and lifting are kept for the administrator, whatever the article's rights.
  const std::pair<std::string, std::string> cas[] = {
      {"31#bannir#root#zz", "zz n'existe pas."},
      {"31#bannir#root#c", "Vous ne pouvez pas dire qu'une catégorie est à bannir."},
      {"31#bannir#root#art", "Vous avez demandé à bannir art des articles."},
      {"31#bannir#root#art", "Cet article est déjà en attente d'être bannis."},
      {"31#bannir#c#cache", "Vous avez demandé à bannir cache des articles."},
      {"32#lsTextesEnAttenteBannis",
       "Seul l'administrateur du serveur peut effectuer cette opération."},
      {"33#debanArt#root#art", "Seul l'administrateur du serveur peut effectuer cette opération."},
  };
  for (const auto& [requete, attendu] : cas) EXPECT_EQ(bob->requete(requete), attendu) << requete;
  // The request named the path as "c", yet the list holds the full path from root, in the order of
  // the requests.
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/art\nroot/c/cache\n");
  EXPECT_EQ(bob->requete("04#ls#"), "root : [b | art]    [+ | c]    ");
  EXPECT_EQ(admin->requete("32#lsTextesEnAttenteBannis"), "[ root/art ]    [ root/c/cache ]    ");
  // The same lifting is sent twice: the first removes the entry, so the second finds the article
  // but no entry.
  const std::pair<std::string, std::string> levees[] = {
      {"33#debanArt#root#zz", "zz n'existe pas."},
      {"33#debanArt#root#c", "Vous ne pouvez pas dire qu'une catégorie est à débannir."},
      {"33#debanArt#root#art", "Vous avez débanni art."},
      {"33#debanArt#root#art", "Cet article n'est pas en attente d'être bannis."},
  };
  for (const auto& [requete, attendu] : levees) {
    EXPECT_EQ(admin->requete(requete), attendu) << requete;
  }
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "root/c/cache\n");
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | art]    [+ | c]    ");
  // Deleting a denounced article takes it off the list and rewrites the file.
  EXPECT_EQ(admin->requete("13#rmArt#root/c#cache"), "cache est bien supprimé");
  // The file is rewritten empty and not deleted, since an absent one would read as "<absent>".
  EXPECT_EQ(serveur_.lireFichier("textes_bannis"), "");
  EXPECT_EQ(admin->requete("32#lsTextesEnAttenteBannis"), "vide");
}

// --- Exchanges that end on their own -------------------------------------------------

class DocumentsDelais : public Documents {
 protected:
  // The delay is 2 s, to keep the test short, and articles are limited to 100 bytes for the length
  // test.
  DocumentsDelais() : Documents("delai_inactivite=2\ntaille_max_article=100\n") {}
};

// Each exchange cut by the delay, wherever the client falls silent: the reply says what
// was lost, the connection ends, so the client's late bytes never run as a request, and
// nothing is changed or locked.
TEST_F(DocumentsDelais, AnExchangeCutByTheDelaySaysNothingWasSavedAndEndsTheConnection) {
  constexpr const char* kNonCree = "Délai dépassé : l'article n'a pas été créé.";
  constexpr const char* kNonEnregistre = "Délai dépassé : le texte n'a pas été enregistré.";
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*bob, "root", "e", "ancien"), "e bien enregistré.");
  // Kept to be compared after the cut exchanges: an edit that did not finish must not add anything
  // to the article's history.
  const std::string historique = wikitest::echangeLecture(*bob, "35#historique#root#e");
  // Takes the client to the first silent point of an edit: the length is announced and the lock
  // held, and the acknowledgement is still due.
  const auto debutEdition = [](ClientTest& c) {
    c.envoyer("12#mdArt#root#e#e");
    ASSERT_EQ(recevoirAuMoins(c, 3), "#t6");
  };
  // Goes one step further: the acknowledgement is sent and the text received, so the server now
  // waits for the length of the new text.
  const auto texteRecu = [&](ClientTest& c) {
    debutEdition(c);
    ASSERT_EQ(c.requeteBrute("ok"), "ancien");
  };
  // Announces 10 bytes and sends 3, which leaves the server waiting in the middle of the text. The
  // pause keeps the length and the text in separate reads.
  const auto textePartiel = [](ClientTest& c) {
    c.envoyer("10");
    std::this_thread::sleep_for(50ms);
    c.envoyer("abc");
  };
  // avant plays the exchange up to the point of silence, and reponse is what the client must then
  // receive without sending anything more.
  struct Cas {
    const char* libelle;
    std::function<void(ClientTest&)> avant;
    std::string reponse;  // "<fermé>": the connection ends with no reply
  };
  const std::vector<Cas> cas = {
      {"mkArt before the length",
       [](ClientTest& c) { ASSERT_EQ(c.requete("11#mkArt#root#n"), "#t"); }, kNonCree},
      {"mkArt within the text",
       [&](ClientTest& c) {
         ASSERT_EQ(c.requete("11#mkArt#root#m"), "#t");
         textePartiel(c);
       },
       kNonCree},
      {"mdArt before the acknowledgement", debutEdition, kNonEnregistre},
      {"mdArt before the length", texteRecu, kNonEnregistre},
      {"mdArt within the text",
       [&](ClientTest& c) {
         texteRecu(c);
         textePartiel(c);
       },
       kNonEnregistre},
      {"cat before the acknowledgement",
       [](ClientTest& c) { ASSERT_EQ(c.requete("24#cat#root#e"), "6"); }, "<fermé>"},
  };
  // Gives each late request its own group name, so that a single one being carried out would show
  // in the group list below.
  int tardif = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.libelle);
    ClientTest alice;
    // Despite the variable's name, this logs in to bob's account on a second connection; bob's own
    // one stays open for the checks afterwards.
    ASSERT_TRUE(alice.connecter() && alice.identifier("bob", "pw-bob"));
    c.avant(alice);
    // The wait of 5 s is longer than the 2 s delay, so the reply can come only from the delay
    // running out.
    EXPECT_EQ(alice.suivant(5s), c.reponse);
    // What the client sends late would otherwise be read as a request of its own.
    alice.envoyer("15#mkGrp#tardif" + std::to_string(++tardif));
    EXPECT_TRUE(alice.attendreFermeture());
  }
  // No "tardif" group may exist. bob's connection was silent all through the cases and is still
  // expected to answer, so the delay ends a stalled exchange and not a connection waiting between
  // requests.
  EXPECT_EQ(bob->requete("17#lsGroupe"), "Groupes : \n      Aucun groupe n'à encore été créé.");
  // Neither n nor m remains from the cut creations, and e carries the mark a, so its lock was
  // given back.
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | e]    ");
  EXPECT_EQ(lire(*bob, "root", "e"), "ancien");
  EXPECT_EQ(wikitest::echangeLecture(*bob, "35#historique#root#e"), historique);
  // Completes a real edit on the same article, which would be refused if one of the cut edits
  // still held the lock.
  EXPECT_EQ(editer(*bob, "root", "e", "ancien", "nouveau"), "ancien|e bien modifié.");
  EXPECT_NE(serveur_.sortie().find(
                "Échange interrompu : le client n'a rien envoyé pendant le délai d'inactivité."),
            std::string::npos);
}

TEST_F(DocumentsDelais, AnAnnouncedLengthAboveTheLargestArticleEndsTheUploadAtOnce) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("11#mkArt#root#juste"), "#t");
  // Exactly 100 bytes, the configured maximum, are still accepted and stored in full.
  alice->televerser(std::string(100, 'j'));
  EXPECT_EQ(alice->suivant(), "juste bien enregistré.");
  EXPECT_EQ(lire(*alice, "root", "juste"), std::string(100, 'j'));
  ASSERT_EQ(alice->requete("11#mkArt#root#trop"), "#t");
  // Only the length is sent. The reply has to come within 1 s, before the 2 s delay could play a
  // part, so the server is not waiting for the text.
  EXPECT_EQ(alice->requeteBrute("101", 1s), "trop bien enregistré.");
  // The article exists, but with the single space it was created with: nothing of the upload was
  // stored.
  EXPECT_EQ(lire(*alice, "root", "trop"), " ");
  // The edit follows the same course: the 100 stored bytes come back before the bar, then an
  // upload of 101 bytes ends with the usual final reply.
  EXPECT_EQ(editer(*alice, "root", "juste", std::string(100, 'j'), std::string(101, 'k')),
            std::string(100, 'j') + "|juste bien modifié.");
}

}  // namespace

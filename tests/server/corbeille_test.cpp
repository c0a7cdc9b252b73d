// The trash, the restore, the move and the password change through the real binary: their
// main paths, every refusal, what a reader without the right sees (nothing), and all four
// kept through a kill and the replay of wiki.db.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "protocol/protocole.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using wikitest::administrateur;
using wikitest::ClientTest;
using wikitest::creerArticle;
using wikitest::inscrit;
using wikitest::recevoirAuMoins;
using wikitest::ServeurProcessus;

// Also the answer to a reader who may not see the entries, so it does not tell him that something
// is hidden.
constexpr const char* kVide = "La corbeille est vide.";
// Every flag cleared but the owner's three.
constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";
// The bar is escaped because a bare one means alternation in a regular expression. Only the shape
// of the date is checked, not its value.
constexpr const char* kDate = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\| ";

// Takes the whole request, unlike wikitest::lire, which takes a path and a name. A refusal comes
// back as text beginning with "refus: ", so it can be compared like any other answer.
std::string lire(ClientTest& c, const std::string& requete) {
  return wikitest::echangeLecture(c, requete);
}

// The lines of a listing with their leading dates checked and taken off.
std::vector<std::string> sansDates(const std::string& liste) {
  std::vector<std::string> lignes;
  std::size_t debut = 0;
  while (debut < liste.size()) {
    // A last line without a line break gives npos: substr then takes the rest, and debut is set to
    // the size, which ends the loop. For "a\nb", debut goes from 0 to 2, then to 3. An empty
    // listing gives an empty vector.
    const std::size_t fin = liste.find('\n', debut);
    const std::string ligne = liste.substr(debut, fin - debut);
    debut = fin == std::string::npos ? liste.size() : fin + 1;
    std::smatch m;
    // The whole line has to match. Group 1 is what follows the date only because kDate has no
    // group of its own; adding one there would shift it.
    if (std::regex_match(ligne, m, std::regex(std::string(kDate) + "(.*)"))) {
      lignes.push_back(m[1].str());
    } else {
      // An undated line is kept and marked, not dropped, so the comparison fails and shows it.
      lignes.push_back("<sans date> " + ligne);
    }
  }
  return lignes;
}

// The passwords are given in clear by the tests, but only their digests are put in the request.
std::string motDePasse(ClientTest& c, const std::string& ancien, const std::string& nouveau) {
  return c.requete("50#motDePasse#" + protocole::texteDigest(ancien) + "#" +
                   protocole::texteDigest(nouveau));
}

// The paths that chercher finds from the root, one a line, without their extracts.
std::string trouves(ClientTest& c, const std::string& mots) {
  const std::string lignes = wikitest::chercher(c, "root", mots);
  std::string chemins;
  std::size_t debut = 0;
  while (debut < lignes.size()) {
    const std::size_t fin = lignes.find('\n', debut);
    // Keeps what comes before the first " | ": "root/d/a | «baleine» bleue" gives "root/d/a". A
    // sentence saying that nothing was found has no bar and is kept whole, so a failed comparison
    // shows it.
    chemins += lignes.substr(debut, lignes.find(" | ", debut) - debut) + "\n";
    debut = fin == std::string::npos ? lignes.size() : fin + 1;
  }
  return chemins;
}

// gtest builds a new fixture, hence starts a new server, for each test, which lets the tests reuse
// names such as alice and root/c. If the start fails, the body does not run.
class Corbeille : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  ServeurProcessus serveur_;
};

TEST_F(Corbeille, ARemovedArticleComesBackAsItWasAndItsHistoryGoesOn) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a", "v1"), "a bien enregistré.");
  // The result joins the text as it was before the edit and the final reply, with a bar between
  // them.
  ASSERT_EQ(wikitest::editer(*alice, "root/c", "a", "v1", "v2"), "v1|a bien modifié.");
  // The rights are narrowed before the removal, so the restore has to bring them back too: bob's
  // refused reading further down would succeed if the article returned with the open flags of a
  // new one.
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root/c#a#") + kProprietaireSeul),
            "Article modifiée.");
  EXPECT_EQ(lire(*alice, "48#corbeille#root"), kVide);
  ASSERT_EQ(alice->requete("13#rmArt#root/c#a"), "a est bien supprimé");
  EXPECT_EQ(sansDates(lire(*alice, "48#corbeille#root")),
            (std::vector<std::string>{"alice | article | root/c/a"}));
  // The same entry is listed from the category that held the article as well as from the root
  // above it.
  EXPECT_EQ(sansDates(lire(*alice, "48#corbeille#root/c")),
            (std::vector<std::string>{"alice | article | root/c/a"}));
  EXPECT_EQ(alice->requete("49#retablir#root/c#a"), "a rétabli.");
  EXPECT_EQ(wikitest::lire(*alice, "root/c", "a"), "v2");
  EXPECT_NE(alice->requete("23#lsDroit#root/c").find("alice"), std::string::npos);
  auto bob = inscrit("bob");
  EXPECT_EQ(wikitest::lire(*bob, "root/c", "a"),
            "refus: Vous n'avez pas le droit de lire cet article.");
  EXPECT_EQ(lire(*alice, "48#corbeille#root"), kVide);
  // Two revisions before the removal, none added by the restore.
  const std::string revisions = lire(*alice, "35#historique#root/c#a");
  // The two are the creation with "v1" and the edit to "v2".
  EXPECT_EQ(std::count(revisions.begin(), revisions.end(), '\n'), 2) << revisions;
  // The argument limits the list to the two latest changes, newest first. The restore is logged as
  // a change although it adds no revision to the article.
  EXPECT_EQ(sansDates(lire(*alice, "39#modifications#2")),
            (std::vector<std::string>{"alice | rétablissement | root/c/a",
                                      "alice | suppression | root/c/a"}));
}

TEST_F(Corbeille, ACategoryComesBackWithItsWholeSubtree) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#d"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c/d", "x", "profond"), "x bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "y", "haut"), "y bien enregistré.");
  ASSERT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
  // One removal makes one entry: d, x and y went with c and are not listed on their own.
  EXPECT_EQ(sansDates(lire(*alice, "48#corbeille#root")),
            (std::vector<std::string>{"alice | catégorie | root/c"}));
  EXPECT_EQ(alice->requete("49#retablir#root#c"), "c rétabli.");
  EXPECT_EQ(wikitest::lire(*alice, "root/c/d", "x"), "profond");
  EXPECT_EQ(wikitest::lire(*alice, "root/c", "y"), "haut");
  // Shows that the restored text can be found by the search again, not only read by its path.
  EXPECT_EQ(trouves(*alice, "profond"), "root/c/d/x\n");
}

TEST_F(Corbeille, RestoreRefusals) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  // This category keeps the open flags of a new one. Bob's refusal below therefore depends on his
  // being neither owner nor remover, even though its words speak of the category.
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a", "un"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "b", "deux"), "b bien enregistré.");
  ASSERT_EQ(alice->requete("13#rmArt#root/c#a"), "a est bien supprimé");
  ASSERT_EQ(alice->requete("13#rmArt#root/c#b"), "b est bien supprimé");
  // Takes the name of the article just removed, so that restoring the old "b" meets an existing
  // one.
  ASSERT_EQ(creerArticle(*alice, "root/c", "b", "autre"), "b bien enregistré.");
  // The trash is looked up by full place: "a" was removed from root/c, so asking for it in root
  // finds nothing. A category that does not exist has a refusal of its own.
  const std::pair<std::string, std::string> cas[] = {
      {"49#retablir#root/c#jamais", "Rien à rétablir sous ce nom."},
      {"49#retablir#root#a", "Rien à rétablir sous ce nom."},
      {"49#retablir#root/nulle#a", "La catégorie dans laquelle vous êtes n'existe pas."},
      {"49#retablir#root/c#b", "Un élément de ce nom existe déjà."},
  };
  // The refused requests must leave the trash as it was: the administrator restores "a" from it
  // afterwards.
  for (const auto& [requete, refus] : cas) EXPECT_EQ(alice->requete(requete), refus) << requete;
  // Neither its remover nor its owner.
  EXPECT_EQ(bob->requete("49#retablir#root/c#a"),
            "Vous n'avez pas le droit de créer un article dans la catégorie c.");
  // The administrator may.
  EXPECT_EQ(administrateur()->requete("49#retablir#root/c#a"), "a rétabli.");
  // Its entry left the trash with it.
  EXPECT_EQ(alice->requete("49#retablir#root/c#a"), "Rien à rétablir sous ce nom.");
}

TEST_F(Corbeille, AReaderWithoutTheRightSeesNothingInTheTrash) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#prive"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/prive", "a", "secret"), "a bien enregistré.");
  // The category is closed, not the article, whose own flags stay open. What hides the entry from
  // bob is thus the right on the place it came from.
  ASSERT_EQ(alice->requete(std::string("06#mdCatD#root#prive#") + kProprietaireSeul),
            "Catégorie modifiée.");
  ASSERT_EQ(alice->requete("13#rmArt#root/prive#a"), "a est bien supprimé");
  EXPECT_EQ(lire(*bob, "48#corbeille#root"), kVide);
  // Even when he names the closed category, bob is told that the trash is empty, whereas a
  // category that does not exist gives a refusal.
  EXPECT_EQ(lire(*bob, "48#corbeille#root/prive"), kVide);
  // The owner still sees the entry, which proves that bob's empty answers hide something real.
  EXPECT_EQ(sansDates(lire(*alice, "48#corbeille#root")),
            (std::vector<std::string>{"alice | article | root/prive/a"}));
  EXPECT_EQ(lire(*alice, "48#corbeille#root/absente"),
            "refus: La catégorie dans laquelle vous êtes n'existe pas.");
}

TEST_F(Corbeille, AMoveTakesTheTextHistoryAndSearchAlong) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#d"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#sous"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c/sous", "a", "baleine"), "a bien enregistré.");
  ASSERT_EQ(wikitest::editer(*alice, "root/c/sous", "a", "baleine", "baleine bleue"),
            "baleine|a bien modifié.");
  // The fields are the category that holds the article, its name, then the category that receives
  // it.
  EXPECT_EQ(alice->requete("51#deplacer#root/c/sous#a#root/d"), "a déplacé dans root/d.");
  EXPECT_EQ(wikitest::lire(*alice, "root/d", "a"), "baleine bleue");
  EXPECT_EQ(wikitest::lire(*alice, "root/c/sous", "a"), "refus: Article non trouvé.");
  const std::string revisions = lire(*alice, "35#historique#root/d#a");
  // The creation and the edit, made at the old path, now answer under the new one; the move itself
  // adds no revision.
  EXPECT_EQ(std::count(revisions.begin(), revisions.end(), '\n'), 2) << revisions;
  // The whole result is compared, so a leftover entry for root/c/sous/a would make the test fail.
  EXPECT_EQ(trouves(*alice, "baleine"), "root/d/a\n");
  // A category, with what it holds.
  EXPECT_EQ(alice->requete("51#deplacer#root#c#root/d"), "c déplacé dans root/d.");
  // Creating an article deep under the new path shows that the subcategory moved along and can be
  // written to there.
  ASSERT_EQ(creerArticle(*alice, "root/d/c/sous", "b", "orque"), "b bien enregistré.");
  EXPECT_EQ(trouves(*alice, "orque"), "root/d/c/sous/b\n");
  EXPECT_EQ(sansDates(lire(*alice, "39#modifications#1")),
            (std::vector<std::string>{"alice | création | root/d/c/sous/b"}));
}

TEST_F(Corbeille, MoveRefusals) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#enfant"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#ferme"), "Catégorie créée.");
  ASSERT_EQ(alice->requete(std::string("06#mdCatD#root#ferme#") + kProprietaireSeul),
            "Catégorie modifiée.");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "texte"), "a bien enregistré.");
  // Gives root/c an "a" of its own, so that moving the one of the root there meets a name already
  // taken.
  ASSERT_EQ(creerArticle(*alice, "root/c", "a", "autre"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "garde", "texte"), "garde bien enregistré.");
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#garde#") + kProprietaireSeul),
            "Article modifiée.");
  // The pointer does not own its client: alice and bob are held by the test and outlive the table.
  struct Cas {
    ClientTest* client;
    std::string requete;
    std::string refus;
  };
  // Moving "a" to where it already is counts as a name already taken. A category is refused both
  // itself and its own child as destination, since the subtree would be cut off from the root.
  // Bob's two cases show that a move needs the right to remove at the source and the right to
  // create at the destination.
  const Cas cas[] = {
      {alice.get(), "51#deplacer#root#absent#root/c", "absent non trouvé."},
      {alice.get(), "51#deplacer#root#a#root/nulle",
       "La catégorie dans laquelle vous êtes n'existe pas."},
      {alice.get(), "51#deplacer#root#a#root/c", "Un élément de ce nom existe déjà."},
      {alice.get(), "51#deplacer#root#a#root", "Un élément de ce nom existe déjà."},
      {alice.get(), "51#deplacer#root#c#root/c",
       "Une catégorie ne peut pas être déplacée dans elle-même."},
      {alice.get(), "51#deplacer#root#c#root/c/enfant",
       "Une catégorie ne peut pas être déplacée dans elle-même."},
      {bob.get(), "51#deplacer#root#garde#root/c", "Vous n'avez pas le droit de supprimer garde."},
      {bob.get(), "51#deplacer#root#a#root/ferme",
       "Vous n'avez pas le droit de créer un article dans la catégorie ferme."},
  };
  for (const auto& c : cas) EXPECT_EQ(c.client->requete(c.requete), c.refus) << c.requete;
  // After the refusals the article is still in its place with its text.
  EXPECT_EQ(wikitest::lire(*alice, "root", "a"), "texte");
}

TEST_F(Corbeille, AMoveWaitsForNoEditorItIsRefused) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root#d"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a", "v1"), "a bien enregistré.");
  // Sent by hand to stop halfway through an edit. The answer is "#t" followed by the length of the
  // present text, 2 for "v1"; the two parts may arrive separately, so at least three bytes are
  // awaited. The edit then stays open until the upload.
  alice->envoyer("12#mdArt#root/c#a#a");
  ASSERT_EQ(recevoirAuMoins(*alice, 3), "#t2");
  // The article itself, and the category that holds it.
  EXPECT_EQ(bob->requete("51#deplacer#root/c#a#root/d"),
            "a est actuellement en cours de modification.");
  // Moving the category would change the path of the article under edit, so an edit further down
  // blocks it too.
  EXPECT_EQ(bob->requete("51#deplacer#root#c#root/d"),
            "c est actuellement en cours de modification.");
  // The rest of the exchange has a fixed order: "ok" brings the old text, the new one is sent, and
  // its confirmation ends the edit.
  alice->envoyer("ok");
  ASSERT_EQ(alice->suivant(), "v1");
  alice->televerser("v2");
  ASSERT_EQ(alice->suivant(), "a bien modifié.");
  // The same request as the one refused above now passes, so it was the open edit that blocked it.
  // The article must arrive with the text of that edit.
  EXPECT_EQ(bob->requete("51#deplacer#root#c#root/d"), "c déplacé dans root/d.");
  EXPECT_EQ(wikitest::lire(*bob, "root/d/c", "a"), "v2");
}

TEST_F(Corbeille, APasswordChangesWhenTheOldOneIsGiven) {
  auto alice = inscrit("alice");
  EXPECT_EQ(motDePasse(*alice, "faux", "nouveau"), "Ancien mot de passe incorrect.");
  EXPECT_EQ(motDePasse(*alice, "pw-alice", "nouveau"), "Mot de passe changé.");
  // The change counts at once, even in the session that made it: the former password is no longer
  // accepted as the old one.
  EXPECT_EQ(motDePasse(*alice, "pw-alice", "encore"), "Ancien mot de passe incorrect.");
  ClientTest autre;
  ASSERT_TRUE(autre.connecter());
  // Tried on a second connection, so the result does not depend on the session that changed the
  // password. The failed login leaves the connection usable for the next one.
  EXPECT_FALSE(autre.identifier("alice", "pw-alice"));
  EXPECT_TRUE(autre.identifier("alice", "nouveau"));
  // The administrator's lives in infos_serveur.
  const std::string avant = serveur_.lireFichier("infos_serveur");
  EXPECT_EQ(motDePasse(*administrateur(), "secret", "autre"), "Mot de passe changé.");
  // No save is requested in this test, so the file has to be rewritten by the change itself.
  EXPECT_NE(serveur_.lireFichier("infos_serveur"), avant);
  ClientTest admin;
  ASSERT_TRUE(admin.connecter());
  EXPECT_TRUE(admin.identifier("admin", "autre"));
}

TEST_F(Corbeille, TheFourChangesOutliveAKill) {
  {
    auto alice = inscrit("alice");
    ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
    ASSERT_EQ(alice->requete("05#mkCat#root#sauve"), "Catégorie créée.");
    ASSERT_EQ(creerArticle(*alice, "root/c", "a", "un"), "a bien enregistré.");
    ASSERT_EQ(creerArticle(*alice, "root/sauve", "s", "écrit"), "s bien enregistré.");
    ASSERT_EQ(creerArticle(*alice, "root/c", "parti", "deux"), "parti bien enregistré.");
    // Saved nodes move on disk; one created since goes to its new place at the next save.
    ASSERT_EQ(administrateur()->requete("30#enregistrer"),
              "L'enregistrement des données c'est bien déroulé.");
    // Created after the save, so at the kill its existence rests on wiki.db. The moves below send
    // saved nodes into it.
    ASSERT_EQ(alice->requete("05#mkCat#root#neuve"), "Catégorie créée.");
    ASSERT_EQ(alice->requete("13#rmArt#root/c#a"), "a est bien supprimé");
    ASSERT_EQ(alice->requete("49#retablir#root/c#a"), "a rétabli.");
    // Command 10 takes an article as well: the trash listing at the end calls "parti" an article.
    ASSERT_EQ(alice->requete("10#rmCat#root/c#parti"), "parti est bien supprimé");
    ASSERT_EQ(alice->requete("51#deplacer#root/sauve#s#root/neuve"), "s déplacé dans root/neuve.");
    // Moved after "parti" was removed from it, so the entry in the trash has to follow: it is
    // expected under root/neuve/c.
    ASSERT_EQ(alice->requete("51#deplacer#root#c#root/neuve"), "c déplacé dans root/neuve.");
    ASSERT_EQ(motDePasse(*alice, "pw-alice", "nouveau"), "Mot de passe changé.");
  }
  // The first pass starts from the save made before the changes, the second from the one made at
  // the end of the first pass. The same checks must hold in both.
  for (int fois = 0; fois < 2; ++fois) {
    // Twice: the replay over the files it left must give the same tree.
    serveur_.tuer();
    ServeurProcessus encore("", serveur_.repertoire());
    ASSERT_TRUE(encore.demarrer("")) << encore.sortie();
    ClientTest alice;
    ASSERT_TRUE(alice.connecter());
    ASSERT_TRUE(alice.identifier("alice", "nouveau"));
    EXPECT_EQ(wikitest::lire(alice, "root/neuve/c", "a"), "un");
    EXPECT_EQ(wikitest::lire(alice, "root/neuve", "s"), "écrit");
    EXPECT_EQ(wikitest::lire(alice, "root/sauve", "s"), "refus: Article non trouvé.");
    // The category c is no longer at the root, and neuve, the later one, comes after sauve.
    EXPECT_EQ(alice.requete("04#ls#root"), "root : [+ | sauve]    [+ | neuve]    ");
    EXPECT_EQ(sansDates(lire(alice, "48#corbeille#root")),
              (std::vector<std::string>{"alice | article | root/neuve/c/parti"}));
    // Saved only after the checks, so the first pass cannot owe its result to this save.
    if (fois == 0) {
      ASSERT_EQ(administrateur()->requete("30#enregistrer"),
                "L'enregistrement des données c'est bien déroulé.");
    }
  }
}

}  // namespace

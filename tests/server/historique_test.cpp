// The history commands through the real binary: historique, catRevision, diff, restaurer
// and modifications, their refusals in cat's order and what a user without the read
// right learns (nothing).
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

constexpr const char* kIntrouvable = "Article non trouvé.";
constexpr const char* kCategorie = "Pour entrer dans une catégorie veuillez entrer la commande cd.";
constexpr const char* kInterdit = "Vous n'avez pas le droit de lire cet article.";
constexpr const char* kRevisionIntrouvable = "Révision introuvable.";
// Every flag cleared but the owner's three.
constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";
// One line of a listing of revisions or of recent changes starts with its date.
constexpr const char* kDate = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

using wikitest::creerArticle;
using wikitest::inscrit;
using wikitest::recevoirAuMoins;

std::string lire(ClientTest& c, const std::string& requete) {
  return wikitest::echangeLecture(c, requete);
}

bool correspond(const std::string& texte, const std::string& motif) {
  return std::regex_match(texte, std::regex(motif));
}

class Historique : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  ServeurProcessus serveur_;
};

TEST_F(Historique, RefusalsFollowTheChecksOfCatThenTheRevision) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "texte"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "secret", "caché"), "secret bien enregistré.");
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#secret#") + kProprietaireSeul),
            "Article modifiée.");
  struct Cas {
    ClientTest* client;
    std::string requete;
    const char* refus;
  };
  const Cas cas[] = {
      {alice.get(), "35#historique#root#absent", kIntrouvable},
      {alice.get(), "35#historique#nulle/part#a", kIntrouvable},
      {alice.get(), "35#historique#root#c", kCategorie},
      {bob.get(), "35#historique#root#secret", kInterdit},
      {alice.get(), "36#catRevision#root#absent#1", kIntrouvable},
      {alice.get(), "36#catRevision#root#c#1", kCategorie},
      {bob.get(), "36#catRevision#root#secret#1", kInterdit},
      // Without the read right, not even whether a revision exists.
      {bob.get(), "36#catRevision#root#secret#999", kInterdit},
      {alice.get(), "36#catRevision#root#a#0", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#2", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#un", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#-1", kRevisionIntrouvable},
      {alice.get(), "37#diff#root#absent#1#1", kIntrouvable},
      {alice.get(), "37#diff#root#c#1#1", kCategorie},
      {bob.get(), "37#diff#root#secret#1#9", kInterdit},
      {alice.get(), "37#diff#root#a#1#2", kRevisionIntrouvable},
      {alice.get(), "37#diff#root#a#x#1", kRevisionIntrouvable},
      {alice.get(), "37#diff#root#a#1", kRevisionIntrouvable},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(lire(*c.client, c.requete), std::string("refus: ") + c.refus) << c.requete;
  }
}

TEST_F(Historique, ANewArticleHasItsTextAsRevisionOne) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "bonjour\n"), "a bien enregistré.");
  EXPECT_TRUE(correspond(lire(*bob, "35#historique#root#a"),
                         std::string("1 \\| ") + kDate + " \\| alice \\| 8\n"));
  EXPECT_EQ(lire(*bob, "36#catRevision#root#a#1"), "bonjour\n");
  EXPECT_EQ(lire(*bob, "37#diff#root#a#1#1"), "Aucune différence.");
}

TEST_F(Historique, RestoreRefusesAsMdArtDoesAndWhileTheArticleIsEdited) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "v1"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "secret", "caché"), "secret bien enregistré.");
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#secret#") + kProprietaireSeul),
            "Article modifiée.");
  const std::pair<std::string, std::string> cas[] = {
      {"38#restaurer#root#absent#1", "absent non trouvé."},
      {"38#restaurer#root#c#1", "Pour modifier une catégorie veuillez entrer la commande mdCat"},
      {"38#restaurer#root#secret#1", "Vous n'avez pas le droit de modifier secret."},
      {"38#restaurer#root#secret#999", "Vous n'avez pas le droit de modifier secret."},
      {"38#restaurer#root#a#999", kRevisionIntrouvable},
      {"38#restaurer#root#a#zz", kRevisionIntrouvable},
  };
  for (const auto& [requete, refus] : cas) EXPECT_EQ(bob->requete(requete), refus) << requete;
  // alice edits the text: from the invitation to the final reply the article is locked.
  alice->envoyer("12#mdArt#root#a#a");
  ASSERT_EQ(recevoirAuMoins(*alice, 3), "#t2");
  EXPECT_EQ(bob->requete("38#restaurer#root#a#1"), "a est actuellement en cours de modification.");
  alice->envoyer("ok");
  ASSERT_EQ(alice->suivant(), "v1");
  alice->televerser("v2");
  ASSERT_EQ(alice->suivant(), "a bien modifié.");
  EXPECT_EQ(bob->requete("38#restaurer#root#a#1"), "a restauré à la révision 1.");
}

}  // namespace

// Follows through the real binary: suivre, nePlusSuivre and suivis, the notices of each
// kind of change to a followed node or below a followed category, what a follower without
// the read right learns (nothing), a follow that goes with its node's rename, a removal's
// notice as the last, and the notices kept for absent followers (at most 20, then their
// count), which survive a kill of the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/decoupeur.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::creerArticle;
using wikitest::editer;
using wikitest::inscrit;
using wikitest::ServeurProcessus;

constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";
constexpr const char* kTous = "1#1#1#1#1#1#1#1#1";

// Every message that arrives until nothing comes for a moment (notices set aside
// earlier first), cut at their markers.
std::vector<std::string> recues(ClientTest& c, std::chrono::milliseconds calme = 400ms) {
  const Decoupeur decoupeur;
  // What came glued to an earlier reply (the identification's) is cut the same way.
  std::vector<std::string> messages;
  for (const std::string& mis : c.notices()) {
    for (const Message& m : decoupeur.decouper(mis)) messages.push_back(m.texte);
  }
  c.notices().clear();
  while (const auto recu = c.recevoir(calme)) {
    if (recu->empty()) break;
    for (const Message& m : decoupeur.decouper(*recu)) messages.push_back(m.texte);
  }
  return messages;
}

std::string suivis(ClientTest& c) { return wikitest::echangeLecture(c, "47#suivis"); }

std::string avis(const std::string& texte) { return "99#Suivi : " + texte; }

// Quits and waits until the server has closed the connection: the user is absent then.
void partir(ClientTest& c) {
  c.envoyer("86");
  EXPECT_TRUE(c.attendreFermeture());
}

class Suivis : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie();
    alice_ = inscrit("alice");
    ASSERT_EQ(alice_->requete("05#mkCat#root#c"), "Catégorie créée.");
    ASSERT_EQ(creerArticle(*alice_, "root/c", "a", "v1"), "a bien enregistré.");
  }

  ServeurProcessus serveur_;
  std::unique_ptr<ClientTest> alice_;
};

TEST_F(Suivis, FollowUnfollowAndTheirRefusals) {
  auto bob = inscrit("bob");
  EXPECT_EQ(suivis(*bob), "refus: Vous ne suivez rien.");
  const std::pair<std::string, std::string> cas[] = {
      {"45#suivre#root/c#a", "Vous suivez a."},
      {"45#suivre#root/c#a", "Vous suivez déjà a."},
      {"45#suivre#root#c", "Vous suivez c."},
      {"45#suivre#root/c#absent", "absent non trouvé."},
      {"45#suivre#nulle/part#a", "a non trouvé."},
      {"45#suivre#root/c", "Arguments insuffisants."},
      {"46#nePlusSuivre#root#absent", "Vous ne suivez pas absent."},
      {"46#nePlusSuivre#root", "Arguments insuffisants."},
  };
  for (const auto& [requete, reponse] : cas) EXPECT_EQ(bob->requete(requete), reponse) << requete;
  EXPECT_EQ(suivis(*bob), "root/c\nroot/c/a\n");
  EXPECT_EQ(bob->requete("46#nePlusSuivre#root/c#a"), "Vous ne suivez plus a.");
  EXPECT_EQ(bob->requete("46#nePlusSuivre#root/c#a"), "Vous ne suivez pas a.");
  EXPECT_EQ(suivis(*bob), "root/c\n");
}

TEST_F(Suivis, EveryChangeBelowAFollowedCategoryIsToldToOthersNotToItsAuthor) {
  auto bob = inscrit("bob");
  ASSERT_EQ(bob->requete("45#suivre#root#c"), "Vous suivez c.");
  ASSERT_EQ(editer(*alice_, "root/c", "a", "v1", "v2"), "v1|a bien modifié.");
  ASSERT_EQ(recues(*bob), std::vector<std::string>{avis("alice a modifié root/c/a.")});

  struct Cas {
    std::string requete;
    std::string reponse;
    std::string notice;
  };
  const Cas cas[] = {
      {"05#mkCat#root/c#d", "Catégorie créée.", "alice a créé root/c/d."},
      {std::string("14#mdArtD#root/c#a#") + kTous, "Article modifiée.",
       "alice a changé les droits de root/c/a."},
      {"38#restaurer#root/c#a#1", "a restauré à la révision 1.",
       "alice a restauré la révision 1 de root/c/a."},
      {"07#mdCat#root/c#d#e", "Catégorie modifiée.", "alice a renommé en e root/c/d."},
      {"10#rmCat#root/c#e", "e est bien supprimé", "alice a supprimé root/c/e."},
  };
  for (const Cas& c : cas) {
    ASSERT_EQ(alice_->requete(c.requete), c.reponse) << c.requete;
    EXPECT_EQ(recues(*bob), std::vector<std::string>{avis(c.notice)}) << c.requete;
  }
  // His own change is not sent to him; alice, who follows nothing, gets nothing.
  ASSERT_EQ(editer(*bob, "root/c", "a", "v1", "v3"), "v1|a bien modifié.");
  EXPECT_TRUE(recues(*bob).empty());
  EXPECT_TRUE(recues(*alice_).empty());
}

TEST_F(Suivis, AFollowerWithoutTheReadRightLearnsNothing) {
  auto bob = inscrit("bob");
  ASSERT_EQ(bob->requete("45#suivre#root/c#a"), "Vous suivez a.");
  ASSERT_EQ(creerArticle(*alice_, "root/c", "secret", "x"), "secret bien enregistré.");
  ASSERT_EQ(alice_->requete(std::string("14#mdArtD#root/c#secret#") + kProprietaireSeul),
            "Article modifiée.");
  // A node he may not read is refused as one that does not exist.
  EXPECT_EQ(bob->requete("45#suivre#root/c#secret"), "secret non trouvé.");
  EXPECT_EQ(bob->requete("45#suivre#root/c#rien"), "rien non trouvé.");
  // The rights change that hides a followed article is not told, nor what follows it.
  ASSERT_EQ(alice_->requete(std::string("14#mdArtD#root/c#a#") + kProprietaireSeul),
            "Article modifiée.");
  ASSERT_EQ(editer(*alice_, "root/c", "a", "v1", "v2"), "v1|a bien modifié.");
  ASSERT_EQ(alice_->requete("13#rmArt#root/c#secret"), "secret est bien supprimé");
  EXPECT_TRUE(recues(*bob).empty());
  EXPECT_EQ(suivis(*bob), "refus: Vous ne suivez rien.");
  // Readable again: told again.
  ASSERT_EQ(alice_->requete(std::string("14#mdArtD#root/c#a#") + kTous), "Article modifiée.");
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a changé les droits de root/c/a.")});
}

TEST_F(Suivis, AFollowGoesWithItsNodeAndARemovalIsTheLastNotice) {
  auto bob = inscrit("bob");
  ASSERT_EQ(bob->requete("45#suivre#root#c"), "Vous suivez c.");
  ASSERT_EQ(bob->requete("45#suivre#root/c#a"), "Vous suivez a.");
  // Followed twice (the category and the article): told once.
  ASSERT_EQ(alice_->requete("07#mdCat#root#c#d"), "Catégorie modifiée.");
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a renommé en d root/c.")});
  EXPECT_EQ(suivis(*bob), "root/d\nroot/d/a\n");
  ASSERT_EQ(editer(*alice_, "root/d", "a", "v1", "v2"), "v1|a bien modifié.");
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a modifié root/d/a.")});

  ASSERT_EQ(alice_->requete("10#rmCat#root#d"), "d est bien supprimé");
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a supprimé root/d.")});
  EXPECT_EQ(suivis(*bob), "refus: Vous ne suivez rien.");
  // A node made again at the same path is not followed.
  ASSERT_EQ(alice_->requete("05#mkCat#root#d"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice_, "root/d", "a", "v1"), "a bien enregistré.");
  ASSERT_EQ(editer(*alice_, "root/d", "a", "v1", "v2"), "v1|a bien modifié.");
  EXPECT_TRUE(recues(*bob).empty());
}

// A move carries the follows of the node and of what it holds; followers are told where.
TEST_F(Suivis, AMoveTakesTheFollowsAlong) {
  auto bob = inscrit("bob");
  ASSERT_EQ(alice_->requete("05#mkCat#root#archives"), "Catégorie créée.");
  ASSERT_EQ(bob->requete("45#suivre#root#c"), "Vous suivez c.");
  ASSERT_EQ(bob->requete("45#suivre#root/c#a"), "Vous suivez a.");
  ASSERT_EQ(alice_->requete("51#deplacer#root#c#root/archives"), "c déplacé dans root/archives.");
  EXPECT_EQ(recues(*bob),
            std::vector<std::string>{avis("alice a déplacé vers root/archives/c root/c.")});
  EXPECT_EQ(suivis(*bob), "root/archives/c\nroot/archives/c/a\n");
  ASSERT_EQ(editer(*alice_, "root/archives/c", "a", "v1", "v2"), "v1|a bien modifié.");
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a modifié root/archives/c/a.")});
}

// 25 changes while bob is away; his held mail comes first, then 20 notices and the count.
TEST_F(Suivis, AnAbsentFollowerGetsTwentyNoticesThenTheCountAfterHisMail) {
  {
    auto bob = inscrit("bob");
    ASSERT_EQ(bob->requete("45#suivre#root/c#a"), "Vous suivez a.");
    partir(*bob);
  }
  auto carol = inscrit("carol");
  ASSERT_EQ(carol->requete("45#suivre#root/c#a"), "Vous suivez a.");
  ASSERT_EQ(alice_->requete("22#send#bob#bonjour"), "Message bien envoyé.");
  std::vector<std::string> attendus = {"98#[alice|mail] alice : bonjour"};
  for (int i = 0; i < 25; ++i) {
    const char* droits = i % 2 == 0 ? "1#1#1#1#1#1#1#1#0" : kTous;
    ASSERT_EQ(alice_->requete(std::string("14#mdArtD#root/c#a#") + droits), "Article modifiée.");
    if (i < 20) attendus.push_back(avis("alice a changé les droits de root/c/a."));
  }
  attendus.push_back(
      avis("5 autres changements dans ce que vous suivez depuis votre dernière visite."));
  // carol, connected, had them live: none waits for her.
  EXPECT_EQ(recues(*carol).size(), 25u);
  partir(*carol);
  auto encore = std::make_unique<ClientTest>();
  ASSERT_TRUE(encore->connecter());
  ASSERT_TRUE(encore->identifier("carol", "pw-carol"));
  EXPECT_TRUE(recues(*encore).empty());

  auto bob = std::make_unique<ClientTest>();
  ASSERT_TRUE(bob->connecter());
  ASSERT_TRUE(bob->identifier("bob", "pw-bob"));
  EXPECT_EQ(recues(*bob), attendus);
  // Delivered once.
  partir(*bob);
  ASSERT_TRUE(bob->connecter());
  ASSERT_TRUE(bob->identifier("bob", "pw-bob"));
  EXPECT_TRUE(recues(*bob).empty());
}

TEST_F(Suivis, FollowsAndWaitingNoticesSurviveAKill) {
  {
    auto bob = inscrit("bob");
    ASSERT_EQ(bob->requete("45#suivre#root#c"), "Vous suivez c.");
    partir(*bob);
  }
  ASSERT_EQ(editer(*alice_, "root/c", "a", "v1", "v2"), "v1|a bien modifié.");
  alice_->fermer();
  serveur_.tuer();

  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie();
  auto bob = std::make_unique<ClientTest>();
  ASSERT_TRUE(bob->connecter());
  ASSERT_TRUE(bob->identifier("bob", "pw-bob"));
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a modifié root/c/a.")});
  EXPECT_EQ(suivis(*bob), "root/c\n");
  // The follow still holds: the next change comes live.
  auto alice = std::make_unique<ClientTest>();
  ASSERT_TRUE(alice->connecter());
  ASSERT_TRUE(alice->identifier("alice", "pw-alice"));
  ASSERT_EQ(alice->requete("05#mkCat#root/c#x"), "Catégorie créée.");
  EXPECT_EQ(recues(*bob), std::vector<std::string>{avis("alice a créé root/c/x.")});
}

}  // namespace

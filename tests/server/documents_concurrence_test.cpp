// The document commands contending for edit locks and names through the real binary
// (also run under ThreadSanitizer): an edit in progress blocks neither the server nor
// readers, the refusals and waits around a locked article, deletions during an edit,
// and creations or renames of one name at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::creerArticle;
using wikitest::inscrit;
using wikitest::lire;
using wikitest::recevoirAuMoins;
using wikitest::ServeurProcessus;

// Starts the text edit of root/`nom` and stops once the present text has arrived: the
// article's edit lock is then held by this connection until it uploads.
void commencerEdition(ClientTest& c, const std::string& nom, const std::string& present) {
  c.envoyer("12#mdArt#root#" + nom + "#" + nom);
  ASSERT_EQ(recevoirAuMoins(c, 2 + std::to_string(present.size()).size()),
            "#t" + std::to_string(present.size()));
  c.envoyer("ok");
  ASSERT_EQ(recevoirAuMoins(c, present.size()), present);
}

class DocumentsConcurrence : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }
  ServeurProcessus serveur_;
};

TEST_F(DocumentsConcurrence, WhileAnUploadWaitsOtherConnectionsListReadAndCreateElsewhere) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("11#mkArt#root#n"), "#t");
  // alice's upload holds the new article's lock; every reply below comes at once.
  EXPECT_EQ(bob->requete("04#ls#", 2s), "root : [L | n]    ");
  EXPECT_EQ(lire(*bob, "root", "n"), " ");
  EXPECT_EQ(bob->requete("12#mdArt#root#n#n", 2s), "n est actuellement en cours de modification.");
  EXPECT_EQ(bob->requete("05#mkCat#root#c", 2s), "Catégorie créée.");
  EXPECT_EQ(creerArticle(*bob, "root/c", "autre", "vite"), "autre bien enregistré.");
  EXPECT_EQ(bob->requete("09#findR#root#autre", 2s), "[ root/c/autre ] ");
  alice->televerser("fini");
  EXPECT_EQ(alice->suivant(), "n bien enregistré.");
  EXPECT_EQ(bob->requete("04#ls#"), "root : [a | n]    [+ | c]    ");
  EXPECT_EQ(lire(*bob, "root", "n"), "fini");
}

TEST_F(DocumentsConcurrence, MdArtOfALockedArticleIsRefusedUnlessForcedThenWaitsForTheLock) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "art", "v1"), "art bien enregistré.");
  commencerEdition(*alice, "art", "v1");
  EXPECT_EQ(bob->requete("12#mdArt#root#art#x"), "x est actuellement en cours de modification.");
  // Five fields: the fourth "-a" is not the force option.
  EXPECT_EQ(bob->requete("12#mdArt_root#art#x#-a#y"),
            "x est actuellement en cours de modification.");
  // Exactly four fields, the fourth "-a": bob waits for alice's edit to end.
  bob->envoyer("12#mdArt_root#art#art#-a");
  EXPECT_TRUE(bob->rienNArrive(500ms));
  alice->televerser("v2");
  EXPECT_EQ(alice->suivant(), "art bien modifié.");
  EXPECT_EQ(recevoirAuMoins(*bob, 3), "#t2");
  bob->envoyer("ok");
  EXPECT_EQ(bob->suivant(), "v2");
  bob->televerser("v3");
  EXPECT_EQ(bob->suivant(), "art bien modifié.");
  EXPECT_EQ(lire(*alice, "root", "art"), "v3");
}

TEST_F(DocumentsConcurrence, MdArtDWaitsWhileAnotherConnectionEditsTheArticle) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto carol = inscrit("carol");
  ASSERT_EQ(creerArticle(*bob, "root", "art", "v1"), "art bien enregistré.");
  commencerEdition(*alice, "art", "v1");
  bob->envoyer("14#mdArtD#root#art#1#1#1#0#0#0#0#1#0");
  EXPECT_TRUE(bob->rienNArrive(500ms));
  // Readers are not held up by the waiting mdArtD.
  EXPECT_EQ(carol->requete("04#ls#", 2s), "root : [L | art]    ");
  alice->televerser("v2");
  EXPECT_EQ(alice->suivant(), "art bien modifié.");
  EXPECT_EQ(bob->suivant(), "Article modifiée.");
  EXPECT_NE(bob->requete("23#lsd#root").find("[a | bob | art | 1 | 1 | 1 | 0 | 0 | 0 | 0 | 1 | 0]"),
            std::string::npos);
}

TEST_F(DocumentsConcurrence, AnArticleBeingEditedCanBeDeletedAndTheEditEndsCleanly) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto carol = inscrit("carol");
  ASSERT_EQ(creerArticle(*bob, "root", "art", "v1"), "art bien enregistré.");
  commencerEdition(*alice, "art", "v1");
  // A forced edit waits behind alice's; the deletion does not look at the article's lock.
  carol->envoyer("12#mdArt_root#art#art#-a");
  EXPECT_TRUE(carol->rienNArrive(300ms));
  EXPECT_EQ(bob->requete("13#rmArt#root#art", 2s), "art est bien supprimé");
  EXPECT_EQ(bob->requete("04#ls#"), "root : vide");
  alice->televerser("v2");
  EXPECT_EQ(alice->suivant(), "art bien modifié.");
  // The forced edit then finds the article gone.
  EXPECT_EQ(carol->suivant(), "art non trouvé.");
  // A new upload whose category is deleted meanwhile ends as well.
  ASSERT_EQ(bob->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("11#mkArt#root/c#n"), "#t");
  EXPECT_EQ(bob->requete("10#rmCat#root#c", 2s), "c est bien supprimé");
  alice->televerser("texte");
  EXPECT_EQ(alice->suivant(), "n bien enregistré.");
  EXPECT_EQ(bob->requete("04#ls#"), "root : vide");
  EXPECT_EQ(alice->requete("04#ls#root/c"), "f#La catégorie root/c n'existe pas.");
}

// Sends `requetes[i]` on client i, all at about the same moment; the replies in order.
std::vector<std::string> enMemeTemps(std::vector<std::unique_ptr<ClientTest>>& clients,
                                     const std::vector<std::string>& requetes) {
  std::vector<std::string> reponses(clients.size());
  std::atomic<int> prets{0};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    threads.emplace_back([&, i] {
      ++prets;
      while (prets.load() < static_cast<int>(clients.size())) std::this_thread::yield();
      reponses[i] = clients[i]->requete(requetes[i]);
    });
  }
  for (auto& t : threads) t.join();
  return reponses;
}

TEST_F(DocumentsConcurrence, CreationsAndRenamesToOneNameAtOnceLetOnlyOneSucceed) {
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < 12; ++i) clients.push_back(inscrit("u" + std::to_string(i)));
  for (int essai = 0; essai < 3; ++essai) {
    const std::string n = std::to_string(essai);
    // Categories and articles of one name, asked for at once.
    std::vector<std::string> requetes;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      requetes.push_back(i % 2 == 0 ? "05#mkCat#root#nom" + n : "11#mkArt#root#nom" + n);
    }
    int reussis = 0;
    const auto reponses = enMemeTemps(clients, requetes);
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (reponses[i] == "Catégorie créée.") {
        ++reussis;
      } else if (reponses[i] == "#t") {
        ++reussis;
        clients[i]->televerser("t");
        EXPECT_EQ(clients[i]->suivant(), "nom" + n + " bien enregistré.");
      } else {
        EXPECT_TRUE(reponses[i] == "Cette catégorie existe déjà." ||
                    reponses[i] ==
                        "Cet article existe déjà veuillez changer de nom ou le modifier.")
            << reponses[i];
      }
    }
    EXPECT_EQ(reussis, 1) << essai;
    // Renames of distinct categories to one name, at once.
    requetes.clear();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const std::string k = "k" + n + "_" + std::to_string(i);
      ASSERT_EQ(clients[i]->requete("05#mkCat#root#" + k), "Catégorie créée.");
      requetes.push_back("07#mdCat#root#" + k + "#cible" + n);
    }
    reussis = 0;
    for (const auto& r : enMemeTemps(clients, requetes)) {
      if (r == "Catégorie modifiée.") {
        ++reussis;
      } else {
        EXPECT_EQ(r, "Cette catégorie existe déjà.");
      }
    }
    EXPECT_EQ(reussis, 1) << essai;
    EXPECT_EQ(clients[0]->requete("08#find#root#cible" + n), "[ root/cible" + n + " ] ");
  }
}

// Connections that create, re-rights and delete in one category all at once get their
// changes run together under the server lock: each gets exactly its own replies, in its
// order, and the category ends as it began.
TEST_F(DocumentsConcurrence, ManyConnectionsChangingOneCategoryAtOnceEachGetTheirOwnReplies) {
  constexpr int kConnexions = 12, kTours = 60;
  std::vector<std::unique_ptr<ClientTest>> clients;
  for (int i = 0; i < kConnexions; ++i) {
    clients.push_back(inscrit("w" + std::to_string(i)));
    ASSERT_EQ(creerArticle(*clients.back(), "root", "a" + std::to_string(i), "x"),
              "a" + std::to_string(i) + " bien enregistré.");
  }
  const std::string avant = clients[0]->requete("04#ls#root");
  std::vector<std::thread> threads;
  std::atomic<int> fautes{0};
  for (int i = 0; i < kConnexions; ++i) {
    threads.emplace_back([&, i] {
      ClientTest& c = *clients[i];
      const std::string moi = std::to_string(i);
      for (int t = 0; t < kTours; ++t) {
        const std::string nom = "c" + moi + "_" + std::to_string(t);
        if (c.requete("05#mkCat#root#" + nom) != "Catégorie créée." ||
            c.requete("14#mdArtD#root#a" + moi + "#1#1#1#1#1#1#1#1#" + (t % 2 ? "1" : "0")) !=
                "Article modifiée." ||
            c.requete("10#rmCat#root#" + nom) != nom + " est bien supprimé") {
          fautes.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(fautes.load(), 0);
  EXPECT_EQ(clients[0]->requete("04#ls#root"), avant);
}

}  // namespace

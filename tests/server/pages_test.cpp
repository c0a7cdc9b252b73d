// The lists that page, through the real binary: chercher and modifications with a page
// number give that page of 50 after a line with the total, only what the requester may
// read counted; without it they answer as they always have.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using wikitest::ClientTest;
using wikitest::ServeurProcessus;

constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";
constexpr int kArticles = 120;  // 118 that bob may read

std::size_t lignes(const std::string& texte) {
  return static_cast<std::size_t>(std::count(texte.begin(), texte.end(), '\n'));
}

std::vector<std::string> decouper(const std::string& texte) {
  std::vector<std::string> l;
  for (std::size_t debut = 0; debut < texte.size();) {
    const std::size_t fin = texte.find('\n', debut);
    l.push_back(texte.substr(debut, fin - debut));
    debut = fin == std::string::npos ? texte.size() : fin + 1;
  }
  return l;
}

std::string premiereLigne(const std::string& texte) { return texte.substr(0, texte.find('\n')); }

class Pages : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie();
    alice_ = wikitest::inscrit("alice");
    bob_ = wikitest::inscrit("bob");
    for (int i = 0; i < kArticles; ++i) {
      const std::string nom = "a" + std::to_string(1000 + i);
      ASSERT_EQ(wikitest::creerArticle(*alice_, "root", nom, "commun " + nom),
                nom + " bien enregistré.");
    }
    for (const char* cache : {"a1000", "a1001"}) {
      ASSERT_EQ(alice_->requete(std::string("14#mdArtD#root#") + cache + "#" + kProprietaireSeul),
                "Article modifiée.");
    }
  }

  ServeurProcessus serveur_;
  std::unique_ptr<ClientTest> alice_;
  std::unique_ptr<ClientTest> bob_;
};

TEST_F(Pages, SearchPagesCountWhatTheRequesterMayRead) {
  struct Cas {
    std::string page;
    std::string enTete;
    std::size_t lignes;  // the header's included
  };
  const std::vector<Cas> cas = {
      {"1", "Résultats : 118, page 1 sur 3", 51}, {"2", "Résultats : 118, page 2 sur 3", 51},
      {"3", "Résultats : 118, page 3 sur 3", 19}, {"4", "Résultats : 118, page 4 sur 3", 1},
      {"0", "Résultats : 118, page 1 sur 3", 51}, {"x", "Résultats : 118, page 1 sur 3", 51},
  };
  std::string vus;
  for (const Cas& c : cas) {
    const std::string r = wikitest::chercher(*bob_, "root", "commun#" + c.page);
    EXPECT_EQ(premiereLigne(r), c.enTete) << c.page;
    EXPECT_EQ(lignes(r), c.lignes) << c.page;
    if (c.page == "1" || c.page == "2" || c.page == "3") vus += r.substr(r.find('\n') + 1);
  }
  // The three pages hold every readable article once.
  for (int i = 0; i < kArticles; ++i) {
    const std::string chemin = "root/a" + std::to_string(1000 + i) + " |";
    EXPECT_EQ(vus.find(chemin) != std::string::npos, i >= 2) << chemin;
  }
  // Without a page, or with an empty one: the first 50, no header.
  for (const std::string& requete : {std::string("commun"), std::string("commun#")}) {
    const std::string r = wikitest::chercher(*bob_, "root", requete);
    EXPECT_EQ(lignes(r), 50u) << requete;
    EXPECT_EQ(r.find("Résultats"), std::string::npos) << requete;
  }
  EXPECT_EQ(wikitest::chercher(*bob_, "root", "absent#2"),
            "Aucun article ne contient absent dans root et ses sous-catégories.");
}

TEST_F(Pages, RecentChangesPageTheirKChanges) {
  // alice's 120 creations and 2 rights changes; bob sees 118 creations.
  struct Cas {
    std::string requete;
    std::string enTete;
    std::size_t lignes;
  };
  const std::vector<Cas> cas = {
      {"39#modifications#1000#1", "Résultats : 118, page 1 sur 3", 51},
      {"39#modifications#1000#3", "Résultats : 118, page 3 sur 3", 19},
      {"39#modifications#60#2", "Résultats : 60, page 2 sur 2", 11},
      {"39#modifications#10#1", "Résultats : 10, page 1 sur 1", 11},
  };
  for (const Cas& c : cas) {
    const std::string r = wikitest::echangeLecture(*bob_, c.requete);
    EXPECT_EQ(premiereLigne(r), c.enTete) << c.requete;
    EXPECT_EQ(lignes(r), c.lignes) << c.requete;
  }
  // Without a page: the K changes as ever; page 2 is its lines 51 to 100.
  const std::vector<std::string> tout =
      decouper(wikitest::echangeLecture(*bob_, "39#modifications#1000"));
  ASSERT_EQ(tout.size(), 118u);
  EXPECT_EQ(tout.front().find("Résultats"), std::string::npos);
  std::vector<std::string> page2 =
      decouper(wikitest::echangeLecture(*bob_, "39#modifications#1000#2"));
  ASSERT_EQ(page2.size(), 51u);
  page2.erase(page2.begin());
  EXPECT_EQ(page2, std::vector<std::string>(tout.begin() + 50, tout.begin() + 100));
}

}  // namespace

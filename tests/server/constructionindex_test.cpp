// The search index built in the background through the real binary: searches while it
// runs, changes made meanwhile ending with their latest text, a kill during the build
// followed by its end at the next start.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <thread>

#include "search/indexrecherche.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using search::EtatIndex;
using search::IndexRecherche;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

// One article per transaction with a rest after each: the build lasts seconds.
constexpr const char* kLente = "recherche_lot=1\nrecherche_pause_ms=60\n";
constexpr int kArticlesA = 30;
constexpr int kArticlesB = 5;
constexpr const char* kDebut =
    "Construction de l'index de recherche : 35 articles à lire, en arrière-plan.\n";
constexpr const char* kConstruit = "Index de recherche construit : ";

std::string nom(char prefixe, int i) {
  return std::string(1, prefixe) + (i < 10 ? "0" : "") + std::to_string(i);
}

// mkArt with its upload, which must succeed.
void creer(ClientTest& c, const std::string& chemin, const std::string& nom,
           const std::string& texte) {
  ASSERT_EQ(wikitest::creerArticle(c, chemin, nom, texte), nom + " bien enregistré.");
}

std::string chercher(ClientTest& c, const std::string& mots) {
  return wikitest::chercher(c, "root", mots);
}

int lignes(const std::string& texte) {
  int n = 0;
  for (char c : texte) n += c == '\n';
  return n;
}

std::unique_ptr<ClientTest> identifie() {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->identifier("alice", "pw-alice"));
  return c;
}

// What the index of the stopped server's wiki.db holds: its state (the whole check, the
// counts against `articles`).
EtatIndex etatIndex(const ServeurProcessus& serveur, long long articles) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(serveur.chemin("wiki.db").c_str(), &db), SQLITE_OK);
  const EtatIndex etat = IndexRecherche::etat(db, true, articles);
  sqlite3_close(db);
  return etat;
}

// 35 articles made and saved (root/a/a00..a29, root/b/b00..b04, each holding "commun"
// and its own word "motNN"), then the index dropped: the next start builds it from the
// tree, slowly.
class ConstructionIndex : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(premier_.demarrer()) << premier_.sortie();
    {
      auto alice = std::make_unique<ClientTest>();
      ASSERT_TRUE(alice->connecter());
      ASSERT_TRUE(alice->inscrire("alice", "pw-alice"));
      ASSERT_EQ(alice->requete("05#mkCat#root#a"), "Catégorie créée.");
      ASSERT_EQ(alice->requete("05#mkCat#root#b"), "Catégorie créée.");
      for (int i = 0; i < kArticlesA; ++i) {
        creer(*alice, "root/a", nom('a', i), "commun mot" + std::to_string(i));
      }
      for (int i = 0; i < kArticlesB; ++i) {
        creer(*alice, "root/b", nom('b', i), "commun motb" + std::to_string(i));
      }
      auto admin = std::make_unique<ClientTest>();
      ASSERT_TRUE(admin->connecter());
      ASSERT_TRUE(admin->identifier(wikitest::kAdmin, wikitest::kMotDePasseAdmin));
      ASSERT_EQ(admin->requete("30"), "L'enregistrement des données c'est bien déroulé.");
    }
    premier_.tuer();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(premier_.chemin("wiki.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE recherche_etat", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // Its directory is the one the servers of the test reuse.
  ServeurProcessus premier_;
};

TEST_F(ConstructionIndex, SearchesAndChangesDuringTheBuildEndWithTheLatestTexts) {
  ServeurProcessus serveur(kLente, premier_.repertoire());
  ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie() << serveur.erreurs();
  EXPECT_NE(serveur.sortie().find(kDebut), std::string::npos) << serveur.sortie();
  auto alice = identifie();

  // What is not indexed yet is not found, and the reply says why.
  EXPECT_EQ(chercher(*alice, "absent"),
            "Aucun article ne contient absent dans root et ses sous-catégories, parmi les "
            "articles déjà indexés : l'index de recherche est en cours de construction, "
            "réessayez dans un moment.");
  const std::string partiel = chercher(*alice, "commun");
  EXPECT_LT(lignes(partiel), kArticlesA + kArticlesB) << partiel;

  // Changes to articles the build has not reached: an edit, a removal, renames of an
  // article and of a whole category, a creation.
  ASSERT_EQ(wikitest::editer(*alice, "root/a", "a29", "commun mot29", "commun nouveau"),
            "commun mot29|a29 bien modifié.");
  ASSERT_EQ(alice->requete("13#rmArt#root/a#a28"), "a28 est bien supprimé");
  ASSERT_EQ(alice->requete("12#mdArt#root/a#a27#r27"), "#t");
  ASSERT_EQ(alice->suivant(), "r27 bien modifié.");
  ASSERT_EQ(alice->requete("07#mdCat#root#b#c"), "Catégorie modifiée.");
  creer(*alice, "root/a", "neuf", "commun cree");
  EXPECT_EQ(chercher(*alice, "nouveau"), "root/a/a29 | commun «nouveau»\n");

  ASSERT_TRUE(serveur.attendreSortie(kConstruit, 60s)) << serveur.sortie();
  const std::string tout = chercher(*alice, "commun");
  EXPECT_EQ(lignes(tout), kArticlesA + kArticlesB) << tout;
  for (const char* perdu : {"root/a/a28 ", "root/a/a27 ", "root/b/"}) {
    EXPECT_EQ(tout.find(perdu), std::string::npos) << perdu << "\n" << tout;
  }
  EXPECT_EQ(chercher(*alice, "mot27"), "root/a/r27 | commun «mot27»\n");
  EXPECT_EQ(chercher(*alice, "motb4"), "root/c/b04 | commun «motb4»\n");
  EXPECT_EQ(chercher(*alice, "mot29"),
            "Aucun article ne contient mot29 dans root et ses sous-catégories.");
  EXPECT_EQ(chercher(*alice, "mot28"),
            "Aucun article ne contient mot28 dans root et ses sous-catégories.");
  alice.reset();
  serveur.tuer();
  EXPECT_EQ(etatIndex(serveur, kArticlesA + kArticlesB), EtatIndex::kIntact);
}

TEST_F(ConstructionIndex, AKilledBuildGoesOnAtTheNextStart) {
  {
    ServeurProcessus serveur(kLente, premier_.repertoire());
    ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie() << serveur.erreurs();
    auto alice = identifie();
    // Some articles indexed, not all of them.
    for (int i = 0; i < 200 && lignes(chercher(*alice, "commun")) < 3; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(serveur.sortie().find(kConstruit), std::string::npos);
    // The client leaves first: the port is free at once for the next start.
    alice.reset();
    serveur.tuer();
    EXPECT_EQ(etatIndex(serveur, -1), EtatIndex::kIncomplet);
  }
  ServeurProcessus serveur("", premier_.repertoire());
  ASSERT_TRUE(serveur.demarrer("")) << serveur.sortie() << serveur.erreurs();
  EXPECT_NE(serveur.sortie().find(
                "Index de recherche incomplet : sa construction reprend à partir de l'arbre des "
                "documents.\n"),
            std::string::npos)
      << serveur.sortie();
  ASSERT_TRUE(serveur.attendreSortie(kConstruit, 60s)) << serveur.sortie();
  auto alice = identifie();
  EXPECT_EQ(lignes(chercher(*alice, "commun")), kArticlesA + kArticlesB);
  alice.reset();
  serveur.tuer();
  EXPECT_EQ(etatIndex(serveur, kArticlesA + kArticlesB), EtatIndex::kIntact);
}

}  // namespace

// liens (code 53) through the real binary: the articles whose text links to one, only
// those the requester may read, kept with every change (edits, renames, removals), and
// the table built again from the texts at a start that finds none.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using wikitest::ClientTest;
using wikitest::liens;
using wikitest::ServeurProcessus;

// Nine flags, sent as they stand to both mdArtD and mdCatD. Once set, alice still gets "cache" and
// prive/j in her lists while bob gets neither.
constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";
// The reply for an article that may be read but has no link the requester may see; an absent
// article gets a different one.
constexpr const char* kAucune = "Aucune page ne mène ici.";

// The password is built from the name, "pw-" + nom, and the last test counts on that to sign bob
// in again. The checks are EXPECT because ASSERT needs a function returning void, so a client
// comes back even after a failure.
std::unique_ptr<ClientTest> inscrit(const std::string& nom) {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->inscrire(nom, "pw-" + nom)) << nom;
  return c;
}

std::unique_ptr<ClientTest> identifie(const std::string& nom, const std::string& motDePasse) {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->identifier(nom, motDePasse)) << nom;
  return c;
}

// A failed ASSERT leaves only this function: the calling test goes on.
void creer(ClientTest& c, const std::string& chemin, const std::string& nom,
           const std::string& texte) {
  ASSERT_EQ(wikitest::creerArticle(c, chemin, nom, texte), nom + " bien enregistré.");
}

// alice's articles around root/cours/a: b links it by name, c by path, "cache" (that bob
// may not read) and prive/j (in a category bob may not read) too, "code" only in code.
class Liens : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie();
    alice_ = inscrit("alice");
    bob_ = inscrit("bob");
    ASSERT_EQ(alice_->requete("05#mkCat#root#cours"), "Catégorie créée.");
    ASSERT_EQ(alice_->requete("05#mkCat#root#prive"), "Catégorie créée.");
    // Six articles in all, a number the rebuild test expects to find in the server's output.
    creer(*alice_, "root/cours", "a", "La cible.");
    creer(*alice_, "root/cours", "b", "Voir [[a]].");
    creer(*alice_, "root/cours", "c", "Voir [[cours/a|la cible]].");
    creer(*alice_, "root/cours", "cache", "[[a]]");
    creer(*alice_, "root/cours", "code", "`[[a]]`");
    creer(*alice_, "root/prive", "j", "[[root/cours/a]]");
    // Two ways of hiding a link from bob: the rights of the article itself here, those of its
    // category next.
    ASSERT_EQ(alice_->requete(std::string("14#mdArtD#root/cours#cache#") + kProprietaireSeul),
              "Article modifiée.");
    ASSERT_EQ(alice_->requete(std::string("06#mdCatD#root#prive#") + kProprietaireSeul),
              "Catégorie modifiée.");
  }

  // Declared before the clients, so destroyed after them.
  ServeurProcessus serveur_;
  std::unique_ptr<ClientTest> alice_;
  std::unique_ptr<ClientTest> bob_;
};

TEST_F(Liens, TheReadableArticlesThatLinkHereAndTheRefusals) {
  // The whole text is compared, so order counts too. "code" is missing even for alice, its link
  // being between backquotes.
  EXPECT_EQ(liens(*alice_, "root/cours", "a"),
            "root/cours/b\nroot/cours/c\nroot/cours/cache\nroot/prive/j\n");
  EXPECT_EQ(liens(*bob_, "root/cours", "a"), "root/cours/b\nroot/cours/c\n");
  // The path without "root/" reaches the same category.
  EXPECT_EQ(liens(*bob_, "cours", "a"), "root/cours/b\nroot/cours/c\n");
  struct Cas {
    std::string chemin;
    std::string nom;
    std::string reponse;
  };
  const std::vector<Cas> cas = {
      {"root/cours", "b", kAucune},
      {"root/cours", "absent", "Article non trouvé."},
      {"root", "cours", "Pour entrer dans une catégorie veuillez entrer la commande cd."},
      {"root/cours", "cache", "Vous n'avez pas le droit de lire cet article."},
  };
  for (const Cas& c : cas) EXPECT_EQ(liens(*bob_, c.chemin, c.nom), c.reponse) << c.nom;
  ClientTest anonyme;
  ASSERT_TRUE(anonyme.connecter());
  EXPECT_EQ(liens(anonyme, "root/cours", "a"), "Vous n'êtes pas identifié !!");
}

TEST_F(Liens, FollowEditsRenamesAndRemovals) {
  ASSERT_EQ(wikitest::editer(*alice_, "root/cours", "b", "Voir [[a]].", "Plus de lien."),
            "Voir [[a]].|b bien modifié.");
  // Renaming an article takes two replies, "#t" then the result; renaming a category takes one.
  ASSERT_EQ(alice_->requete("12#mdArt#root/cours#c#c2"), "#t");
  ASSERT_EQ(alice_->suivant(), "c2 bien modifié.");
  EXPECT_EQ(liens(*bob_, "root/cours", "a"), "root/cours/c2\n");
  // The category renamed: a name in it follows it, a path stays as written.
  creer(*alice_, "root/cours", "d", "[[a]]");
  ASSERT_EQ(alice_->requete("07#mdCat#root#cours#lecons"), "Catégorie modifiée.");
  // c2 drops out, its text still saying cours/a, and "cache" follows the rename but stays hidden
  // from bob.
  EXPECT_EQ(liens(*bob_, "root/lecons", "a"), "root/lecons/d\n");
  // Moved to the root, d's [[a]] names root/a.
  ASSERT_EQ(alice_->requete("51#deplacer#root/lecons#d#root"), "d déplacé dans root.");
  EXPECT_EQ(liens(*bob_, "root/lecons", "a"), kAucune);
  // d's link was written before root/a existed; creating the target is enough to make it count,
  // with d untouched.
  creer(*alice_, "root", "a", "Une autre cible.");
  EXPECT_EQ(liens(*bob_, "root", "a"), "root/d\n");
  ASSERT_EQ(alice_->requete("13#rmArt#root#d"), "d est bien supprimé");
  EXPECT_EQ(liens(*bob_, "root", "a"), kAucune);
}

TEST_F(Liens, BuiltFromTheTextsWhenWikiDbHasNone) {
  ASSERT_EQ(identifie(wikitest::kAdmin, wikitest::kMotDePasseAdmin)->requete("30"),
            "L'enregistrement des données c'est bien déroulé.");
  // The clients go and the server is killed before the table is dropped, so the running server
  // cannot write to it meanwhile.
  alice_.reset();
  bob_.reset();
  serveur_.tuer();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(serveur_.chemin("wiki.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE liens", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ServeurProcessus suivant("", serveur_.repertoire());
  ASSERT_TRUE(suivant.demarrer("")) << suivant.sortie();
  // The six are a, b, c, cache, code and j: "code" is read too, though it gives no link.
  EXPECT_NE(suivant.sortie().find("Table des liens entre pages construite : 6 articles lus en "),
            std::string::npos)
      << suivant.sortie();
  // Same answer as before the drop, so the rights still filter the rebuilt links.
  EXPECT_EQ(liens(*identifie("bob", "pw-bob"), "root/cours", "a"), "root/cours/b\nroot/cours/c\n");
}

}  // namespace

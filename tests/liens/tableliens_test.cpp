// The table of links in a real SQLite file, kept by its observer: an article's links
// replaced with its text, following renames and moves of the article or a category
// above it (a name in the article's category follows it, a path stays as written), the
// removals, and the backlinks in path order.
#include "liens/tableliens.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/changement.h"
#include "store/sqlite.h"
#include "tests/harness/repertoiretest.h"

namespace {

using store::Changement;
using store::Sorte;
using Chemins = std::vector<std::string>;

class TableLiens : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    ASSERT_EQ(sqlite3_open_v2((repertoire() + "/wiki.db").c_str(), &db_,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    store::Transaction t(db_);
    table_.creerSchema(db_);
    t.valider();
  }
  void TearDown() override {
    // The table's kept statements end with it, after this: the connection closes then.
    sqlite3_close_v2(db_);
    RepertoireTest::TearDown();
  }

  void changer(Sorte sorte, const std::string& chemin, const std::string& texte = "",
               const std::string& nouveauNom = "", bool categorie = false) {
    Changement c;
    c.sorte = sorte;
    c.chemin = chemin;
    c.texte = texte;
    c.nouveauNom = nouveauNom;
    c.categorie = categorie;
    store::Transaction t(db_);
    table_.enregistrer(db_, c);
    t.valider();
  }
  Chemins sources(const std::string& cible) { return liens::TableLiens::sources(db_, cible); }

  sqlite3* db_ = nullptr;
  liens::TableLiens table_;
};

TEST_F(TableLiens, NewOnlyTheFirstTime) {
  EXPECT_TRUE(table_.nouvelle());
  liens::TableLiens autre;
  store::Transaction t(db_);
  autre.creerSchema(db_);
  t.valider();
  EXPECT_FALSE(autre.nouvelle());
}

TEST_F(TableLiens, AnArticlesLinksFollowItsText) {
  changer(Sorte::kCreationArticle, "root/cours/b", "[[a]] et [[a|encore]]");
  changer(Sorte::kCreationArticle, "root/cours/c", "[[cours/a]] `[[d]]`");
  changer(Sorte::kCreationArticle, "root/z", "[[cours/a]]");
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/cours/b", "root/cours/c", "root/z"}));
  EXPECT_EQ(sources("root/cours/d"), Chemins{});
  changer(Sorte::kTexte, "root/cours/b", "plus de lien, sauf [[d]]");
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/cours/c", "root/z"}));
  EXPECT_EQ(sources("root/cours/d"), Chemins{"root/cours/b"});
  changer(Sorte::kRestauration, "root/cours/b", "[[a]]");
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/cours/b", "root/cours/c", "root/z"}));
  // A category's record changes no link.
  changer(Sorte::kCreationCategorie, "root/cours/e", "", "", true);
  changer(Sorte::kDroits, "root/cours/b");
  EXPECT_EQ(sources("root/cours/d"), Chemins{});
}

TEST_F(TableLiens, RenamesAndMovesTakeTheSourcesAlong) {
  changer(Sorte::kCreationArticle, "root/cours/b", "[[a]] [[cours/a]] [[autre/x]]");
  changer(Sorte::kCreationArticle, "root/cours/sous/c", "[[a]] [[cours/a]]");
  // The article renamed: its rows go with it.
  changer(Sorte::kRenommage, "root/cours/b", "", "b2");
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/cours/b2", "root/cours/sous/c"}));
  EXPECT_EQ(sources("root/autre/x"), Chemins{"root/cours/b2"});
  // The category renamed: a name in the category follows it, a path stays as written.
  changer(Sorte::kRenommage, "root/cours", "", "lecons", true);
  EXPECT_EQ(sources("root/lecons/a"), Chemins{"root/lecons/b2"});
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/lecons/b2", "root/lecons/sous/c"}));
  EXPECT_EQ(sources("root/lecons/sous/a"), Chemins{"root/lecons/sous/c"});
  EXPECT_EQ(sources("root/cours/sous/a"), Chemins{});
  // A move to another category is the same change of the path's start.
  table_.deplacer(db_, "root/lecons/sous", "root/autre/sous");
  EXPECT_EQ(sources("root/autre/sous/a"), Chemins{"root/autre/sous/c"});
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/autre/sous/c", "root/lecons/b2"}));
  // A name taken by a prefix of another ("lecons2") is not below it.
  changer(Sorte::kCreationArticle, "root/lecons2", "[[lecons/a]]");
  changer(Sorte::kRenommage, "root/lecons", "", "l", true);
  EXPECT_EQ(sources("root/lecons/a"), Chemins{"root/lecons2"});
}

TEST_F(TableLiens, RemovalsDropTheSourcesNotTheTargets) {
  changer(Sorte::kCreationArticle, "root/cours/b", "[[a]]");
  changer(Sorte::kCreationArticle, "root/cours/a", "[[b]]");
  changer(Sorte::kCreationArticle, "root/coursier", "[[cours/a]]");
  changer(Sorte::kSuppression, "root/cours/a");
  EXPECT_EQ(sources("root/cours/b"), Chemins{});
  EXPECT_EQ(sources("root/cours/a"), (Chemins{"root/cours/b", "root/coursier"}));
  changer(Sorte::kSuppression, "root/cours", "", "", true);
  EXPECT_EQ(sources("root/cours/a"), Chemins{"root/coursier"});
}

}  // namespace

// The answers kept by sourcesRetenues: given again while the table stays as it was (a
// rights change leaves it so), read again after a change; and one read while a change was
// being written, from the state before it, is dropped once that change is committed.
TEST_F(TableLiens, KeptAnswersNeverOutliveAChangeOrItsCommit) {
  int lectures = 0;
  const auto retenues = [&](const std::string& cible) {
    return table_.sourcesRetenues(cible, [&] {
      ++lectures;
      return sources(cible);
    });
  };
  changer(Sorte::kCreationArticle, "root/b", "[[a]]");
  table_.apresValidation();
  EXPECT_EQ(retenues("root/a"), Chemins{"root/b"});
  EXPECT_EQ(retenues("root/a"), Chemins{"root/b"});
  changer(Sorte::kDroits, "root/b");
  EXPECT_EQ(retenues("root/a"), Chemins{"root/b"});
  EXPECT_EQ(lectures, 1);
  changer(Sorte::kTexte, "root/b", "plus de lien");
  EXPECT_EQ(retenues("root/a"), Chemins{});
  EXPECT_EQ(lectures, 2);

  // A reader that took its snapshot before the commit of a change already being written.
  {
    store::Transaction t(db_);
    Changement c;
    c.sorte = Sorte::kTexte;
    c.chemin = "root/b";
    c.texte = "[[a]] de nouveau";
    table_.enregistrer(db_, c);
    EXPECT_EQ(table_.sourcesRetenues("root/a", [&] { return Chemins{}; }), Chemins{});
    t.valider();
  }
  table_.apresValidation();
  EXPECT_EQ(retenues("root/a"), Chemins{"root/b"});
  EXPECT_EQ(lectures, 3);
}

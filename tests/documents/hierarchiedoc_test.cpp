// The document registry: path look-up and the banned-texts list with its file.
#include "documents/hierarchiedoc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "accounts/utilisateur.h"
#include "tests/harness/repertoiretest.h"

namespace {

class HierarchieDocTest : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because building a HierarchieDoc reads files from the working
    // directory. Its console output is captured to keep it out of the test log.
    wikitest::RepertoireTest::SetUp();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    doc_ = std::make_unique<HierarchieDoc>();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<HierarchieDoc> doc_;
  Utilisateur alice_{"alice", nullptr, "x", "", 0};
};

// The table fixes the path rules: a "root" segment stays at the current node wherever it stands,
// so "x/root/y/z" reaches the same node as "root/x/y/z". An empty segment matches nothing, which
// is why "/root", "root//x" and "root/x/" give null. A path without any "/" gives the root,
// whatever its text.
TEST_F(HierarchieDocTest, RechercheDeChemin) {
  auto x = doc_->ajouterCategorie("x", nullptr, &alice_);
  auto y = doc_->ajouterCategorie("y", x.get(), &alice_);
  auto a = doc_->ajouterArticle("a", nullptr, "", &alice_);
  auto z = doc_->ajouterArticle("z", y.get(), "", &alice_);
  doc_->ajouterArticle("x", nullptr, "", &alice_);  // a second "x": the first one wins
  const std::shared_ptr<CategorieComposite> root = doc_->find("root");
  struct Cas {
    const char* chemin;
    std::shared_ptr<CategorieComposite> attendu;
  } cas[] = {
      {"", root},
      {"root", root},
      {"n'importe", root},
      {"root/x", x},
      {"root/x/y", y},
      {"x/y", y},
      {"root/root/x", x},
      {"x/root/y/z", z},
      {"root/x/y/z", z},
      {"root/a", a},
      {"root/a/b", nullptr},
      {"root/a/root", a},
      {"root/absent", nullptr},
      {"/root", nullptr},
      {"root/x/", nullptr},
      {"root//x", nullptr},
      {"/", nullptr},
  };
  // The shared pointer from `find` and the raw pointer from `getCategorieRoot` must designate the
  // same node.
  EXPECT_EQ(root.get(), doc_->getCategorieRoot());
  for (const Cas& c : cas) {
    EXPECT_EQ(doc_->find(c.chemin), c.attendu) << c.chemin;
  }
}

TEST_F(HierarchieDocTest, ListeDesTextesBannis) {
  auto a = doc_->ajouterArticle("a", nullptr, "", &alice_);
  auto b = doc_->ajouterArticle("b", nullptr, "", &alice_);
  EXPECT_EQ(doc_->lsArticleEnAttenteBannis(), "vide");
  // Removing an article that isn't listed reports false, leaves its mark alone and doesn't create
  // the file.
  EXPECT_FALSE(doc_->retirerArticleEnAttenteBannis(a.get()));
  EXPECT_EQ(a->getType(), "a");
  EXPECT_FALSE(existe("textes_bannis"));

  EXPECT_TRUE(doc_->ajouterArticleEnAttenteBannis(a.get()));
  // A second addition of the same article is refused, and the listing and file below show it once.
  EXPECT_FALSE(doc_->ajouterArticleEnAttenteBannis(a.get()));
  EXPECT_TRUE(doc_->ajouterArticleEnAttenteBannis(b.get()));
  EXPECT_EQ(a->getType(), "b");
  // Four spaces follow every entry, the last one included.
  EXPECT_EQ(doc_->lsArticleEnAttenteBannis(), "[ root/a ]    [ root/b ]    ");
  EXPECT_EQ(lire("textes_bannis"), "root/a\nroot/b\n");

  EXPECT_TRUE(doc_->retirerArticleEnAttenteBannis(a.get()));
  EXPECT_EQ(a->getType(), "a");
  // The file follows the list in memory at each change, so the removal is visible without an
  // explicit save.
  EXPECT_EQ(lire("textes_bannis"), "root/b\n");
  EXPECT_EQ(doc_->lsArticleEnAttenteBannis(), "[ root/b ]    ");
}

TEST_F(HierarchieDocTest, RestaurationDeTextesBannis) {
  auto cat = doc_->ajouterCategorie("cat", nullptr, &alice_);
  doc_->ajouterArticle("art", cat.get(), "", &alice_);
  doc_->ajouterArticle("b", nullptr, "", &alice_);
  // The second HierarchieDoc rebuilds its tree from the disk, so the nodes must be saved before it
  // is made.
  doc_->enregistrerEnDur();
  // Five cases: an article, a category, a missing node, the same article without its "root/"
  // prefix, and a name without "/".
  ecrire("textes_bannis", "root/cat/art\nroot/cat\nroot/disparu\ncat/art\nb\n");
  testing::internal::CaptureStdout();
  HierarchieDoc relu;
  const std::string sortie = testing::internal::GetCapturedStdout();
  // The category line and "b" (no "/": the root) are skipped silently.
  EXPECT_EQ(sortie, "fichier bannis : root/disparu n'a pas été trouvé dans la hiérarchie.\n");
  // Reading back doesn't merge duplicates: "root/cat/art" and "cat/art" lead to the same article,
  // which is listed twice under its full path.
  EXPECT_EQ(relu.getTextesEnAttenteBannis(),
            (std::vector<std::string>{"root/cat/art", "root/cat/art"}));
  EXPECT_EQ(relu.find("root/cat/art")->getType(), "b");
  // Restoring only reads: the file keeps its five lines, even those that gave no entry.
  EXPECT_EQ(lire("textes_bannis"), "root/cat/art\nroot/cat\nroot/disparu\ncat/art\nb\n");
  // The missing node is dropped at the next rewrite.
  relu.enregistrerArticleEnAttenteBannis();
  EXPECT_EQ(lire("textes_bannis"), "root/cat/art\nroot/cat/art\n");
}

TEST_F(HierarchieDocTest, RetirerEntreesBannisEnDessousDUnChemin) {
  auto cat = doc_->ajouterCategorie("cat", nullptr, &alice_);
  auto sous = doc_->ajouterCategorie("sous", cat.get(), &alice_);
  auto a = doc_->ajouterArticle("a", cat.get(), "", &alice_);
  auto b = doc_->ajouterArticle("b", sous.get(), "", &alice_);
  // "root/catalogue" begins with the characters of "root/cat" but isn't below it, so it tells a
  // path match from a plain prefix match.
  auto voisin = doc_->ajouterArticle("catalogue", nullptr, "", &alice_);
  for (Article* x : {a.get(), voisin.get(), b.get()}) doc_->ajouterArticleEnAttenteBannis(x);
  // Replaces the file behind the registry's back: the sentinel survives as long as nothing
  // rewrites the file, which makes a rewrite observable.
  ecrire("textes_bannis", "sentinelle\n");
  doc_->retirerEntreesBannis("root/absent");  // nothing changes: the file is not rewritten
  EXPECT_EQ(lire("textes_bannis"), "sentinelle\n");
  doc_->retirerEntreesBannis("root/cat/sous/b");
  // The rewrite comes from the list in memory, so the sentinel disappears and the remaining
  // entries keep their order of addition.
  EXPECT_EQ(lire("textes_bannis"), "root/cat/a\nroot/catalogue\n");
  doc_->ajouterArticleEnAttenteBannis(b.get());
  // Takes out both "root/cat/a" and the deeper "root/cat/sous/b" in one call, leaving only the
  // neighbour.
  doc_->retirerEntreesBannis("root/cat");
  EXPECT_EQ(lire("textes_bannis"), "root/catalogue\n");
}

TEST_F(HierarchieDocTest, EcritureImpossibleDeTextesBannis) {
  auto a = doc_->ajouterArticle("a", nullptr, "", &alice_);
  ::mkdir("textes_bannis", 0700);  // a directory: the file cannot be replaced
  testing::internal::CaptureStdout();
  // The addition succeeds although the file can't be written: the failure is only printed, and the
  // mark and the list in memory keep the change.
  EXPECT_TRUE(doc_->ajouterArticleEnAttenteBannis(a.get()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(textesdoc::kBannisEcriture) + "\n");
  EXPECT_EQ(a->getType(), "b");
  EXPECT_EQ(doc_->lsArticleEnAttenteBannis(), "[ root/a ]    ");
}

}  // namespace

// The document tree in memory: marks, rights, paths, listings, searches, the name index
// and shared ownership of removed nodes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/cimetiere.h"
#include "tests/harness/repertoiretest.h"

namespace {

std::vector<std::string> chemins(const std::vector<std::shared_ptr<CategorieComposite>>& noeuds) {
  std::vector<std::string> resultat;
  for (const auto& n : noeuds) resultat.push_back(n->absoluteAdresse());
  return resultat;
}

std::vector<bool> drapeaux(const struc_droits& d) {
  return {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso};
}

// Memory-only tests still run in a scratch directory: removals touch the disk.
class NoeudTest : public wikitest::RepertoireTest {
 protected:
  std::shared_ptr<Categorie> root_ = Categorie::creer("root", nullptr, nullptr);
};

TEST_F(NoeudTest, NouveauxNoeudsMarquesDroitsEtVerrous) {
  auto c = Categorie::creer("cours", root_.get(), nullptr);
  auto a = Article::creer("notes", c.get(), "abc", nullptr);
  EXPECT_EQ(c->getType(), "+");
  EXPECT_EQ(a->getType(), "a");
  for (CategorieComposite* n :
       {static_cast<CategorieComposite*>(c.get()), static_cast<CategorieComposite*>(a.get())}) {
    EXPECT_EQ(drapeaux(n->getDroits()), std::vector<bool>(9, true));
    EXPECT_FALSE(n->estLock());
    EXPECT_EQ(n->getProprietaire(), nullptr);
    const std::string repos = n->getType();
    n->lock();
    EXPECT_TRUE(n->estLock());
    EXPECT_EQ(n->getType(), "L");
    n->unlock();
    EXPECT_FALSE(n->estLock());
    EXPECT_EQ(n->getType(), repos);
  }
  a->changementDroits(false, true, false, true, true, false, false, true, false);
  EXPECT_EQ(drapeaux(a->getDroits()),
            (std::vector<bool>{false, true, false, true, true, false, false, true, false}));
  Utilisateur alice("alice", nullptr, "x", "", 0);
  a->setAppartientA(&alice);
  EXPECT_EQ(a->getProprietaire(), &alice);
}

TEST_F(NoeudTest, CheminsDepuisLaRacine) {
  auto x = Categorie::creer("x", root_.get(), nullptr);
  auto y = Article::creer("y", x.get(), "", nullptr);
  EXPECT_EQ(root_->absoluteAdresse(), "root");
  EXPECT_EQ(x->absoluteAdresse(), "root/x");
  EXPECT_EQ(y->absoluteAdresse(), "root/x/y");
  EXPECT_EQ(y->getParent(), x.get());
  EXPECT_EQ(root_->getParent(), nullptr);
}

// An edit ends on the mark the node should show: a denounced article shows "b" again.
TEST_F(NoeudTest, UnlockRendLaMarqueDeRepos) {
  auto a = Article::creer("a", root_.get(), "", nullptr);
  a->setType("b");
  a->lock();
  EXPECT_EQ(a->getType(), "L");
  a->setType("a");  // denunciation lifted while the edit runs: still shown locked
  EXPECT_EQ(a->getType(), "L");
  a->setType("b");
  a->unlock();
  EXPECT_EQ(a->getType(), "b");
  a->setType("a");
  a->lock();
  a->unlock();
  EXPECT_EQ(a->getType(), "a");
}

TEST_F(NoeudTest, LsEtLsDroitTextesExacts) {
  auto cours = Categorie::creer("cours", root_.get(), nullptr);
  EXPECT_EQ(cours->ls(), "cours : ");
  const std::string entete =
      "cours : Droits :\n"
      "     [a=article, +=catégorie | proprio | nom | deu | dlu | dsu | deg | dlg | dsg | deo | "
      "dlo | dso]\n";
  EXPECT_EQ(cours->lsDroit(), entete);

  Utilisateur bob("bob", nullptr, "x", "", 0);
  auto td = Categorie::creer("td", cours.get(), &bob);
  auto notes = Article::creer("notes", cours.get(), "", nullptr);
  notes->changementDroits(true, true, false, false, true, false, false, true, false);
  auto banni = Article::creer("banni", cours.get(), "", &bob);
  banni->setType("b");
  td->lock();
  EXPECT_EQ(cours->ls(), "cours : [L | td]    [a | notes]    [b | banni]    ");
  td->unlock();
  EXPECT_EQ(cours->ls(), "cours : [+ | td]    [a | notes]    [b | banni]    ");
  EXPECT_EQ(cours->lsDroit(), entete +
                                  "     [+ | bob | td | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1]\n"
                                  "     [a | 0 | notes | 1 | 1 | 0 | 0 | 1 | 0 | 0 | 1 | 0]\n"
                                  "     [b | bob | banni | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1]\n");
}

TEST_F(NoeudTest, FindEtFindRDansLOrdre) {
  // root: a(cat){ cible(cat){ cible(art) }, b(cat){ c(cat){ cible(art) } } }, cible(art)
  auto a = Categorie::creer("a", root_.get(), nullptr);
  auto cibleCat = Categorie::creer("cible", a.get(), nullptr);
  Article::creer("cible", cibleCat.get(), "", nullptr);
  auto b = Categorie::creer("b", a.get(), nullptr);
  auto c = Categorie::creer("c", b.get(), nullptr);
  Article::creer("cible", c.get(), "", nullptr);
  Article::creer("cible", root_.get(), "", nullptr);
  Categorie::creer("cible", root_.get(), nullptr);

  EXPECT_EQ(chemins(root_->findR("cible")),
            (std::vector<std::string>{"root/a/cible", "root/a/cible/cible", "root/a/b/c/cible",
                                      "root/cible", "root/cible"}));
  EXPECT_TRUE(root_->findR("personne").empty());
  EXPECT_TRUE(root_->findR("root").empty());  // never itself
  const auto direct = root_->find("cible");
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_FALSE(direct[0]->estCategorie());
  EXPECT_TRUE(direct[1]->estCategorie());
  EXPECT_EQ(root_->premierElement("cible"), direct[0]);
  EXPECT_TRUE(root_->find("personne").empty());
  EXPECT_EQ(root_->premierElement("personne"), nullptr);
}

// The name index must follow renames and removals and keep the children's order.
TEST_F(NoeudTest, IndexDesNomsSuitSetNomEtRetraits) {
  auto un = Article::creer("un", root_.get(), "", nullptr);
  auto deux = Article::creer("deux", root_.get(), "", nullptr);
  auto trois = Article::creer("x", root_.get(), "", nullptr);
  un->setNom("x");  // now two "x": the first in the children's order comes first
  EXPECT_EQ(chemins(root_->find("un")).size(), 0u);
  const auto x = root_->find("x");
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0], un);
  EXPECT_EQ(x[1], trois);
  EXPECT_EQ(root_->findR("x"), x);  // the recursive search sees the new name too
  EXPECT_TRUE(root_->findR("un").empty());
  EXPECT_EQ(root_->ls(), "root : [a | x]    [a | deux]    [a | x]    ");
  EXPECT_TRUE(root_->removeElement(un.get()));
  EXPECT_EQ(root_->premierElement("x"), trois);
  EXPECT_FALSE(root_->removeElement(un.get()));
  un->setNom("deux");  // removed: the former category's index is untouched
  EXPECT_EQ(root_->find("deux").size(), 1u);
  EXPECT_EQ(root_->nbElement(), 2);
}

TEST_F(NoeudTest, TailleEnOctets) {
  auto c = Categorie::creer("c", root_.get(), nullptr);
  EXPECT_EQ(c->size(), 0);
  Article::creer("trois", c.get(), "abc", nullptr);
  Article::creer("cinq", c.get(), "abcde", nullptr);
  Categorie::creer("vide", c.get(), nullptr);
  EXPECT_EQ(c->size(), 8);
  auto e = Article::creer("e", root_.get(), "\xc3\xa9", nullptr);  // "é" in UTF-8
  EXPECT_EQ(e->size(), 2);
  e->setContenue("l1\nl2\n");
  EXPECT_EQ(e->cat(), "l1\nl2\n");
  EXPECT_EQ(root_->size(), 14);
}

// A node taken out of its category stays valid while a command still holds it, and is
// freed once nobody does; a descendant held after its subtree is freed sees no parent.
TEST_F(NoeudTest, NoeudRetireViteTantQuIlEstTenu) {
  auto c = Categorie::creer("c", root_.get(), nullptr);
  auto tenu = Article::creer("a", c.get(), "texte", nullptr);
  std::weak_ptr<Categorie> temoin = c;
  CategorieComposite* brut = c.get();
  c.reset();
  EXPECT_TRUE(root_->removeElement(brut));
  EXPECT_TRUE(temoin.expired());          // freed with the subtree...
  EXPECT_EQ(tenu->getParent(), nullptr);  // ...while the held article stays valid
  EXPECT_EQ(tenu->absoluteAdresse(), "a");
  tenu->setNom("b");
  EXPECT_EQ(tenu->cat(), "texte");

  auto art = Article::creer("x", root_.get(), "y", nullptr);
  std::weak_ptr<Article> temoinArt = art;
  EXPECT_TRUE(root_->removeElement(art.get()));
  EXPECT_FALSE(temoinArt.expired());
  EXPECT_EQ(art->cat(), "y");
  art.reset();
  EXPECT_TRUE(temoinArt.expired());
}

TEST_F(NoeudTest, DetruireUneCategorieDetruitSesEnfants) {
  auto c = Categorie::creer("c", nullptr, nullptr);
  std::vector<std::weak_ptr<CategorieComposite>> enfants = {
      Article::creer("a", c.get(), "", nullptr), Categorie::creer("b", c.get(), nullptr),
      Article::creer("d", c.get(), "", nullptr)};
  c.reset();
  // A node whose last reference goes is freed at the next drain (the server drains under
  // its exclusive lock); until then its children are still held.
  EXPECT_FALSE(enfants[0].expired());
  cimetiere::viderCimetiere();
  for (const auto& e : enfants) EXPECT_TRUE(e.expired());
}

}  // namespace

namespace {

// The recursive search as the plain pre-order walk it must equal.
void parcoursReference(const Categorie& c, const std::string& nom,
                       std::vector<std::shared_ptr<CategorieComposite>>& resultat) {
  for (const auto& e : c.getElements()) {
    if (e->getNom() == nom) resultat.push_back(e);
    if (const auto* sous = dynamic_cast<const Categorie*>(e.get())) {
      parcoursReference(*sous, nom, resultat);
    }
  }
}

bool estDessous(const CategorieComposite* n, const CategorieComposite* ancetre) {
  for (const CategorieComposite* p = n; p != nullptr; p = p->getParent()) {
    if (p == ancetre) return true;
  }
  return false;
}

// Random additions, removals, renames and moves between categories of a tree and of
// detached subtrees; after each step findR of every category must give the walk's
// result, whichever way it searches (the tree's name index, or the walk when the name is
// common beside the subtree's size).
TEST_F(NoeudTest, FindRFollowsEveryChangeOfTheTreeAsThePlainWalkDoes) {
  testing::internal::CaptureStderr();  // removals of nodes never saved report rmdir/unlink
  // Many names, so that most are rare beside the tree's size (searched through the index),
  // and "a" common (searched by the walk in small subtrees).
  std::vector<std::string> noms = {"a", "a", "a", "a", "a", "a", "cible"};
  for (int i = 0; i < 30; ++i) noms.push_back("n" + std::to_string(i));
  for (unsigned graine = 1; graine <= 12; ++graine) {
    std::mt19937 hasard(graine);
    auto tirer = [&](std::size_t n) { return static_cast<std::size_t>(hasard() % n); };
    auto racine = Categorie::creer("root", nullptr, nullptr);
    std::vector<std::shared_ptr<CategorieComposite>> noeuds;  // every node ever made
    std::vector<std::shared_ptr<Categorie>> categories = {racine};
    for (int etape = 0; etape < 300; ++etape) {
      const std::size_t choix = tirer(10);
      const std::shared_ptr<Categorie> cible = categories[tirer(categories.size())];
      if (choix < 4 || noeuds.empty()) {
        const std::string& nom = noms[tirer(noms.size())];
        if (choix % 2 == 0) {
          auto c = Categorie::creer(nom, cible.get(), nullptr);
          categories.push_back(c);
          noeuds.push_back(c);
        } else {
          noeuds.push_back(Article::creer(nom, cible.get(), "", nullptr));
        }
      } else {
        const std::shared_ptr<CategorieComposite> n = noeuds[tirer(noeuds.size())];
        if (choix < 6) {
          if (Categorie* parent = n->getParent()) parent->removeElement(n.get());
        } else if (choix < 8) {
          n->setNom(noms[tirer(noms.size())]);
        } else if (!estDessous(cible.get(), n.get())) {
          cible->addElement(n);  // a move, or the return of a removed subtree
        }
      }
      for (const std::shared_ptr<Categorie>& c :
           {racine, categories[tirer(categories.size())], categories[tirer(categories.size())]}) {
        for (const std::string& nom : noms) {
          std::vector<std::shared_ptr<CategorieComposite>> attendu;
          parcoursReference(*c, nom, attendu);
          ASSERT_EQ(c->findR(nom), attendu) << "seed " << graine << ", step " << etape;
          const auto bruts = c->findRSansReference(nom);
          ASSERT_EQ(bruts.size(), attendu.size());
          for (std::size_t i = 0; i < bruts.size(); ++i) ASSERT_EQ(bruts[i], attendu[i].get());
        }
      }
    }
  }
  testing::internal::GetCapturedStderr();
  cimetiere::viderCimetiere();
}

}  // namespace

// The document store on disk: save, restore, removals, renames and temporary files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "tests/harness/repertoiretest.h"

namespace {

bool estRepertoire(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every file and directory under `racine`, one "path\n" each, sorted.
std::string inventaire(const std::string& racine) {
  std::vector<std::string> noms;
  std::function<void(const std::string&)> parcourir = [&](const std::string& dossier) {
    DIR* d = ::opendir(dossier.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string nom = e->d_name;
      if (nom == "." || nom == "..") continue;
      noms.push_back(dossier + "/" + nom);
      if (estRepertoire(dossier + "/" + nom)) parcourir(dossier + "/" + nom);
    }
    ::closedir(d);
  };
  parcourir(racine);
  std::sort(noms.begin(), noms.end());
  std::string texte;
  for (const auto& n : noms) texte += n + "\n";
  return texte;
}

// A text description of a tree (sorted by name, as the restore's order may differ):
// mark, name, owner to store, flags and text of every node.
std::string decrire(const CategorieComposite& n) {
  std::string texte = n.getType() + " " + n.getNom() + " [" + n.getNomProprietaire() + "]";
  const struc_droits d = n.getDroits();
  for (bool b : {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso}) {
    texte += b ? '1' : '0';
  }
  if (const auto* a = dynamic_cast<const Article*>(&n)) return texte + " <" + a->cat() + ">\n";
  std::vector<std::string> enfants;
  for (const auto& e : dynamic_cast<const Categorie&>(n).getElements()) {
    enfants.push_back(decrire(*e));
  }
  std::sort(enfants.begin(), enfants.end());
  texte += " {\n";
  for (const auto& e : enfants) texte += e;
  return texte + "}\n";
}

std::string drapeauxTexte(const std::shared_ptr<CategorieComposite>& n) {
  if (!n) return "<absent>";
  const struc_droits d = n->getDroits();
  std::string texte;
  for (bool b : {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso}) {
    texte += b ? '1' : '0';
  }
  return texte;
}

class StockageTest : public wikitest::RepertoireTest {
 protected:
  Utilisateur alice_{"alice", nullptr, "x", "", 0};
  Utilisateur bob_{"bob", nullptr, "x", "", 0};
};

TEST_F(StockageTest, EnregistrerPuisRestaurerRendLeMemeArbre) {
  std::string avant;
  {
    testing::internal::CaptureStdout();
    HierarchieDoc doc;
    testing::internal::GetCapturedStdout();
    Categorie* root = doc.getCategorieRoot();
    root->setAppartientA(&alice_);
    auto cours = doc.ajouterCategorie("cours", nullptr, &bob_);
    cours->changementDroits(true, false, true, false, true, false, true, false, true);
    doc.ajouterArticle("vide", cours.get(), "", &alice_);
    doc.ajouterArticle("fin", cours.get(), "ligne\n", &bob_);
    auto multi = doc.ajouterArticle("multi", cours.get(), "un\ndeux\n\ntrois", &alice_);
    multi->changementDroits(false, false, false, false, false, false, false, false, true);
    auto td = doc.ajouterCategorie("td", cours.get(), &alice_);
    doc.ajouterArticle("bin", td.get(), std::string("a\0b#1\r\n", 7), &bob_);
    doc.ajouterCategorie("creuse", nullptr, &alice_);
    doc.enregistrerEnDur();
    avant = decrire(*root);
  }
  EXPECT_EQ(lire("root/.root"), "alice#1#1#1#1#1#1#1#1#1#\n");
  EXPECT_EQ(lire("root/cours/.cours"), "bob#1#0#1#0#1#0#1#0#1#\n");
  EXPECT_EQ(lire("root/cours/fin"), "bob#1#1#1#1#1#1#1#1#1#\nligne\n\n");
  EXPECT_EQ(inventaire("root").find("/.~"), std::string::npos) << "no temporary file stays";

  HierarchieDoc relu;
  // Owners are names only until linked to accounts; the stored names survive.
  EXPECT_EQ(decrire(*relu.getCategorieRoot()), avant);
}

TEST_F(StockageTest, PremierDemarrageSansRoot) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  HierarchieDoc doc;
  const std::string sortie = testing::internal::GetCapturedStdout();
  const std::string erreurs = testing::internal::GetCapturedStderr();
  EXPECT_NE(erreurs.find("opendir"), std::string::npos);
  EXPECT_NE(sortie.find(textesdoc::kBannisLecture), std::string::npos);
  EXPECT_EQ(doc.getCategorieRoot()->nbElement(), 0);
  doc.getCategorieRoot()->setAppartientA(&alice_);
  doc.enregistrerEnDur();
  EXPECT_EQ(lire("root/.root"), "alice#1#1#1#1#1#1#1#1#1#\n");
}

// Rights lines as they may be found: short lines, missing files, no lines at all.
TEST_F(StockageTest, LignesDeDroitsLues) {
  ::mkdir("root", 0700);
  ::mkdir("root/sans", 0700);  // no rights file: flags from creation, no record
  ::mkdir("root/courte", 0700);
  ecrire("root/courte/.courte", "bob#1#0");
  ecrire("root/vide", "");              // no line: rights from creation
  ecrire("root/seul", "carl#0#1#x1#");  // rights line without line break, no text
  ecrire("root/texte", "dan#1#1#1#1#1#1#1#1#1#\nsans fin de ligne");
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  auto noeud = [&](const std::string& chemin) { return doc.find(chemin); };
  ASSERT_NE(noeud("root/sans"), nullptr);
  EXPECT_EQ(drapeauxTexte(noeud("root/sans")), "111111111");
  EXPECT_EQ(noeud("root/sans")->getNomProprietaire(), "");
  EXPECT_EQ(drapeauxTexte(noeud("root/courte")), "100000000");
  EXPECT_EQ(noeud("root/courte")->getNomProprietaire(), "bob");
  EXPECT_EQ(drapeauxTexte(noeud("root/vide")), "111111111");
  EXPECT_EQ(drapeauxTexte(noeud("root/seul")), "011000000");  // "x1" holds a 1
  EXPECT_EQ(std::dynamic_pointer_cast<Article>(noeud("root/seul"))->cat(), "");
  EXPECT_EQ(std::dynamic_pointer_cast<Article>(noeud("root/texte"))->cat(), "sans fin de ligne");
}

TEST_F(StockageTest, RetraitsSurLeDisque) {
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  Categorie* root = doc.getCategorieRoot();
  auto art = doc.ajouterArticle("art", nullptr, "t", &alice_);
  auto cat = doc.ajouterCategorie("cat", nullptr, &alice_);
  auto sous = doc.ajouterCategorie("sous", cat.get(), &alice_);
  doc.ajouterArticle("feuille", sous.get(), "f", &alice_);
  doc.enregistrerEnDur();
  ecrire("root/cat/ancien", "restes d'un ancien nom\n");  // a leftover of a rename
  ASSERT_TRUE(existe("root/art"));

  EXPECT_TRUE(root->removeElement(art.get()));
  EXPECT_FALSE(existe("root/art"));
  EXPECT_TRUE(root->removeElement(cat.get()));
  EXPECT_FALSE(existe("root/cat"));
  EXPECT_EQ(inventaire("root"), "root/.root\n");

  // Never saved: only the directory removal fails, and is reported.
  auto neuve = doc.ajouterCategorie("neuve", nullptr, &alice_);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(root->removeElement(neuve.get()));
  const std::string erreurs = testing::internal::GetCapturedStderr();
  EXPECT_EQ(erreurs.rfind("rmdir", 0), 0u) << erreurs;
  EXPECT_EQ(erreurs.find("unlink"), std::string::npos);
  // Not a child: false and nothing touched.
  EXPECT_FALSE(root->removeElement(sous.get()));

  HierarchieDoc relu;
  EXPECT_EQ(relu.getCategorieRoot()->nbElement(), 0);
}

// Temporary files of interrupted rewrites never come back as articles; the rights file
// of a category whose name begins with "~" (".~x") is not one of them.
TEST_F(StockageTest, TemporairesSupprimesAuDemarrage) {
  ::mkdir("root", 0700);
  ::mkdir("root/~x", 0700);
  ecrire("root/~x/.~x", "bob#0#0#0#0#0#0#0#0#0#\n");
  ecrire("root/~x/.~.~x", "interrompu");
  ecrire("root/.~article", "interrompu");
  ecrire("root/article", "bob#1#1#1#1#1#1#1#1#1#\nok\n");
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(doc.getCategorieRoot()->nbElement(), 2);
  EXPECT_NE(doc.find("root/article"), nullptr);
  EXPECT_EQ(doc.find("root/~x/.~.~x"), nullptr);
  EXPECT_EQ(drapeauxTexte(doc.find("root/~x")), "000000000");
  EXPECT_EQ(inventaire("root"), "root/article\nroot/~x\nroot/~x/.~x\n");
}

// A directory of many articles (read by several threads): nodes in the directory's order,
// each with its own text and rights, an unreadable file reported in its place, the
// rights file, a sub-category and a temporary file handled as in a small directory.
TEST_F(StockageTest, ManyArticlesComeBackInTheDirectorysOrderWithTheirOwnTexts) {
  ::mkdir("root", 0700);
  ::mkdir("root/grand", 0700);
  ::mkdir("root/grand/sous", 0700);
  ecrire("root/grand/.grand", "bob#0#1#0#1#0#1#0#1#0#\n");
  ecrire("root/grand/.~a7", "interrompu");
  constexpr int kArticles = 300;
  for (int i = 0; i < kArticles; ++i) {
    const std::string nom = "a" + std::to_string(i);
    ecrire("root/grand/" + nom, (i % 2 ? "bob#1#1#1#1#1#1#1#1#1#\n" : "carl#0#0#0#0#0#0#0#0#1#\n") +
                                    std::string(static_cast<std::size_t>(i), 'x') + nom + "\n");
  }
  ::chmod("root/grand/a13", 0);  // unreadable (but not as root): its line comes in its place
  const bool illisible = ::access("root/grand/a13", R_OK) != 0;
  std::vector<std::string> ordre;  // what the directory gives, rights and temporaries left out
  if (DIR* d = ::opendir("root/grand")) {
    while (const dirent* e = ::readdir(d)) {
      const std::string nom = e->d_name;
      if (nom != "." && nom != ".." && nom != ".grand" && nom != ".~a7") ordre.push_back(nom);
    }
    ::closedir(d);
  }

  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  const std::string sortie = testing::internal::GetCapturedStdout();
  const auto grand = std::dynamic_pointer_cast<Categorie>(doc.find("root/grand"));
  ASSERT_NE(grand, nullptr);
  EXPECT_EQ(grand->getNomProprietaire(), "bob");
  EXPECT_EQ(drapeauxTexte(grand), "010101010");
  const auto elements = grand->getElements();
  ASSERT_EQ(elements.size(), ordre.size());
  for (std::size_t k = 0; k < ordre.size(); ++k) {
    ASSERT_EQ(elements[k]->getNom(), ordre[k]) << k;
    if (ordre[k] == "sous") {
      EXPECT_TRUE(elements[k]->estCategorie());
      continue;
    }
    const int i = std::stoi(ordre[k].substr(1));
    const auto article = std::dynamic_pointer_cast<Article>(elements[k]);
    ASSERT_NE(article, nullptr);
    if (i == 13 && illisible) {
      EXPECT_EQ(article->cat(), "");
      continue;
    }
    EXPECT_EQ(article->cat(), std::string(static_cast<std::size_t>(i), 'x') + ordre[k]);
    EXPECT_EQ(article->getNomProprietaire(), i % 2 ? "bob" : "carl");
    EXPECT_EQ(drapeauxTexte(article), i % 2 ? "111111111" : "000000001");
  }
  EXPECT_EQ(sortie.find(textesdoc::kArticleFichier) != std::string::npos, illisible) << sortie;
  EXPECT_FALSE(existe("root/grand/.~a7"));
}

// A node whose stored owner matched no account keeps that name for the next save.
TEST_F(StockageTest, ProprietaireInconnuConserveSonNom) {
  ::mkdir("root", 0700);
  ecrire("root/a", "disparu#1#1#1#1#1#1#1#1#1#\ntexte\n");
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  EXPECT_NE(doc.getCategorieRoot()->lsDroit().find("     [a | 0 | a | 1"), std::string::npos);
  doc.enregistrerEnDur();
  EXPECT_EQ(lire("root/a"), "disparu#1#1#1#1#1#1#1#1#1#\ntexte\n");
}

// No name that is not one path component reaches the file system.
TEST_F(StockageTest, NomsHorsDuStockageRefuses) {
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  ::mkdir("dehors", 0700);
  ecrire("victime", "ne pas toucher");
  for (const std::string nom : {"..", ".", "", "../victime", "a/b"}) {
    SCOPED_TRACE(nom);
    auto a = doc.ajouterArticle(nom, nullptr, "x", &alice_);
    std::string chemin;
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(a->cheminDisque(chemin)), "path component");
    EXPECT_DEBUG_DEATH(a->enregistrerEnDurRecursif(), "path component");
    EXPECT_DEBUG_DEATH(doc.getCategorieRoot()->removeElement(a.get()), "path component");
  }
  EXPECT_EQ(lire("victime"), "ne pas toucher");
  EXPECT_EQ(inventaire("root"), "");
}

TEST_F(StockageTest, NomsReservesNonEnregistres) {
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  auto cours = doc.ajouterCategorie("cours", nullptr, &alice_);
  doc.ajouterArticle(".cours", cours.get(), "collision", &alice_);
  doc.ajouterArticle(".~tmp", cours.get(), "temporaire", &alice_);
  doc.enregistrerEnDur();
  const std::string sortie = testing::internal::GetCapturedStdout();
  EXPECT_NE(sortie.find(std::string(textesdoc::kNomReserve) + "root/cours/.cours"),
            std::string::npos);
  EXPECT_EQ(lire("root/cours/.cours"), "alice#1#1#1#1#1#1#1#1#1#\n");
  EXPECT_FALSE(existe("root/cours/.~tmp"));
}

// A rename moves the saved node on disk at once, with its banned-texts entries.
TEST_F(StockageTest, RenommerElementDeplaceSurLeDisqueEtDansLaListe) {
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  testing::internal::GetCapturedStdout();
  auto cat = doc.ajouterCategorie("cat", nullptr, &alice_);
  auto art = doc.ajouterArticle("art", cat.get(), "texte", &alice_);
  auto autre = doc.ajouterArticle("autre", nullptr, "x", &alice_);
  auto catx = doc.ajouterCategorie("catx", nullptr, &alice_);
  auto dansCatx = doc.ajouterArticle("art", catx.get(), "", &alice_);
  doc.enregistrerEnDur();
  ASSERT_TRUE(doc.ajouterArticleEnAttenteBannis(art.get()));
  ASSERT_TRUE(doc.ajouterArticleEnAttenteBannis(autre.get()));
  ASSERT_TRUE(doc.ajouterArticleEnAttenteBannis(dansCatx.get()));  // "root/cat" is no prefix

  EXPECT_TRUE(doc.renommerElement(cat.get(), "neuf"));
  EXPECT_EQ(cat->getNom(), "neuf");
  EXPECT_EQ(doc.find("root/neuf/art"), art);
  EXPECT_EQ(inventaire("root/neuf"), "root/neuf/.neuf\nroot/neuf/art\n");
  EXPECT_FALSE(existe("root/cat"));
  EXPECT_EQ(lire("textes_bannis"), "root/neuf/art\nroot/autre\nroot/catx/art\n");
  EXPECT_EQ(art->getType(), "b");

  EXPECT_TRUE(doc.renommerElement(art.get(), "article"));
  EXPECT_EQ(lire("root/neuf/article"), "alice#1#1#1#1#1#1#1#1#1#\ntexte\n");
  EXPECT_EQ(lire("textes_bannis"), "root/neuf/article\nroot/autre\nroot/catx/art\n");

  // Never over a sibling's file; the node is renamed in memory all the same.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(doc.renommerElement(autre.get(), "catx"));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(testing::internal::GetCapturedStdout().find(textesdoc::kDeplacementImpossible),
            std::string::npos);
  EXPECT_EQ(autre->getNom(), "catx");
  EXPECT_TRUE(estRepertoire("root/catx"));

  // Names the store cannot hold change nothing; the root keeps its name.
  for (const std::string nom : {"", "..", "a/b", ".~x", ".neuf"}) {
    EXPECT_FALSE(doc.renommerElement(art.get(), nom)) << nom;
  }
  EXPECT_EQ(art->getNom(), "article");
  EXPECT_FALSE(doc.renommerElement(doc.getCategorieRoot(), "autre"));

  // A node never saved is renamed in memory only.
  auto neuf = doc.ajouterArticle("pas_sur_disque", nullptr, "", &alice_);
  EXPECT_TRUE(doc.renommerElement(neuf.get(), "toujours_pas"));
  EXPECT_FALSE(existe("root/toujours_pas"));

  HierarchieDoc relu;  // restart: old names do not come back
  EXPECT_EQ(relu.find("root/cat"), nullptr);
  ASSERT_NE(relu.find("root/neuf/article"), nullptr);
  EXPECT_EQ(relu.find("root/neuf/article")->getType(), "b");
}

TEST_F(StockageTest, EnregistrerUnSeulArticle) {
  testing::internal::CaptureStdout();
  HierarchieDoc doc;
  auto a = doc.ajouterArticle("a", nullptr, "v1", &bob_);
  doc.enregistrerArticleEnDur(a.get());  // root/ not there yet
  const std::string sortie = testing::internal::GetCapturedStdout();
  EXPECT_NE(sortie.find(textesdoc::kArticleFichier), std::string::npos);
  doc.enregistrerEnDur();
  a->setContenue("v2");
  doc.enregistrerArticleEnDur(a.get());
  EXPECT_EQ(lire("root/a"), "bob#1#1#1#1#1#1#1#1#1#\nv2\n");
  EXPECT_EQ(inventaire("root"), "root/.root\nroot/a\n");
}

}  // namespace

namespace {

ino_t inode(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A whole save rewrites only the files whose content changed since they were last read
// or written; every file still holds the node's present state.
TEST_F(StockageTest, UnchangedFilesAreNotRewrittenBySave) {
  testing::internal::CaptureStdout();
  {
    HierarchieDoc doc;
    doc.getCategorieRoot()->setAppartientA(&alice_);
    auto cours = doc.ajouterCategorie("cours", nullptr, &bob_);
    doc.ajouterArticle("garde", cours.get(), "inchangé", &bob_);
    doc.ajouterArticle("edite", cours.get(), "avant", &bob_);
    doc.enregistrerEnDur();
    const ino_t garde = inode("root/cours/garde"), droits = inode("root/cours/.cours");
    dynamic_cast<Article*>(doc.find("root/cours/edite").get())->setContenue("après");
    doc.enregistrerEnDur();
    EXPECT_EQ(inode("root/cours/garde"), garde);
    EXPECT_EQ(inode("root/cours/.cours"), droits);
    EXPECT_EQ(lire("root/cours/edite"), "bob#1#1#1#1#1#1#1#1#1#\naprès\n");
    cours->changementDroits(true, true, true, false, false, false, false, false, false);
    doc.enregistrerEnDur();
    EXPECT_NE(inode("root/cours/.cours"), droits);
    EXPECT_EQ(lire("root/cours/.cours"), "bob#1#1#1#0#0#0#0#0#0#\n");
  }
  // A restored tree knows its files: saving it unchanged rewrites nothing, while a file
  // that does not hold the node's state (a short rights line) is written again.
  ecrire("root/cours/garde", "bob#1#0\ninchangé\n");
  const ino_t edite = inode("root/cours/edite"), garde = inode("root/cours/garde");
  HierarchieDoc relu;
  relu.getCategorieRoot()->setAppartientA(&alice_);
  relu.enregistrerEnDur();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(inode("root/cours/edite"), edite);
  EXPECT_NE(inode("root/cours/garde"), garde);
  EXPECT_EQ(lire("root/cours/garde"), "bob#1#0#0#0#0#0#0#0#0#\ninchangé\n");
}

namespace {

TEST_F(StockageTest, LeFichierDUnArticleDonneSonProprietaireEtSonTexte) {
  const struct {
    const char* contenu;
    const char* proprietaire;
    const char* texte;
  } cas[] = {
      {"alice#1#1#1#1#1#1#1#1#1#\nligne 1\nligne 2\n\n", "alice", "ligne 1\nligne 2\n"},
      {"bob#1#0#0#0#0#0#0#0#0#\n\n", "bob", ""},
      {"carole#1#1#1#1#1#1#1#1#1#", "carole", ""},
  };
  for (const auto& c : cas) {
    ecrire("article", c.contenu);
    std::string proprietaire, texte;
    ASSERT_TRUE(Article::lireFichierArticle("article", proprietaire, texte)) << c.contenu;
    EXPECT_EQ(proprietaire, c.proprietaire);
    EXPECT_EQ(texte, c.texte);
  }
  std::string proprietaire, texte;
  EXPECT_FALSE(Article::lireFichierArticle("absent", proprietaire, texte));
}

}  // namespace

// The full-text index in a real SQLite file: kept by the observer, searched on a second
// connection, built again when it is missing or damaged.
#include "search/recherche.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "search/indexrecherche.h"
#include "store/changement.h"
#include "tests/harness/repertoiretest.h"

namespace {

using search::EtatIndex;
using search::IndexRecherche;
using store::Changement;
using store::Sorte;

// Used for both the writing and the reading connection. In WAL mode a reader on one connection
// keeps its snapshot while the other writes, and sees the new rows once they are committed.
sqlite3* ouvrir(const std::string& chemin) {
  sqlite3* db = nullptr;
  EXPECT_EQ(
      sqlite3_open_v2(chemin.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
      SQLITE_OK);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  return db;
}

// ASSERT_EQ needs a function returning void, and a failure leaves this helper only: the calling
// test goes on, marked as failed.
void sql(sqlite3* db, const std::string& texte) {
  char* erreur = nullptr;
  ASSERT_EQ(sqlite3_exec(db, texte.c_str(), nullptr, nullptr, &erreur), SQLITE_OK)
      << texte << " : " << (erreur != nullptr ? erreur : "");
}

// A change to a node as the observer receives it.
Changement changement(Sorte sorte, const std::string& chemin, const std::string& texte = "",
                      const std::string& nouveauNom = "", bool categorie = false) {
  // Fields that a given kind of change does not need stay empty: a removal has no text, and a
  // rename gives in nouveauNom the last part of the new path, not the whole path.
  Changement c;
  c.sorte = sorte;
  c.categorie = categorie;
  c.chemin = chemin;
  c.nouveauNom = nouveauNom;
  c.texte = texte;
  return c;
}

// Runs the index the way its two users see it: index_ records changes through ecriture_, and
// recherche_ reads them through lecture_, a second connection to the same wiki.db. A search
// therefore finds a change only after its commit, which is why appliquer wraps each one in a
// transaction.
class IndexTest : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    ecriture_ = ouvrir("wiki.db");
    sql(ecriture_, "BEGIN");
    index_.creerSchema(ecriture_);
    // A rebuild with no article still has to be finished: tables made by creerSchema alone are
    // reported as kAbsent, as the last test shows.
    search::Reconstruction(ecriture_).terminer();
    sql(ecriture_, "COMMIT");
    // Opened after the commit, so the tables are already visible to this connection when Recherche
    // is built on it.
    lecture_ = ouvrir("wiki.db");
    recherche_ = std::make_unique<search::Recherche>(lecture_);
  }
  void TearDown() override {
    // The search object goes before its connection, since sqlite3_close refuses to close one that
    // still has unfinalized statements.
    recherche_.reset();
    sqlite3_close(lecture_);
    // The index keeps its statements on the writing connection until it goes: v2 closes
    // the connection once they are finalized.
    sqlite3_close_v2(ecriture_);
    RepertoireTest::TearDown();
  }

  // Records one change in its own transaction, as a batch would.
  void appliquer(const Changement& c) {
    // The second connection cannot see the change until COMMIT, so a search made right after this
    // call also checks that enregistrer works inside a transaction opened by its caller.
    sql(ecriture_, "BEGIN");
    index_.enregistrer(ecriture_, c);
    sql(ecriture_, "COMMIT");
  }
  void creer(const std::string& chemin, const std::string& texte) {
    appliquer(changement(Sorte::kCreationArticle, chemin, texte));
  }

  // The paths found, in order.
  std::vector<std::string> chemins(const std::string& mots, const std::string& dans = "root",
                                   const search::Filtre& filtre = tout) {
    std::vector<std::string> resultat;
    for (const auto& t : recherche_->chercher(dans, mots, filtre)) resultat.push_back(t.chemin);
    return resultat;
  }
  // The whole reply text for a search from root: one line per result, with the path, " | " and the
  // extract.
  std::string reponse(const std::string& mots) {
    return search::lignes(recherche_->chercher("root", mots, tout));
  }

  // A filter receives a group of paths and answers with one flag per path, in the same order; this
  // one keeps them all.
  static std::vector<bool> tout(const std::vector<std::string>& c) {
    return std::vector<bool>(c.size(), true);
  }

  IndexRecherche index_;
  sqlite3* ecriture_ = nullptr;
  sqlite3* lecture_ = nullptr;
  std::unique_ptr<search::Recherche> recherche_;
};

using Chemins = std::vector<std::string>;

TEST_F(IndexTest, WordsIgnoreCaseAndAccentsAndMustAllAppearInNameOrText) {
  creer("root/cours/École", "Les horaires de la rentrée.");
  creer("root/cours/notes", "La grande ÉCOLE de Paris ouvre en septembre.");
  creer("root/cours/autre", "Rien à voir avec Paris.");
  struct Cas {
    std::string mots;
    Chemins trouves;
  };
  // Words match whole, so "ecol" finds nothing while "ecol*" finds both spellings of the word.
  // Quotes ask for neighbouring words in the given order, which is why "école grande" fails where
  // "grande école" succeeds, and a star inside the quotes applies to the last word: "grande éc*"
  // reaches "grande ÉCOLE".
  const std::vector<Cas> cas = {
      {"ecole", {"root/cours/École", "root/cours/notes"}},  // the name weighs more
      {"école", {"root/cours/École", "root/cours/notes"}},
      {"ÉCOLE paris", {"root/cours/notes"}},
      {"ecole horaires", {"root/cours/École"}},  // one word in the name, one in the text
      {"paris", {"root/cours/autre", "root/cours/notes"}},
      {"rentree", {"root/cours/École"}},
      {"ecol", {}},
      {"ecol*", {"root/cours/École", "root/cours/notes"}},
      {"sept* par*", {"root/cours/notes"}},
      {"\"grande école\"", {"root/cours/notes"}},
      {"\"école grande\"", {}},
      {"\"grande éc*\"", {"root/cours/notes"}},
      {"introuvable", {}},
      {"", {}},
  };
  for (const auto& c : cas) {
    Chemins trouves = chemins(c.mots);
    // Ties in relevance have no fixed order: compare as sets where the case says so.
    if (c.mots == "paris") std::sort(trouves.begin(), trouves.end());
    EXPECT_EQ(trouves, c.trouves) << c.mots;
  }
}

TEST_F(IndexTest, Fts5SyntaxInTheWordsIsReadAsPlainWords) {
  creer("root/a", "and or not near with a colon: nom texte, a caret ^ and a star *");
  creer("root/b", "école");
  for (const std::string mots :
       {"\"",      "\"\"",      "*",           "**",       "-",      "^",
        ":",       "(",         ")",           "+",        "{",      "}",
        "NEAR(",   "NEAR(a b)", "a AND",       "OR",       "NOT",    "AND",
        "nom:",    "nom:texte", "texte:école", "{nom}: x", "-école", "^école",
        "école -", "a\"b",      "école\"",     "'",        "\\",     ";DROP TABLE recherche;--"}) {
    // These inputs are only required not to throw; what some of them find is checked in the table
    // below.
    EXPECT_NO_THROW(chemins(mots)) << mots;
  }
  struct Cas {
    std::string mots;
    Chemins trouves;
  };
  // The expected results tell plain words from operators. "texte:école" finds nothing because no
  // article holds both words; read as a column filter it would have found root/b, whose text is
  // "école". "nom:texte" finds root/a, where both words stand. Signs with no word beside them are
  // dropped, so "- * ^ école" searches for "école", and "*" alone has nothing left to search.
  const std::vector<Cas> cas = {
      {"AND", {"root/a"}},
      {"NOT", {"root/a"}},
      {"NEAR(", {"root/a"}},
      {"-école", {"root/b"}},
      {"^école", {"root/b"}},
      {"nom:texte", {"root/a"}},
      {"école *", {"root/b"}},
      {"- * ^ école", {"root/b"}},
      {"texte:école", {}},
      {"*", {}},
      {"\"", {}},
  };
  for (const auto& c : cas) EXPECT_EQ(chemins(c.mots), c.trouves) << c.mots;
  // The index survived every query.
  EXPECT_EQ(IndexRecherche::etat(ecriture_, true), EtatIndex::kIntact);
}

TEST_F(IndexTest, OnlyTheCategoryAndBelowAndOnlyWhatTheFilterKeeps) {
  creer("root/a/x", "pomme");
  creer("root/a/sous/y", "pomme");
  creer("root/ab/z", "pomme");  // shares the start of the name, not the category
  creer("root/b", "pomme");
  // The four texts are equal, so relevance does not settle their order; sorting makes the lists
  // comparable.
  auto tries = [&](const std::string& dans, const search::Filtre& f) {
    Chemins c = chemins("pomme", dans, f);
    std::sort(c.begin(), c.end());
    return c;
  };
  EXPECT_EQ(tries("root/a", tout), (Chemins{"root/a/sous/y", "root/a/x"}));
  EXPECT_EQ(tries("root/a/sous", tout), (Chemins{"root/a/sous/y"}));
  EXPECT_EQ(tries("root", tout).size(), 4u);
  // Refuses the paths below sous, leaving root/a/x alone of the two matches under root/a.
  const auto sansSous = [](const std::vector<std::string>& c) {
    std::vector<bool> g;
    for (const auto& p : c) g.push_back(p.find("/sous/") == std::string::npos);
    return g;
  };
  EXPECT_EQ(tries("root/a", sansSous), (Chemins{"root/a/x"}));
}

TEST_F(IndexTest, AtMostFiftyKeptEvenWhenTheFilterRefusesManyPages) {
  // The same below the root and below a category with as many matches beside it.
  sql(ecriture_, "BEGIN");
  // One transaction holds all 800 articles, where appliquer would commit 800 times.
  for (int i = 0; i < 400; ++i) {
    for (const char* dans : {"root/c/", "root/d/"}) {
      index_.enregistrer(ecriture_, changement(Sorte::kCreationArticle, dans + std::to_string(i),
                                               "commun " + std::to_string(i)));
    }
  }
  sql(ecriture_, "COMMIT");
  const auto numero = [](const std::string& p) { return std::stoi(p.substr(p.rfind('/') + 1)); };
  for (const char* base : {"root", "root/c"}) {
    // Counts the paths shown to the filter over all its calls in one search, and starts again from
    // 0 for the next base.
    int vus = 0;
    const auto pairsApres300 = [&](const std::vector<std::string>& c) {
      std::vector<bool> g;
      // The first 300 paths are refused, then the odd numbers. The increment stands before the &&
      // so refused paths count too. Taken in numeric order, root/c has 300 to 399 left, of which
      // 50 are even: just the limit. A search that fetched 50 rows and filtered them afterwards
      // would return nothing here.
      for (const auto& p : c) g.push_back(vus++ >= 300 && numero(p) % 2 == 0);
      return g;
    };
    const Chemins trouves = chemins("commun", base, pairsApres300);
    EXPECT_EQ(trouves.size(), 50u) << base;
    for (const auto& p : trouves) {
      EXPECT_EQ(numero(p) % 2, 0) << p;
      EXPECT_TRUE(p.starts_with(std::string(base) + "/")) << p;
    }
    // With nothing refused, the 400 or 800 matches are still cut to 50.
    EXPECT_EQ(chemins("commun", base).size(), 50u) << base;
  }
}

TEST_F(IndexTest, ReplyLinesCarryPathAndMarkedExtract) {
  creer("root/cours/notes", "Première ligne.\nLa grande École de Paris\nfin");
  creer("root/cours/paris", "Rien ici.");
  // The word typed has neither accent nor capital, yet the extract shows the article's own
  // spelling between the marks, and its line breaks become spaces.
  EXPECT_EQ(reponse("ecole"),
            "root/cours/notes | Première ligne. La grande «École» de Paris fin\n");
  // A match in the name only: the start of the text, nothing marked.
  EXPECT_EQ(reponse("paris rien"), "root/cours/paris | «Rien» ici.\n");
  // The name weighs more: the article named paris comes first.
  EXPECT_EQ(reponse("paris"),
            "root/cours/paris | Rien ici.\n"
            "root/cours/notes | Première ligne. La grande École de «Paris» fin\n");
}

// One continuous story: each step starts from the index left by the steps before it, so moving or
// removing one changes what the later searches find.
TEST_F(IndexTest, EditsRenamesRemovalsAndRestoresAreSeenByTheNextSearch) {
  creer("root/cours/maths/algebre", "groupes et anneaux");
  creer("root/cours/maths/analyse", "suites et séries");
  creer("root/cours/histoire", "la révolution");
  appliquer(changement(Sorte::kCreationCategorie, "root/vide", "", "", true));

  appliquer(changement(Sorte::kTexte, "root/cours/histoire", "l'empire"));
  // The old word must be gone as well as the new one found: an edit that only added rows would
  // leave both.
  EXPECT_EQ(chemins("revolution"), Chemins{});
  EXPECT_EQ(chemins("empire"), Chemins{"root/cours/histoire"});

  // Renaming a category moves the articles below it. Their texts are not sent again, so "anneaux"
  // still being found shows that the index kept them under the new paths.
  appliquer(changement(Sorte::kRenommage, "root/cours/maths", "", "mathématiques", true));
  EXPECT_EQ(chemins("anneaux"), Chemins{"root/cours/mathématiques/algebre"});
  EXPECT_EQ(chemins("anneaux", "root/cours/maths"), Chemins{});
  EXPECT_EQ(chemins("anneaux", "root/cours/mathématiques"),
            Chemins{"root/cours/mathématiques/algebre"});

  appliquer(changement(Sorte::kRenommage, "root/cours/mathématiques/analyse", "", "calcul"));
  // "calcul" is in the new name and "series" in the unchanged text, so both must belong to the
  // same indexed article.
  EXPECT_EQ(chemins("calcul series"), Chemins{"root/cours/mathématiques/calcul"});
  EXPECT_EQ(chemins("analyse"), Chemins{});

  // A rights change arrives with an empty text. It must not be taken for an edit that empties the
  // article: "empire" is searched again below to check this.
  appliquer(changement(Sorte::kDroits, "root/cours/histoire"));
  appliquer(changement(Sorte::kSuppression, "root/cours/mathématiques", "", "", true));
  EXPECT_EQ(chemins("anneaux"), Chemins{});
  EXPECT_EQ(chemins("series"), Chemins{});
  EXPECT_EQ(chemins("empire"), Chemins{"root/cours/histoire"});

  // A restore brings its own text, which replaces the current one just as an edit does.
  appliquer(changement(Sorte::kRestauration, "root/cours/histoire", "la révolution"));
  EXPECT_EQ(chemins("revolution"), Chemins{"root/cours/histoire"});
  EXPECT_EQ(chemins("empire"), Chemins{});

  appliquer(changement(Sorte::kSuppression, "root/cours/histoire"));
  EXPECT_EQ(chemins("revolution"), Chemins{});
  // An article made again at a removed path is found with its new text only.
  creer("root/cours/histoire", "le moyen âge");
  EXPECT_EQ(chemins("age"), Chemins{"root/cours/histoire"});
  EXPECT_EQ(IndexRecherche::etat(ecriture_, true), EtatIndex::kIntact);
}

TEST_F(IndexTest, MissingOrDamagedIndexIsSeenAndRebuilt) {
  creer("root/a", "pomme");
  EXPECT_EQ(IndexRecherche::etat(lecture_, true), EtatIndex::kIntact);
  // An index that does not hold as many articles as the tree.
  EXPECT_EQ(IndexRecherche::etat(lecture_, false, 1), EtatIndex::kIntact);
  // The third argument is the number of articles expected: the index holds one, so 1 is intact and
  // 2 is damaged.
  EXPECT_EQ(IndexRecherche::etat(lecture_, false, 2), EtatIndex::kEndommage);
  // A path without its text.
  sql(ecriture_, "INSERT INTO recherche_chemins(chemin) VALUES('root/orphelin')");
  // The insert ran outside BEGIN and committed by itself, so the reading connection sees it at
  // once.
  EXPECT_EQ(IndexRecherche::etat(lecture_, false), EtatIndex::kEndommage);
  // Takes the stray path away again, so that the next damage found can only come from the deletion
  // that follows.
  sql(ecriture_, "DELETE FROM recherche_chemins WHERE chemin = 'root/orphelin'");
  // Rows of the FTS index's data gone: both checks see it.
  sql(ecriture_, "DELETE FROM recherche_data WHERE id > 10");
  // recherche_data is the shadow table in which FTS5 keeps the index of recherche; the paths and
  // their number are untouched here.
  EXPECT_EQ(IndexRecherche::etat(lecture_, false), EtatIndex::kEndommage);
  EXPECT_EQ(IndexRecherche::etat(lecture_, true), EtatIndex::kEndommage);

  sql(ecriture_, "BEGIN");
  {
    // Building over damaged tables needs no cleaning beforehand: the rebuild is given every
    // article, and the check after the commit must find the index intact.
    search::Reconstruction reconstruction(ecriture_);
    reconstruction.ajouter("root/a", "pomme");
    reconstruction.ajouter("root/b/c", "poire");
    reconstruction.terminer();
  }
  sql(ecriture_, "COMMIT");
  EXPECT_EQ(IndexRecherche::etat(lecture_, true), EtatIndex::kIntact);
  // root/b/c was never recorded as a change, so it can only come from the rebuild.
  EXPECT_EQ(chemins("poire"), Chemins{"root/b/c"});

  sql(ecriture_, "DROP TABLE recherche");
  EXPECT_EQ(IndexRecherche::etat(lecture_, false), EtatIndex::kAbsent);
  sql(ecriture_, "BEGIN");
  index_.creerSchema(ecriture_);  // the tables again, empty: not built yet
  sql(ecriture_, "COMMIT");
  EXPECT_EQ(IndexRecherche::etat(lecture_, false), EtatIndex::kAbsent);
}

}  // namespace

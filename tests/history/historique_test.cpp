// The history on a real wiki.db in a temporary directory: each change recorded in its
// own transaction, as the store does, then the queries read back.
#include "history/historique.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/sqlite.h"
#include "tests/harness/repertoiretest.h"

namespace {

using history::Historique;
using store::Changement;
using store::Sorte;

// Dates here count in seconds, so a day is 86400 of them.
constexpr std::int64_t kJour = 86400;
// The first change of each test is dated here, and expected dates are offsets from it. The article
// "as it stands" is dated a day earlier, which tells its line apart from a recorded one.
constexpr std::int64_t kDebut = 1'700'000'000;

// Changes go in through changer and renommer, with dates the fixture chooses, and come back
// through the small readers below. historique_ is a member and is destroyed only after TearDown
// has closed the connection, which is why fermer must tolerate statements that are still alive.
class HistoriqueTest : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    ouvrir();
  }
  void TearDown() override {
    fermer();
    RepertoireTest::TearDown();
  }

  // Also called in mid-test to reopen the same file, so creerSchema has to accept a database that
  // already holds its tables and rows.
  void ouvrir() {
    ASSERT_EQ(sqlite3_open("wiki.db", &db_), SQLITE_OK);
    store::executer(db_, "BEGIN");
    historique_.creerSchema(db_);
    store::executer(db_, "COMMIT");
  }
  // The history keeps its writer's statements: the connection closes once they go.
  void fermer() {
    // sqlite3_close would refuse with SQLITE_BUSY while prepared statements remain; the v2 form
    // defers the closing until the last one is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  // Each call moves the clock on by 60 s, so the nth change made this way is dated kDebut + 60 ×
  // (n − 1), as long as the test does not move date_ itself: the third one is at kDebut + 120.
  void changer(Sorte sorte, const std::string& chemin, const std::string& texte = "",
               const std::string& auteur = "alice", bool categorie = false) {
    Changement c;
    c.sorte = sorte;
    c.categorie = categorie;
    c.chemin = chemin;
    c.texte = texte;
    c.auteur = auteur;
    c.date = date_;
    date_ += 60;
    store::executer(db_, "BEGIN");
    historique_.enregistrer(db_, c);
    store::executer(db_, "COMMIT");
  }
  // The new name is the last part of the path only, not a whole path. Unlike changer, this leaves
  // date_ alone, so the next change carries the same date as the rename.
  void renommer(const std::string& chemin, const std::string& nouveau, bool categorie) {
    Changement c;
    c.sorte = Sorte::kRenommage;
    c.categorie = categorie;
    c.chemin = chemin;
    c.nouveauNom = nouveau;
    c.auteur = "alice";
    c.date = date_;
    store::executer(db_, "BEGIN");
    historique_.enregistrer(db_, c);
    store::executer(db_, "COMMIT");
  }

  std::string liste(const std::string& chemin) {
    return historique_.historique(db_, chemin, actuel_);
  }
  // The revision number is passed as text, so malformed numbers can be tried too. The marker keeps
  // a revision that does not exist apart from one whose text is empty.
  std::string texte(const std::string& chemin, const std::string& n) {
    const auto t = historique_.texteRevision(db_, chemin, actuel_, n);
    return t ? *t : "<introuvable>";
  }
  // Starting from 0 gives the newest changes first; a later page starts from an id instead.
  std::vector<std::string> lignesModifications(int nombre = 1000) {
    std::vector<std::string> l;
    for (const auto& m : historique_.modifications(db_, 0, nombre)) {
      l.push_back(m.action + " | " + m.chemin);
    }
    return l;
  }
  // Expected dates are formatted by the class under test, so the expectations do not depend on the
  // machine's time zone.
  static std::string date(std::int64_t d) { return Historique::dateLocale(d); }

  Historique historique_{history::Reglages{}};
  sqlite3* db_ = nullptr;
  std::int64_t date_ = kDebut;
  // What the queries fall back on when a path has no stored revision: text, author and date. Its
  // text is 12 bytes long, the size expected in the lists.
  history::Actuel actuel_{"texte actuel", "olivier", kDebut - kJour};
};

TEST_F(HistoriqueTest, RevisionsAreListedNewestFirstAndReadBack) {
  changer(Sorte::kCreationArticle, "root/notes", "un\n");
  changer(Sorte::kTexte, "root/notes", "un\ndeux\n", "bob");
  changer(Sorte::kTexte, "root/notes", "", "carole");
  // Each line gives number, date, author and size in bytes: "un\ndeux\n" is 3 + 5 = 8, and the
  // emptied text still counts as a revision, of size 0.
  EXPECT_EQ(liste("root/notes"), "3 | " + date(kDebut + 120) + " | carole | 0\n" + "2 | " +
                                     date(kDebut + 60) + " | bob | 8\n" + "1 | " + date(kDebut) +
                                     " | alice | 3\n");
  EXPECT_EQ(texte("root/notes", "1"), "un\n");
  EXPECT_EQ(texte("root/notes", "2"), "un\ndeux\n");
  EXPECT_EQ(texte("root/notes", "3"), "");
  // Zero, one past the last, empty, a sign, trailing letters, a leading space, and a number too
  // large for 64 bits: each must be not found, rather than read as a neighbouring revision.
  for (const char* mauvais : {"0", "4", "", "-1", "1a", "abc", " 1", "99999999999999999999"}) {
    EXPECT_EQ(texte("root/notes", mauvais), "<introuvable>") << mauvais;
  }
  EXPECT_EQ(*historique_.difference(db_, "root/notes", actuel_, "1", "2"),
            "@@ -1,1 +1,2 @@\n un\n+deux\n");
  // Two equal texts give a sentence, not an empty difference; no value at all means that one of
  // the two revisions could not be found.
  EXPECT_EQ(*historique_.difference(db_, "root/notes", actuel_, "2", "2"), "Aucune différence.");
  EXPECT_FALSE(historique_.difference(db_, "root/notes", actuel_, "1", "9"));
  EXPECT_FALSE(historique_.difference(db_, "root/notes", actuel_, "x", "1"));
}

TEST_F(HistoriqueTest, TextsOfAnyBytesSurviveCompressionAndAReopening) {
  const std::string repetitif(10000, 'a');
  std::string binaire;
  std::uint32_t graine = 12345;
  for (int i = 0; i < 3000; ++i) {
    // A fixed seed gives the same bytes at each run, and unsigned arithmetic wraps without
    // undefined behaviour. The top byte is taken because the low bits of such a generator repeat
    // quickly, which would let the text compress.
    graine = graine * 1103515245u + 12345u;
    binaire += static_cast<char>(graine >> 24);
  }
  // The explicit length keeps the leading zero byte; built from the pointer alone, the string
  // would be empty. The total is 3000 + 4 = 3004 bytes, the size listed below.
  binaire += std::string("\0fin", 4);
  changer(Sorte::kCreationArticle, "root/a", repetitif);
  changer(Sorte::kTexte, "root/a", binaire);
  fermer();
  ouvrir();
  EXPECT_EQ(texte("root/a", "1"), repetitif);
  EXPECT_EQ(texte("root/a", "2"), binaire);
  // The repetitive text is stored compressed, the other as it is (compression would not
  // make it shorter); the sizes listed are those of the texts.
  store::Instruction r(db_, "SELECT compresse, length(donnees) FROM historique_textes ORDER BY id");
  ASSERT_TRUE(r.pas());
  EXPECT_EQ(r.entier(0), 1);
  EXPECT_LT(r.entier(1), 200);
  ASSERT_TRUE(r.pas());
  EXPECT_EQ(r.entier(0), 0);
  EXPECT_EQ(r.entier(1), static_cast<std::int64_t>(binaire.size()));
  EXPECT_NE(liste("root/a").find("2 | " + date(kDebut + 60) + " | alice | 3004\n"),
            std::string::npos);
}

TEST_F(HistoriqueTest, HistoryFollowsRenamesOfTheArticleAndOfItsCategories) {
  changer(Sorte::kCreationCategorie, "root/cours", "", "alice", true);
  changer(Sorte::kCreationArticle, "root/cours/notes", "v1");
  renommer("root/cours/notes", "memo", false);
  changer(Sorte::kTexte, "root/cours/memo", "v2");
  renommer("root/cours", "lecons", true);
  changer(Sorte::kTexte, "root/lecons/memo", "v3");
  // Renames take no revision number: three texts and two renames leave revisions 1 to 3, all found
  // from the latest path.
  EXPECT_EQ(texte("root/lecons/memo", "1"), "v1");
  EXPECT_EQ(texte("root/lecons/memo", "3"), "v3");
  // Nothing is left at the former paths: a new article there starts its own history.
  actuel_.texte = "nouveau";
  EXPECT_EQ(liste("root/cours/notes"), "1 | " + date(kDebut - kJour) + " | olivier | 7\n");
  // A category whose name starts like the renamed one is not below it.
  changer(Sorte::kCreationArticle, "root/lecons2", "autre");
  renommer("root/lecons", "cours", true);
  EXPECT_EQ(texte("root/cours/memo", "2"), "v2");
  EXPECT_EQ(texte("root/lecons2", "1"), "autre");
  // Newest first, each with the path it had when the change was made. A rename shares its date
  // with the change that follows it, so the date alone could not give this order.
  const std::vector<std::string> attendu = {
      "renommage en cours | root/lecons", "création | root/lecons2",
      "modification | root/lecons/memo",  "renommage en lecons | root/cours",
      "modification | root/cours/memo",   "renommage en memo | root/cours/notes",
      "création | root/cours/notes",      "création | root/cours"};
  EXPECT_EQ(lignesModifications(), attendu);
  const auto m = historique_.modifications(db_, 0, 1000);
  // The current path follows later renames: the category went from cours to lecons and back, and
  // the text change recorded at root/lecons/memo now leads to root/cours/memo.
  EXPECT_EQ(m.back().cheminActuel, "root/cours");
  EXPECT_EQ(m[2].cheminActuel, "root/cours/memo");
}

TEST_F(HistoriqueTest, ARemovedArticleKeepsItsHistoryAndAnArticleCreatedAgainContinuesIt) {
  changer(Sorte::kCreationCategorie, "root/c", "", "alice", true);
  changer(Sorte::kCreationArticle, "root/c/a", "v1");
  changer(Sorte::kTexte, "root/c/a", "v2");
  // Only the category is named in this removal; the article below it must be marked as gone by the
  // same change.
  changer(Sorte::kSuppression, "root/c", "", "bob", true);
  const auto m = historique_.modifications(db_, 0, 1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].action, "suppression");
  EXPECT_FALSE(m[0].vivant);
  EXPECT_FALSE(historique_.modifications(db_, 0, 2)[1].vivant);  // the article went with it
  changer(Sorte::kCreationCategorie, "root/c", "", "alice", true);
  changer(Sorte::kCreationArticle, "root/c/a", "v3");
  EXPECT_EQ(texte("root/c/a", "1"), "v1");
  EXPECT_EQ(texte("root/c/a", "2"), "v2");
  // Numbering goes on after the two texts stored before the removal, so the new text is revision
  // 3, not 1.
  EXPECT_EQ(texte("root/c/a", "3"), "v3");
  EXPECT_TRUE(historique_.modifications(db_, 0, 1)[0].vivant);
  // A category created at an article's former path does not take its history.
  changer(Sorte::kSuppression, "root/c/a");
  changer(Sorte::kCreationCategorie, "root/c/a", "", "alice", true);
  // The category has no revision of its own, so the answer is the fallback text instead of the
  // removed article's "v1".
  EXPECT_EQ(texte("root/c/a", "1"), "texte actuel");
}

TEST_F(HistoriqueTest, AnArticleThatPredatesTheHistoryHasItsTextAsRevisionOne) {
  // No stored revision: the queries answer with the article as it stands.
  EXPECT_EQ(liste("root/ancien"), "1 | " + date(kDebut - kJour) + " | olivier | 12\n");
  EXPECT_EQ(texte("root/ancien", "1"), "texte actuel");
  EXPECT_EQ(texte("root/ancien", "2"), "<introuvable>");
  // Its first edit stores the text it had before, then the new one.
  std::vector<std::string> demandes;
  // The callback supplies an article's present state when a change reaches one without history. It
  // notes the paths asked for, and refers to a local vector, so no change may be recorded once the
  // test body has ended.
  historique_ = Historique(history::Reglages{}, [&](const std::string& chemin) {
    demandes.push_back(chemin);
    return std::optional<history::Actuel>(actuel_);
  });
  renommer("root/ancien", "vieux", false);  // its first change of any kind
  // Asked with the path before the rename, since that is where the article still stands.
  EXPECT_EQ(demandes, std::vector<std::string>{"root/ancien"});
  changer(Sorte::kTexte, "root/vieux", "nouveau", "bob");
  // Revision 1 keeps the author and date of the earlier text, not those of the change that caused
  // it to be stored.
  EXPECT_EQ(liste("root/vieux"), "2 | " + date(kDebut) + " | bob | 7\n" + "1 | " +
                                     date(kDebut - kJour) + " | olivier | 12\n");
  changer(Sorte::kTexte, "root/vieux", "encore");
  EXPECT_EQ(demandes.size(), 1u);
  // A removal keeps the last text of an article the history did not know.
  changer(Sorte::kSuppression, "root/autre");
  // Altering the present state after the removal shows that revision 1 was stored then, not
  // fetched when read.
  actuel_.texte = "sans rapport";
  changer(Sorte::kCreationArticle, "root/autre", "recréé");
  EXPECT_EQ(texte("root/autre", "1"), "texte actuel");
  EXPECT_EQ(texte("root/autre", "2"), "recréé");
}

TEST_F(HistoriqueTest, SettingsBoundTheRevisionsKeptAndTheDaysOfRecentChanges) {
  // Three revisions per article, and two days of recent changes.
  historique_ = Historique(history::Reglages{3, 2});
  changer(Sorte::kCreationArticle, "root/a", "v1");
  for (int i = 2; i <= 5; ++i) changer(Sorte::kTexte, "root/a", "v" + std::to_string(i));
  const std::string l = liste("root/a");
  // Of five texts, 3, 4 and 5 remain under their own numbers; dropping the oldest does not
  // renumber the others.
  EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 3) << l;
  EXPECT_TRUE(l.starts_with("5 | ")) << l;
  EXPECT_EQ(texte("root/a", "3"), "v3");
  EXPECT_EQ(texte("root/a", "2"), "<introuvable>");
  store::Instruction textes(db_, "SELECT count(*) FROM historique_textes");
  ASSERT_TRUE(textes.pas());
  EXPECT_EQ(textes.entier(0), 3);
  // Changes older than two days leave at the next change.
  date_ += 2 * kJour;
  // This change is dated kDebut + 300 s + 2 days, so the limit falls at kDebut + 300 s, just after
  // the last text change at kDebut + 240 s.
  changer(Sorte::kDroits, "root/a");
  EXPECT_EQ(lignesModifications(), std::vector<std::string>{"droits | root/a"});
  // Only those past the delay go: of three changes a day apart, the first.
  date_ += kJour;
  changer(Sorte::kDroits, "root/b");
  date_ += kJour;
  changer(Sorte::kDroits, "root/c");
  EXPECT_EQ(lignesModifications(),
            (std::vector<std::string>{"droits | root/c", "droits | root/b"}));
}

TEST_F(HistoriqueTest, RecentChangesAreReadNewestFirstInPages) {
  changer(Sorte::kCreationArticle, "root/a", "x");
  for (int i = 0; i < 9; ++i) changer(Sorte::kTexte, "root/a", std::to_string(i));
  // Built by hand because changer does not set the number of the revision restored, which the line
  // of the recent changes shows.
  Changement restauration;
  restauration.sorte = Sorte::kRestauration;
  restauration.chemin = "root/a";
  restauration.texte = "x";
  restauration.revision = 1;
  restauration.auteur = "bob";
  restauration.date = date_;
  store::executer(db_, "BEGIN");
  historique_.enregistrer(db_, restauration);
  store::executer(db_, "COMMIT");
  const auto premiers = historique_.modifications(db_, 0, 4);
  ASSERT_EQ(premiers.size(), 4u);
  EXPECT_EQ(Historique::ligneModification(premiers[0]),
            date(kDebut + 600) + " | bob | restauration de la révision 1 | root/a\n");
  EXPECT_EQ(premiers[1].action, "modification");
  // The last id of a page starts the next one and is itself excluded: 11 changes were made, 4 are
  // on the first page, 7 remain.
  const auto suivants = historique_.modifications(db_, premiers.back().id, 100);
  ASSERT_EQ(suivants.size(), 7u);
  EXPECT_LT(suivants.front().id, premiers.back().id);
  EXPECT_EQ(suivants.back().action, "création");
  // A restoration adds a revision at the end, after the creation and nine edits.
  EXPECT_EQ(texte("root/a", "11"), "x");
}

// Accepted are digits only, from 1 to 1000, leading zeros included; a value outside the range is
// not brought back to the nearest bound but replaced by 50.
TEST(NombreDemande, OutOfRangeOrNotANumberGivesFifty) {
  const std::pair<const char*, int> cas[] = {{"1", 1},     {"1000", 1000}, {"37", 37}, {"0", 50},
                                             {"1001", 50}, {"", 50},       {"-5", 50}, {"10x", 50},
                                             {"007", 7},   {" 5", 50}};
  for (const auto& [champ, attendu] : cas) {
    EXPECT_EQ(Historique::nombreDemande(champ), attendu) << champ;
  }
}

}  // namespace

// The SQLite layer that the journal, the history and the search index share: statements
// bind their values as data, a cached statement starts again at each use, a transaction
// left by an exception is rolled back, and the reading pool hands a connection back out.
#include "store/sqlite.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/harness/repertoiretest.h"

namespace {

class SqliteTest : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    ASSERT_EQ(sqlite3_open("base.db", &db_), SQLITE_OK);
    store::executer(db_, "PRAGMA journal_mode = WAL; CREATE TABLE t (x)");
  }
  void TearDown() override {
    sqlite3_close(db_);
    RepertoireTest::TearDown();
  }
  std::int64_t compter(const char* sql) {
    store::Instruction r(db_, sql);
    return r.pas() ? r.entier(0) : -1;
  }
  sqlite3* db_ = nullptr;
};

TEST_F(SqliteTest, LesValeursSontDesDonneesEtUnEchecNommeSonInstruction) {
  const std::string hostile = "'); DROP TABLE t; --";
  store::Instruction(db_, "INSERT INTO t VALUES (?1)").lier(1, hostile).executer();
  store::Instruction(db_, "INSERT INTO t VALUES (?1)").lier(1, std::string_view()).executer();
  store::Instruction(db_, "INSERT INTO t VALUES (?1)")
      .lierBlob(1, std::string("a\0b", 3))
      .executer();
  store::Instruction lire(db_, "SELECT x FROM t ORDER BY rowid");
  ASSERT_TRUE(lire.pas());
  EXPECT_EQ(lire.texte(0), hostile);
  ASSERT_TRUE(lire.pas());
  EXPECT_FALSE(lire.estNul(0));  // an empty text, not NULL
  EXPECT_EQ(lire.texte(0), "");
  ASSERT_TRUE(lire.pas());
  EXPECT_EQ(lire.texte(0), std::string_view("a\0b", 3));
  EXPECT_FALSE(lire.pas());
  try {
    store::executer(db_, "INSERT INTO absente VALUES (1)");
    ADD_FAILURE() << "no error";
  } catch (const store::ErreurSql& e) {
    EXPECT_EQ(std::string(e.what()), "INSERT INTO absente VALUES (1) : " + e.raison());
    EXPECT_NE(e.raison().find("absente"), std::string::npos) << e.raison();
  }
}

TEST_F(SqliteTest, UneInstructionGardeeRepartDuDebutAChaqueUsage) {
  store::executer(db_, "INSERT INTO t VALUES (1), (2)");
  store::CacheInstructions cache;
  for (int usage = 0; usage < 2; ++usage) {
    store::Instruction lire = cache.obtenir(db_, "SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(lire.pas()) << usage;
    EXPECT_EQ(lire.entier(0), 1) << usage;  // left after one row, then taken again
  }
}

TEST_F(SqliteTest, UneTransactionQuitteeParUneExceptionEstAnnulee) {
  EXPECT_THROW(
      {
        store::Transaction transaction(db_);
        store::executer(db_, "INSERT INTO t VALUES (1)");
        throw std::runtime_error("refus");
      },
      std::runtime_error);
  EXPECT_EQ(compter("SELECT count(*) FROM t"), 0);
  {
    store::Transaction transaction(db_);
    store::executer(db_, "INSERT INTO t VALUES (2)");
    transaction.valider();
  }
  EXPECT_EQ(compter("SELECT count(*) FROM t"), 1);
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);  // no transaction left open
}

TEST_F(SqliteTest, LePoolRendSesConnexionsEtEnOuvreSiBesoin) {
  store::PoolLecture pool("base.db", SQLITE_OPEN_READONLY, "PRAGMA query_only = 1", 1000);
  sqlite3* premiere = nullptr;
  {
    const store::PoolLecture::Connexion a = pool.prendre();
    const store::PoolLecture::Connexion b = pool.prendre();  // the first one is taken
    EXPECT_NE(a.db(), b.db());
    premiere = a.db();
    EXPECT_EQ(sqlite3_db_readonly(a.db(), "main"), 1);
  }
  // The last one given back is the first one taken again: no new connection.
  store::PoolLecture::Connexion c = pool.prendre();
  EXPECT_EQ(c.db(), premiere);
  c.jeter();
  EXPECT_EQ(c.db(), nullptr);
  store::PoolLecture absente("absente.db", SQLITE_OPEN_READONLY, nullptr, 1000);
  EXPECT_THROW(absente.prendre(), store::ErreurSql);
}

}  // namespace

// wiki.db itself: the schema, commits in batches with the observers inside, the failure
// of a batch, the save's mark, records cut short and a database that cannot be read.
#include "store/journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/repertoiretest.h"

namespace {

using store::Changement;
using store::ChangementCompte;
using store::Journal;
using store::Sorte;

class JournalTest : public wikitest::RepertoireTest {};

Changement texte(const std::string& chemin, const std::string& contenu) {
  Changement c;
  c.sorte = Sorte::kTexte;
  c.chemin = chemin;
  c.texte = contenu;
  return c;
}

std::int64_t entier(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
  std::int64_t v = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return v;
}

std::string chemins(const Journal::Reprise& r) {
  std::string texte;
  for (const auto& e : r.enregistrements) {
    if (const auto* c = std::get_if<Changement>(&e.contenu)) {
      texte += std::to_string(e.sequence) + ":" + c->chemin + " ";
    } else {
      texte += std::to_string(e.sequence) + ":@" +
               std::get<ChangementCompte>(e.contenu).utilisateur + " ";
    }
  }
  return texte;
}

// Writes each change it sees in a table of its own; fails on the path "root/refus".
class Temoin : public store::Observateur {
 public:
  void creerSchema(sqlite3* db) override {
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS vus (chemin TEXT)", nullptr, nullptr, nullptr);
  }
  void enregistrer(sqlite3* db, const Changement& c) override {
    dansTransaction = dansTransaction && sqlite3_get_autocommit(db) == 0;
    if (c.chemin == "root/refus") throw std::runtime_error("refus");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO vus VALUES (?1)", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, c.chemin.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
  }
  bool dansTransaction = true;
};

TEST_F(JournalTest, BaseCreeeEnWalEtRelueDansLOrdre) {
  {
    Journal journal("wiki.db");
    EXPECT_EQ(entier(journal.ecriture(), "PRAGMA user_version"), Journal::kVersionSchema);
    // NORMAL: SQLite does not flush at each commit, the journal flushes the WAL itself
    // before a change is confirmed.
    EXPECT_EQ(entier(journal.ecriture(), "PRAGMA synchronous"), 1);
    journal.noter(texte("root/a", "1"));
    ChangementCompte compte;
    compte.utilisateur = "alice";
    journal.noter(compte);
    journal.noter(texte("root/b", "2"));
    EXPECT_EQ(journal.dernierNote(), 3u);
    journal.valider(3);
    journal.noter(texte("root/non_valide", "perdu"));  // never committed: a kill now
  }
  Journal relu("wiki.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("wiki.db", &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const Journal::Reprise r = relu.lireReprise();
  EXPECT_EQ(chemins(r), "1:root/a 2:@alice 3:root/b ");
  EXPECT_EQ(r.tronques, 0);
  // Numbering goes on after the last record.
  EXPECT_EQ(relu.noter(texte("root/c", "")), 4u);
}

// One commit serves every record noted before it; the observers write in it, and a
// failing observer fails the whole batch, whose records and rows are not kept.
TEST_F(JournalTest, LotsObservateursEtEchec) {
  Temoin temoin;
  {
    Journal journal("wiki.db");
    journal.ajouterObservateur(temoin);
    std::vector<std::thread> threads;
    std::atomic<int> echecs{0};
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          const auto n =
              journal.noter(texte("root/t" + std::to_string(t) + "_" + std::to_string(i), "x"));
          try {
            journal.valider(n);
          } catch (const store::ErreurJournal&) {
            ++echecs;
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(echecs.load(), 0);
    EXPECT_TRUE(temoin.dansTransaction);
    EXPECT_EQ(entier(journal.ecriture(), "SELECT count(*) FROM vus"), 400);

    const auto avant = journal.noter(texte("root/ok_avant", ""));
    journal.valider(avant);
    const auto a = journal.noter(texte("root/meme_lot", ""));
    const auto b = journal.noter(texte("root/refus", ""));
    testing::internal::CaptureStdout();
    EXPECT_THROW(journal.valider(a), store::ErreurJournal);
    EXPECT_THROW(journal.valider(b), store::ErreurJournal);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("wiki.db"), std::string::npos);
    EXPECT_NO_THROW(journal.valider(avant));
    journal.valider(journal.noter(texte("root/apres", "")));
    EXPECT_EQ(entier(journal.ecriture(), "SELECT count(*) FROM vus WHERE chemin = 'root/meme_lot'"),
              0);
  }
  Journal relu("wiki.db");
  const std::string liste = chemins(relu.lireReprise());
  EXPECT_EQ(liste.find("meme_lot"), std::string::npos);
  EXPECT_NE(liste.find("root/apres"), std::string::npos);
}

// A write that the disk refuses (here the database may not grow: SQLITE_FULL) leaves the
// journal failed: that change and every later one are refused, even once the disk has
// room again, until the journal is opened again (a restart). Those before stay confirmed.
TEST_F(JournalTest, UnDisquePleinLaisseLeJournalDefaillant) {
  const auto plafond = [](Journal& journal, std::int64_t pages) {
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(pages);
    ASSERT_EQ(sqlite3_exec(journal.ecriture(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  };
  {
    Journal journal("wiki.db");
    const auto avant = journal.noter(texte("root/avant", "x"));
    journal.valider(avant);
    plafond(journal, entier(journal.ecriture(), "PRAGMA page_count"));
    testing::internal::CaptureStdout();
    const auto plein = journal.noter(texte("root/plein", std::string(1 << 20, 'x')));
    EXPECT_THROW(journal.valider(plein), store::ErreurJournal);
    EXPECT_TRUE(journal.defaillant());
    plafond(journal, 1 << 30);
    const auto apres = journal.noter(texte("root/apres", ""));
    EXPECT_THROW(journal.valider(apres), store::ErreurJournal);
    // A change without a record of its own (a file written at once) too.
    EXPECT_THROW(journal.valider(0, journal.noterSynchronisation("wiki.db")), store::ErreurJournal);
    EXPECT_THROW(journal.valider(0), store::ErreurJournal);
    EXPECT_NO_THROW(journal.valider(avant));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(store::kDefaillance), std::string::npos);
    EXPECT_EQ(entier(journal.ecriture(), "SELECT count(*) FROM changements"), 1);
  }
  Journal relu("wiki.db");
  EXPECT_FALSE(relu.defaillant());
  const std::string liste = chemins(relu.lireReprise());
  EXPECT_NE(liste.find("root/avant"), std::string::npos);
  EXPECT_EQ(liste.find("root/plein"), std::string::npos);
  EXPECT_EQ(liste.find("root/apres"), std::string::npos);
  EXPECT_NO_THROW(relu.valider(relu.noter(texte("root/reprise", ""))));
}

// Files written at once are synced and the disk actions run, in order, after the commit
// of their batch and before valider returns.
TEST_F(JournalTest, ActionsApresLeCommit) {
  Journal journal("wiki.db");
  std::vector<std::string> ordre;
  ecrire("utilisateurs", "x\n");
  const auto n = journal.noter(texte("root/a", ""));
  journal.noterSynchronisation("utilisateurs");
  journal.noterAction([&] {
    ordre.push_back("1:" +
                    std::to_string(entier(journal.ecriture(), "SELECT count(*) FROM changements")));
  });
  journal.noter(texte("root/b", ""));
  journal.noterAction([&] { ordre.push_back("2"); });
  EXPECT_TRUE(ordre.empty());
  journal.valider(n);
  ASSERT_EQ(ordre.size(), 2u);
  EXPECT_EQ(ordre[0], "1:2");
  EXPECT_EQ(ordre[1], "2");
  // The next commit tells that those actions ran: a replay leaves them alone.
  journal.valider(journal.noter(texte("root/c", "")));
  EXPECT_EQ(journal.lireReprise().disque, 2u);
}

// A feature's own transaction between the batches: the role is taken only when free, no
// batch commits while it is held (a valider waits for it), and aJour tells whether every
// record noted is committed.
TEST_F(JournalTest, ExclusiviteEntreLesLots) {
  Journal journal("wiki.db");
  std::atomic<bool> valide{false};
  std::thread attente;
  {
    Journal::Exclusivite exclusivite(journal);
    ASSERT_TRUE(exclusivite.obtenue());
    EXPECT_TRUE(exclusivite.aJour());
    EXPECT_FALSE(Journal::Exclusivite(journal).obtenue());
    const auto n = journal.noter(texte("root/a", ""));
    EXPECT_FALSE(exclusivite.aJour());
    exclusivite.committerAttente();
    EXPECT_TRUE(exclusivite.aJour());
    EXPECT_EQ(entier(exclusivite.db(), "SELECT count(*) FROM changements"), 1);
    journal.valider(n);  // committed already: returns at once
    const auto m = journal.noter(texte("root/b", ""));
    attente = std::thread([&] {
      journal.valider(m);
      valide = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(valide);
    EXPECT_EQ(entier(exclusivite.db(), "SELECT count(*) FROM changements"), 1);
  }
  attente.join();
  EXPECT_TRUE(valide);
  EXPECT_EQ(entier(journal.ecriture(), "SELECT count(*) FROM changements"), 2);
  EXPECT_TRUE(Journal::Exclusivite(journal).obtenue());
}

// A file or an action noted after the commit took its change's record waits for a commit
// of its own: valider with its batch returns only once that one has run too.
TEST_F(JournalTest, ActionNoteeApresLeLotDeSonEnregistrement) {
  Journal journal("wiki.db");
  const auto n = journal.noter(texte("root/a", ""));
  journal.valider(n);
  bool faite = false;
  const auto lot = journal.noterAction([&] { faite = true; });
  journal.valider(n, lot);
  EXPECT_TRUE(faite);
  bool aussi = false;
  journal.noterAction([&] { aussi = true; });
  journal.valider(0);
  EXPECT_TRUE(aussi);
}

// A save's mark removes what the files now hold and keeps what they never hold; the
// file shrinks back.
TEST_F(JournalTest, MarqueDeSauvegarde) {
  Journal journal("wiki.db");
  const std::string gros(200000, 'g');
  for (int i = 0; i < 50; ++i) journal.noter(texte("root/gros" + std::to_string(i), gros));
  journal.valider(journal.dernierNote());
  {
    Journal::Sauvegarde sauvegarde(journal);
    ChangementCompte attente;
    attente.utilisateur = "carol";
    attente.groupe = "jardin";
    sauvegarde.marquer({attente});
  }
  const Journal::Reprise r = journal.lireReprise();
  EXPECT_EQ(chemins(r), "51:@carol ");
  EXPECT_EQ(r.disque, 50u);
  EXPECT_LT(entier(journal.ecriture(), "PRAGMA page_count") *
                entier(journal.ecriture(), "PRAGMA page_size"),
            200000);
  EXPECT_EQ(journal.noter(texte("root/x", "")), 52u);
}

TEST_F(JournalTest, EnregistrementTronqueEtBaseIllisible) {
  {
    Journal journal("wiki.db");
    journal.noter(texte("root/a", "1"));
    journal.noter(texte("root/b", "2"));
    journal.valider(2);
    ASSERT_EQ(
        sqlite3_exec(journal.ecriture(),
                     "UPDATE changements SET donnees = substr(donnees, 1, length(donnees) - 3) "
                     "WHERE sequence = 2",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  {
    Journal journal("wiki.db");
    testing::internal::CaptureStdout();
    const Journal::Reprise r = journal.lireReprise();
    const std::string sortie = testing::internal::GetCapturedStdout();
    EXPECT_EQ(chemins(r), "1:root/a ");
    EXPECT_EQ(r.tronques, 1);
    EXPECT_NE(sortie.find(std::string(store::kTronque) + "2."), std::string::npos) << sortie;
  }
  ecrire("abimee.db", std::string(8192, 'Z'));
  try {
    Journal journal("abimee.db");
    FAIL() << "a damaged database was opened";
  } catch (const store::ErreurJournal& e) {
    const std::string phrase = e.what();
    EXPECT_EQ(phrase.rfind(std::string(store::kIllisible), 0), 0u) << phrase;
    EXPECT_NE(phrase.find(std::string(store::kIllisibleFin)), std::string::npos) << phrase;
  }
}

// Readers have connections of their own that see the last commit.
TEST_F(JournalTest, ConnexionsDeLecture) {
  Journal journal("wiki.db");
  journal.valider(journal.noter(texte("root/a", "")));
  {
    Journal::Lecture l = journal.lecture();
    EXPECT_EQ(entier(l.db(), "SELECT count(*) FROM changements"), 1);
    EXPECT_NE(sqlite3_exec(l.db(), "DELETE FROM changements", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  journal.valider(journal.noter(texte("root/b", "")));
  Journal::Lecture l = journal.lecture();
  EXPECT_EQ(entier(l.db(), "SELECT count(*) FROM changements"), 2);
}

}  // namespace

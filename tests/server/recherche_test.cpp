// chercher (code 40) through the real binary: words, accents, prefixes and phrases, the
// rights filter, the index following the changes, and its rebuild at start.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

// Sent as the tail of a mdArtD or mdCatD request, whose fields use the same "#": three values at
// 1, then six at 0. With it alice still reads the item and bob does not.
constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";

// Registers a new account with the password "pw-" + nom, which SetUp relies on to identify the
// same users after the restart. The checks are EXPECT because ASSERT cannot be used in a function
// that returns a value, so a client comes back even when a step failed.
std::unique_ptr<ClientTest> inscrit(const std::string& nom) {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->inscrire(nom, "pw-" + nom)) << nom;
  return c;
}

// mkArt with its upload, which must succeed.
void creer(ClientTest& c, const std::string& chemin, const std::string& nom,
           const std::string& texte) {
  // A failed ASSERT leaves this helper but not its caller: the test is marked failed and SetUp
  // goes on to its next line.
  ASSERT_EQ(wikitest::creerArticle(c, chemin, nom, texte), nom + " bien enregistré.");
}

using wikitest::chercher;

// For an account that already exists, where inscrit would create one.
std::unique_ptr<ClientTest> identifie(const std::string& nom, const std::string& motDePasse) {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->identifier(nom, motDePasse)) << nom;
  return c;
}

// Four articles made by alice, two of them that bob may not read; the store saved, then
// the server started again on it, so that the index holds them whichever way it got them
// (the changes as they were made, or the tree at start).
class Recherche : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(premier_.demarrer()) << premier_.sortie();
    {
      // The block destroys both clients before the server they talk to is stopped.
      auto alice = inscrit("alice");
      auto bob = inscrit("bob");
      ASSERT_EQ(alice->requete("05#mkCat#root#cours"), "Catégorie créée.");
      ASSERT_EQ(alice->requete("05#mkCat#root#prive"), "Catégorie créée.");
      // This article has the word in its name only, the next one in its text only, which lets the
      // order of the results show the weight of a name. The line break inside "grande\nÉcole" also
      // checks that a phrase matches across two lines.
      creer(*alice, "root/cours", "École", "Les horaires de la rentrée.");
      creer(*alice, "root/cours", "notes", "La grande\nÉcole de Paris ouvre en septembre.");
      creer(*alice, "root/cours", "cache", "Une école que seule alice lit.");
      creer(*alice, "root/prive", "journal", "Mon école à moi.");
      // cache: its own read right only for alice; prive: its category's.
      ASSERT_EQ(alice->requete(std::string("14#mdArtD#root/cours#cache#") + kProprietaireSeul),
                "Article modifiée.");
      ASSERT_EQ(alice->requete(std::string("06#mdCatD#root#prive#") + kProprietaireSeul),
                "Catégorie modifiée.");
      // The save must come before the stop, since the second server starts from what the store
      // holds.
      ASSERT_EQ(identifie(wikitest::kAdmin, wikitest::kMotDePasseAdmin)->requete("30"),
                "L'enregistrement des données c'est bien déroulé.");
    }
    premier_.tuer();
    // The second server works in the first one's directory. Members are destroyed in reverse order
    // of declaration: the clients, then this server, then premier_.
    serveur_ = std::make_unique<ServeurProcessus>("", premier_.repertoire());
    ASSERT_TRUE(serveur_->demarrer("")) << serveur_->sortie();
    alice_ = identifie("alice", "pw-alice");
    bob_ = identifie("bob", "pw-bob");
  }

  ServeurProcessus premier_;
  std::unique_ptr<ServeurProcessus> serveur_;
  std::unique_ptr<ClientTest> alice_;
  std::unique_ptr<ClientTest> bob_;
};

// A result is the path, " | " and an excerpt with the matched words between « and ». Nothing is
// marked here because "ecole" matches the name, not the text.
constexpr const char* kEcole = "root/cours/École | Les horaires de la rentrée.\n";
constexpr const char* kNotes =
    "root/cours/notes | La grande «École» de Paris ouvre en septembre.\n";

TEST_F(Recherche, WordsAccentsPrefixesPhrasesRefusalsAndFts5Syntax) {
  struct Cas {
    std::string chemin;
    std::string mots;
    std::string reponse;
  };
  // All four articles contain "école", but bob gets two, since cache and journal are closed to
  // him. Several words must all match: "ECOLE paris" leaves out the article École, which lacks
  // Paris. Query operators have no effect, so "-ecole ^paris" gives the same answer as "ECOLE
  // paris".
  const std::vector<Cas> cas = {
      // A match in the name weighs more: the article named École comes first.
      {"root", "ecole", std::string(kEcole) + kNotes},
      {"root/cours", "ECOLE paris",
       "root/cours/notes | La grande «École» de «Paris» ouvre en septembre.\n"},
      {"cours", "sept*", "root/cours/notes | La grande École de Paris ouvre en «septembre».\n"},
      {"root", "\"grande école\"",
       "root/cours/notes | La «grande» «École» de Paris ouvre en septembre.\n"},
      {"root", "\"école grande\"",
       "Aucun article ne contient \"école grande\" dans root et ses sous-catégories."},
      {"root/cours", "zzz",
       "Aucun article ne contient zzz dans root/cours et ses sous-catégories."},
      {"root", "NEAR( \" * AND - ^ nom:",
       "Aucun article ne contient NEAR( \" * AND - ^ nom: dans root et ses sous-catégories."},
      {"root", "-ecole ^paris",
       "root/cours/notes | La grande «École» de «Paris» ouvre en septembre.\n"},
      {"root/absente", "ecole", "La catégorie dans laquelle vous êtes n'existe pas."},
      {"root/cours/notes", "ecole", "Vous ne pouvez pas chercher dans un fichier."},
  };
  for (const auto& c : cas) EXPECT_EQ(chercher(*bob_, c.chemin, c.mots), c.reponse) << c.mots;
}

TEST_F(Recherche, OnlyWhatTheRequesterMayRead) {
  // "moi" is only in journal and "seule" only in cache. Bob's answer is the one an absent word
  // gets, so it does not reveal that a hidden article exists; alice's searches below prove that
  // both are indexed.
  EXPECT_EQ(chercher(*bob_, "root", "moi"),
            "Aucun article ne contient moi dans root et ses sous-catégories.");
  EXPECT_EQ(chercher(*bob_, "root", "seule"),
            "Aucun article ne contient seule dans root et ses sous-catégories.");
  EXPECT_EQ(chercher(*alice_, "root", "moi"), "root/prive/journal | Mon école à «moi».\n");
  EXPECT_EQ(chercher(*alice_, "root/cours", "seule"),
            "root/cours/cache | Une école que «seule» alice lit.\n");
}

TEST_F(Recherche, EditsRenamesAndRemovalsAreSeenByTheNextSearch) {
  // The request carries the old text with the new one, and the reply gives the old text back
  // before the confirmation.
  ASSERT_EQ(
      wikitest::editer(*bob_, "root/cours", "notes",
                       "La grande\nÉcole de Paris ouvre en septembre.", "Fermée tout l'hiver."),
      "La grande\nÉcole de Paris ouvre en septembre.|notes bien modifié.");
  EXPECT_EQ(chercher(*bob_, "root", "hiver"), "root/cours/notes | Fermée tout l'«hiver».\n");
  EXPECT_EQ(chercher(*bob_, "root", "septembre"),
            "Aucun article ne contient septembre dans root et ses sous-catégories.");

  // Renaming the category changes the path of the articles in it, though none of them is edited;
  // the results must show the new path with the current text.
  ASSERT_EQ(alice_->requete("07#mdCat#root#cours#lecons"), "Catégorie modifiée.");
  EXPECT_EQ(chercher(*bob_, "root", "horaires"),
            "root/lecons/École | Les «horaires» de la rentrée.\n");
  EXPECT_EQ(chercher(*bob_, "root/lecons", "hiver"),
            "root/lecons/notes | Fermée tout l'«hiver».\n");

  ASSERT_EQ(alice_->requete("10#rmCat#root#lecons"), "lecons est bien supprimé");
  EXPECT_EQ(chercher(*bob_, "root", "horaires"),
            "Aucun article ne contient horaires dans root et ses sous-catégories.");
}

TEST_F(Recherche, AnIndexDeletedIsBuiltAgainAtTheNextStart) {
  // The clients go first, then the server, so that the test has the database to itself.
  alice_.reset();
  bob_.reset();
  serveur_->tuer();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(serveur_->chemin("wiki.db").c_str(), &db), SQLITE_OK);
  // sqlite3_open creates a missing file, so it is this DROP, which fails on an unknown table, that
  // proves the index was there.
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE recherche", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);

  ServeurProcessus encore("", serveur_->repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
  // The message shows that the index was rebuilt from the documents; the search below then expects
  // the same order and excerpts as before the table was dropped.
  EXPECT_NE(encore.sortie().find(
                "Index de recherche absent : construction à partir de l'arbre des documents.\n"),
            std::string::npos)
      << encore.sortie();
  auto bob = std::make_unique<ClientTest>();
  ASSERT_TRUE(bob->connecter());
  ASSERT_TRUE(bob->identifier("bob", "pw-bob"));
  EXPECT_EQ(chercher(*bob, "root", "ecole"), std::string(kEcole) + kNotes);
}

}  // namespace

// The history commands through the real binary: historique, catRevision, diff, restaurer
// and modifications, their refusals in cat's order and what a user without the read
// right learns (nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

// The four refusal texts are kept bare. For the reading commands the tests expect them after the
// prefix "refus: ", while restaurer answers through requete() with no prefix, so
// kRevisionIntrouvable is compared as it stands there.
constexpr const char* kIntrouvable = "Article non trouvé.";
constexpr const char* kCategorie = "Pour entrer dans une catégorie veuillez entrer la commande cd.";
constexpr const char* kInterdit = "Vous n'avez pas le droit de lire cet article.";
constexpr const char* kRevisionIntrouvable = "Révision introuvable.";
// Every flag cleared but the owner's three.
constexpr const char* kProprietaireSeul = "1#1#1#0#0#0#0#0#0";
// One line of a listing of revisions or of recent changes starts with its date.
constexpr const char* kDate = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

using wikitest::creerArticle;
using wikitest::inscrit;
using wikitest::recevoirAuMoins;

// Gives the text served by a reading command, or "refus: " followed by the reason. restaurer does
// not go through here, since its reply is a plain one read with requete().
std::string lire(ClientTest& c, const std::string& requete) {
  return wikitest::echangeLecture(c, requete);
}

// regex_match must cover the whole text, so a pattern for one line also shows that the listing
// holds no second one. A literal bar in a pattern has to be escaped.
bool correspond(const std::string& texte, const std::string& motif) {
  return std::regex_match(texte, std::regex(motif));
}

// Googletest builds a new fixture for each test, so revisions and recent changes counted in one
// test are not mixed with those of another. The fatal assertion in SetUp keeps the test body from
// running against a server that did not start.
class Historique : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  // Two tests kill this server and start another on its directory. The object must outlive that
  // second server's start, because the path is still asked of it after tuer().
  ServeurProcessus serveur_;
};

// The table goes through the checks in order: the article exists, it is not a category, the user
// may read it, and only then the revision number is valid. Each later check is reached by a
// request that passes the earlier ones.
TEST_F(Historique, RefusalsFollowTheChecksOfCatThenTheRevision) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "texte"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "secret", "caché"), "secret bien enregistré.");
  // After this, alice as owner can still read secret and bob cannot. It must come before the
  // table, whose kInterdit rows depend on it.
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#secret#") + kProprietaireSeul),
            "Article modifiée.");
  // The client is borrowed: alice and bob, declared above, own the connections and outlive the
  // table.
  struct Cas {
    ClientTest* client;
    std::string requete;
    const char* refus;
  };
  // Article a has exactly one revision, so 0 and 2 are the nearest numbers outside the range. A
  // word, an empty field, a negative number and a missing second number for diff get the same
  // refusal as a number that does not exist.
  const Cas cas[] = {
      {alice.get(), "35#historique#root#absent", kIntrouvable},
      {alice.get(), "35#historique#nulle/part#a", kIntrouvable},
      {alice.get(), "35#historique#root#c", kCategorie},
      {bob.get(), "35#historique#root#secret", kInterdit},
      {alice.get(), "36#catRevision#root#absent#1", kIntrouvable},
      {alice.get(), "36#catRevision#root#c#1", kCategorie},
      {bob.get(), "36#catRevision#root#secret#1", kInterdit},
      // Without the read right, not even whether a revision exists.
      {bob.get(), "36#catRevision#root#secret#999", kInterdit},
      {alice.get(), "36#catRevision#root#a#0", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#2", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#un", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#", kRevisionIntrouvable},
      {alice.get(), "36#catRevision#root#a#-1", kRevisionIntrouvable},
      {alice.get(), "37#diff#root#absent#1#1", kIntrouvable},
      {alice.get(), "37#diff#root#c#1#1", kCategorie},
      {bob.get(), "37#diff#root#secret#1#9", kInterdit},
      {alice.get(), "37#diff#root#a#1#2", kRevisionIntrouvable},
      {alice.get(), "37#diff#root#a#x#1", kRevisionIntrouvable},
      {alice.get(), "37#diff#root#a#1", kRevisionIntrouvable},
  };
  // EXPECT lets the loop go on after a mismatch, and the request is printed to tell which row
  // failed.
  for (const auto& c : cas) {
    EXPECT_EQ(lire(*c.client, c.requete), std::string("refus: ") + c.refus) << c.requete;
  }
}

TEST_F(Historique, ANewArticleHasItsTextAsRevisionOne) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "bonjour\n"), "a bien enregistré.");
  // The size is in bytes and counts the final line break: "bonjour" is 7, plus 1 makes 8. The
  // listing line itself also ends with a line break.
  EXPECT_TRUE(correspond(lire(*bob, "35#historique#root#a"),
                         std::string("1 \\| ") + kDate + " \\| alice \\| 8\n"));
  EXPECT_EQ(lire(*bob, "36#catRevision#root#a#1"), "bonjour\n");
  // Comparing a revision with itself gives this sentence, not an empty text.
  EXPECT_EQ(lire(*bob, "37#diff#root#a#1#1"), "Aucune différence.");
}

TEST_F(Historique, RestoreRefusesAsMdArtDoesAndWhileTheArticleIsEdited) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "v1"), "a bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "secret", "caché"), "secret bien enregistré.");
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#secret#") + kProprietaireSeul),
            "Article modifiée.");
  // These refusals name the article and speak of modifying, unlike those of the reading commands.
  // For secret, revisions 1 and 999 get the same answer, so the right is checked before the
  // number.
  const std::pair<std::string, std::string> cas[] = {
      {"38#restaurer#root#absent#1", "absent non trouvé."},
      {"38#restaurer#root#c#1", "Pour modifier une catégorie veuillez entrer la commande mdCat"},
      {"38#restaurer#root#secret#1", "Vous n'avez pas le droit de modifier secret."},
      {"38#restaurer#root#secret#999", "Vous n'avez pas le droit de modifier secret."},
      {"38#restaurer#root#a#999", kRevisionIntrouvable},
      {"38#restaurer#root#a#zz", kRevisionIntrouvable},
  };
  for (const auto& [requete, refus] : cas) EXPECT_EQ(bob->requete(requete), refus) << requete;
  // alice edits the text: from the invitation to the final reply the article is locked.
  alice->envoyer("12#mdArt#root#a#a");
  // The invitation is "#t" followed by the length of the present text: "v1" has 2 bytes, hence
  // "#t2". Reading it before bob's request makes sure the edit has begun on the server.
  ASSERT_EQ(recevoirAuMoins(*alice, 3), "#t2");
  // The revision asked for exists and bob may modify a, so the edit under way is the only reason
  // left to refuse. The same request succeeds below once alice's edit is over.
  EXPECT_EQ(bob->requete("38#restaurer#root#a#1"), "a est actuellement en cours de modification.");
  alice->envoyer("ok");
  // The present text comes after "ok" and has to be read before the upload, or it would be taken
  // for the final reply.
  ASSERT_EQ(alice->suivant(), "v1");
  alice->televerser("v2");
  ASSERT_EQ(alice->suivant(), "a bien modifié.");
  EXPECT_EQ(bob->requete("38#restaurer#root#a#1"), "a restauré à la révision 1.");
  // cat reads the current text, which shows that the restore replaced v2 and did not merely
  // answer.
  EXPECT_EQ(lire(*bob, "24#cat#root#a"), "v1");
}

// The text edit of mdArt: the final reply after the upload of `nouveau` (the present text
// is read and dropped).
std::string editer(ClientTest& c, const std::string& chemin, const std::string& nom,
                   const std::string& nouveau) {
  // The name is sent twice because the last field is the new name: repeating it keeps the article
  // where it is, while a different one renames it.
  c.envoyer("12#mdArt#" + chemin + "#" + nom + "#" + nom);
  const std::string debut = recevoirAuMoins(c, 3);
  // An unexpected first reply, such as a refusal, is returned with a mark, so the caller's
  // comparison fails and shows it instead of waiting for a text that will not come.
  if (!debut.starts_with("#t")) return "début: " + debut;
  // Skips the two characters "#t": "#t14" gives 14.
  const std::size_t longueur = std::stoul(debut.substr(2));
  c.envoyer("ok");
  // An empty article sends no bytes, so there is nothing to wait for.
  if (longueur > 0) recevoirAuMoins(c, longueur);
  c.televerser(nouveau);
  return c.suivant();
}

// The lines of a listing without their dates ("N | author | size" or "author | action |
// path"), checking that each starts with one.
std::vector<std::string> sansDates(const std::string& liste, bool revisions) {
  std::vector<std::string> lignes;
  std::size_t debut = 0;
  while (debut < liste.size()) {
    // On a last line without a line break fin is npos. The length fin - debut is then huge, substr
    // stops at the end of the text, and the next step sets debut to the size, which ends the loop.
    const std::size_t fin = liste.find('\n', debut);
    const std::string ligne = liste.substr(debut, fin - debut);
    debut = fin == std::string::npos ? liste.size() : fin + 1;
    std::smatch m;
    // Revision lines have the date in second place, so two groups surround it: "3 | <date> | bob |
    // 18" becomes "3 | bob | 18". In recent changes the date comes first and one group is enough.
    const std::string motif = revisions ? std::string("([0-9]+) \\| ") + kDate + " \\| (.*)"
                                        : std::string(kDate) + " \\| (.*)";
    if (!std::regex_match(ligne, m, std::regex(motif))) {
      // The line is kept with a mark and not dropped, so a comparison fails and shows the bad
      // line.
      lignes.push_back("<sans date> " + ligne);
    } else {
      lignes.push_back(revisions ? m[1].str() + " | " + m[2].str() : m[1].str());
    }
  }
  return lignes;
}

TEST_F(Historique, EditsMakeRevisionsThatAreReadComparedAndRestored) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(creerArticle(*alice, "root", "a", "un\ndeux\ntrois\n"), "a bien enregistré.");
  ASSERT_EQ(editer(*alice, "root", "a", "un\n2\ntrois\n"), "a bien modifié.");
  ASSERT_EQ(editer(*bob, "root", "a", "un\n2\ntrois\nquatre\n"), "a bien modifié.");
  // Newest first. The sizes are 3+5+6 = 14 for the first text, 3+2+6 = 11 once "deux" becomes "2",
  // and 11+7 = 18 with "quatre" added.
  EXPECT_EQ(sansDates(lire(*bob, "35#historique#root#a"), true),
            (std::vector<std::string>{"3 | bob | 18", "2 | alice | 11", "1 | alice | 14"}));
  EXPECT_EQ(lire(*bob, "36#catRevision#root#a#1"), "un\ndeux\ntrois\n");
  EXPECT_EQ(lire(*bob, "36#catRevision#root#a#2"), "un\n2\ntrois\n");
  // Revision 1 has 3 lines and revision 3 has 4, which gives the ranges "-1,3 +1,4". Swapping the
  // numbers, as the next check does, swaps the ranges and the signs.
  EXPECT_EQ(lire(*bob, "37#diff#root#a#1#3"), "@@ -1,3 +1,4 @@\n un\n-deux\n+2\n trois\n+quatre\n");
  EXPECT_EQ(lire(*bob, "37#diff#root#a#3#1"), "@@ -1,4 +1,3 @@\n un\n-2\n+deux\n trois\n-quatre\n");
  EXPECT_EQ(lire(*bob, "37#diff#root#a#2#2"), "Aucune différence.");
  EXPECT_EQ(bob->requete("38#restaurer#root#a#1"), "a restauré à la révision 1.");
  EXPECT_EQ(lire(*alice, "24#cat#root#a"), "un\ndeux\ntrois\n");
  // Restoring adds a revision and removes none: number 4 carries the text and the 14 bytes of
  // revision 1, with bob, who restored it, as author.
  EXPECT_EQ(sansDates(lire(*alice, "35#historique#root#a"), true).front(), "4 | bob | 14");
  EXPECT_EQ(lire(*alice, "36#catRevision#root#a#4"), "un\ndeux\ntrois\n");
  EXPECT_EQ(sansDates(lire(*alice, "39#modifications#10"), false),
            (std::vector<std::string>{
                "bob | restauration de la révision 1 | root/a", "bob | modification | root/a",
                "alice | modification | root/a", "alice | création | root/a"}));
  // A count out of 1 to 1000 gives 50; 1 gives the newest change alone.
  EXPECT_EQ(sansDates(lire(*alice, "39#modifications#1"), false).size(), 1u);
  // Only four changes exist, so a listing limited to 50 shows all of them. Each of these counts
  // must therefore give 4 lines, not a refusal or an empty listing.
  for (const char* k : {"0", "1001", "abc", ""}) {
    EXPECT_EQ(sansDates(lire(*alice, std::string("39#modifications#") + k), false).size(), 4u) << k;
  }
}

TEST_F(Historique, RecentChangesShowOnlyWhatTheRequesterMayReadNow) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#privee"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/privee", "p", "x"), "p bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "public", "x"), "public bien enregistré.");
  ASSERT_EQ(creerArticle(*alice, "root", "secret", "x"), "secret bien enregistré.");
  // p is removed while its category is still open to bob. The category is closed only afterwards,
  // so the listing must apply the rights of the moment of reading, not those in force when the
  // change was made.
  ASSERT_EQ(alice->requete("13 rmArt#root/privee#p"), "p est bien supprimé");
  ASSERT_EQ(alice->requete("13 rmArt#root#public"), "public est bien supprimé");
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#secret#") + kProprietaireSeul),
            "Article modifiée.");
  ASSERT_EQ(alice->requete(std::string("06 mdCatD#root#privee#") + kProprietaireSeul),
            "Catégorie modifiée.");
  // All eight changes, newest first, the reverse of the order of the requests above. A change of
  // rights is listed as "droits", for an article and for a category alike.
  const std::vector<std::string> tout = {
      "alice | droits | root/privee",      "alice | droits | root/secret",
      "alice | suppression | root/public", "alice | suppression | root/privee/p",
      "alice | création | root/secret",    "alice | création | root/public",
      "alice | création | root/privee/p",  "alice | création | root/privee"};
  EXPECT_EQ(sansDates(lire(*alice, "39#modifications#50"), false), tout);
  // bob may read neither the secret article nor the private category: none of their
  // changes, nor those of the article removed from that category. The category's own
  // changes go with its read right too.
  EXPECT_EQ(sansDates(lire(*bob, "39#modifications#50"), false),
            (std::vector<std::string>{"alice | suppression | root/public",
                                      "alice | création | root/public"}));
  // A user who may read nothing that changed gets the empty text.
  ASSERT_EQ(alice->requete(std::string("14#mdArtD#root#secret#") + "1#1#1#1#1#1#1#1#1"),
            "Article modifiée.");
  // With every flag set again bob may read secret, and its latest change of rights, the newest of
  // all, fills the single place asked for.
  EXPECT_EQ(sansDates(lire(*bob, "39#modifications#1"), false),
            (std::vector<std::string>{"alice | droits | root/secret"}));
}

TEST_F(Historique, RenamesAndRemovalsKeepTheHistory) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(creerArticle(*alice, "root/c", "a", "v1"), "a bien enregistré.");
  ASSERT_EQ(editer(*alice, "root/c", "a", "v2"), "a bien modifié.");
  // A rename sends "#t" without a length and no text is exchanged. The final reply follows at once
  // and must be read with suivant(), or it would be taken for the answer to the next request.
  ASSERT_EQ(alice->requete("12 mdArt#root/c#a#b"), "#t");
  ASSERT_EQ(alice->suivant(), "b bien modifié.");
  ASSERT_EQ(alice->requete("07#mdCat#root#c#d"), "Catégorie modifiée.");
  // The history follows the article through its own rename and that of its category, and neither
  // adds a revision.
  EXPECT_EQ(sansDates(lire(*alice, "35#historique#root/d#b"), true),
            (std::vector<std::string>{"2 | alice | 2", "1 | alice | 2"}));
  EXPECT_EQ(lire(*alice, "36#catRevision#root/d#b#1"), "v1");
  ASSERT_EQ(alice->requete("13 rmArt#root/d#b"), "b est bien supprimé");
  ASSERT_EQ(creerArticle(*alice, "root/d", "b", "v3"), "b bien enregistré.");
  // A new article at the path of a removed one continues its numbering: v3 becomes revision 3, and
  // the two earlier ones stay readable.
  EXPECT_EQ(sansDates(lire(*alice, "35#historique#root/d#b"), true),
            (std::vector<std::string>{"3 | alice | 2", "2 | alice | 2", "1 | alice | 2"}));
  EXPECT_EQ(lire(*alice, "36#catRevision#root/d#b#2"), "v2");
  // Renames are listed under the path before the change, with the new name in the action: root/c
  // became d, and root/c/a became b before that. The count of 4 leaves out the three older
  // changes.
  EXPECT_EQ(sansDates(lire(*alice, "39#modifications#4"), false),
            (std::vector<std::string>{
                "alice | création | root/d/b", "alice | suppression | root/d/b",
                "alice | renommage en d | root/c", "alice | renommage en b | root/c/a"}));
}

TEST_F(Historique, AConfirmedEditKeepsItsRevisionThroughAKill) {
  {
    // The inner block ends alice's connection before the server is killed.
    auto alice = inscrit("alice");
    ASSERT_EQ(creerArticle(*alice, "root", "a", "v1"), "a bien enregistré.");
    ASSERT_EQ(editer(*alice, "root", "a", "v2"), "a bien modifié.");
  }
  // The kill comes right after the final reply, so whatever that reply confirmed must already be
  // recoverable from the directory.
  serveur_.tuer();
  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer(""));
  ClientTest alice;
  ASSERT_TRUE(alice.connecter());
  // alice identifies herself and does not register again, since her account is read back from the
  // same directory.
  ASSERT_TRUE(alice.identifier("alice", "pw-alice"));
  EXPECT_EQ(sansDates(lire(alice, "35#historique#root#a"), true),
            (std::vector<std::string>{"2 | alice | 2", "1 | alice | 2"}));
  EXPECT_EQ(lire(alice, "36#catRevision#root#a#1"), "v1");
  EXPECT_EQ(lire(alice, "36#catRevision#root#a#2"), "v2");
}

TEST_F(Historique, AnArticleOlderThanTheHistoryKeepsItsFileTextAsRevisionOne) {
  { auto alice = inscrit("alice"); }
  // The file is put in place while no server runs, so the next one finds it as existing data.
  // alice registered first so that the owner named in the file has an account.
  serveur_.tuer();
  // An article file as a save before the history wrote it, dated a day ago.
  ::mkdir(serveur_.chemin("root").c_str(), 0755);
  { std::ofstream(serveur_.chemin("root/vieux")) << "alice#1#1#1#1#1#1#1#1#1#\nancien texte\n"; }
  const std::time_t hier = std::time(nullptr) - 86400;
  // The access time and the modification time are both set to the same moment, one day of 86400
  // seconds ago.
  const timeval dates[2] = {{hier, 0}, {hier, 0}};
  ASSERT_EQ(::utimes(serveur_.chemin("root/vieux").c_str(), dates), 0);
  std::tm local{};
  localtime_r(&hier, &local);
  char date[32];
  // The expected date is written in local time, in the form of the listings. Its 19 characters and
  // the final null fit in the 32 bytes.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  ServeurProcessus encore("", serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer(""));
  auto bob = inscrit("bob");
  // The author is the owner named on the file's first line and the date is that of the file. The
  // size is 6+1+5 = 12, as the line break ending the file is not part of the text.
  EXPECT_EQ(lire(*bob, "35#historique#root#vieux"), "1 | " + std::string(date) + " | alice | 12\n");
  EXPECT_EQ(lire(*bob, "36#catRevision#root#vieux#1"), "ancien texte");
  ASSERT_EQ(editer(*bob, "root", "vieux", "nouveau"), "vieux bien modifié.");
  const std::string liste = lire(*bob, "35#historique#root#vieux");
  // The first edit must keep the old text as revision 1 with its old date, not the date of the
  // edit. The line break at the start of the suffix shows that this line follows a newer one.
  EXPECT_TRUE(liste.ends_with("\n1 | " + std::string(date) + " | alice | 12\n")) << liste;
  EXPECT_EQ(sansDates(liste, true).front(), "2 | bob | 7");
  // Neither text ends with a line break, yet each line of the difference does.
  EXPECT_EQ(lire(*bob, "37#diff#root#vieux#1#2"), "@@ -1,1 +1,1 @@\n-ancien texte\n+nouveau\n");
}

}  // namespace

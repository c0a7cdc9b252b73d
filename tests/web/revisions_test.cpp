/*
 * Checks the parsers of the server's answers about history, recent changes, differences and
 * searches, and the highlighting of extracts. Each answer is read line by line: a line that does
 * not fit is dropped without spoiling the others, so an error message gives an empty list. Since
 * names and extracts may hold the " | " separator, fields are counted from the ends that cannot.
 */
#include "web/revisions.h"

#include <gtest/gtest.h>

namespace {

using revisions::LigneDiff;

TEST(Historique, ReadsEachRevisionLineAndSkipsTheRest) {
  const auto liste = revisions::lireHistorique(
      "3 | 2026-12-25 10:00:02 | alice | 120\n"
      "2 | 2026-12-25 10:00:01 | un | nom | 7\n"
      "pas une ligne\n"
      "x | 2026-12-25 10:00:00 | bob | 1\n"
      "1 | 2026-12-25 09:59:59 | bob | 0");
  // Five lines, three revisions: one has no separator and another has "x" for its number.
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].numero, "3");
  EXPECT_EQ(liste[0].date, "2026-12-25 10:00:02");
  EXPECT_EQ(liste[0].auteur, "alice");
  EXPECT_EQ(liste[0].taille, "120");
  // The author's name keeps a bar of its own; the size is the last piece.
  EXPECT_EQ(liste[1].auteur, "un | nom");
  EXPECT_EQ(liste[1].taille, "7");
  // The last line needs no line feed.
  EXPECT_EQ(liste[2].numero, "1");
  EXPECT_TRUE(revisions::lireHistorique("").empty());
  EXPECT_TRUE(revisions::lireHistorique("Article non trouvé.").empty());
}

TEST(Modifications, ReadsDateAuthorActionAndPath) {
  const auto liste = revisions::lireModifications(
      "2026-12-25 10:00:02 | alice | renommage en b | root/cours/b\n"
      "2026-12-25 10:00:01 | bob | restauration de la révision 1 | root/a\n"
      "2026-12-25 10:00:00 | bob | création\n");
  // The third line ends at the action, without a path, and is dropped.
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].auteur, "alice");
  EXPECT_EQ(liste[0].action, "renommage en b");
  EXPECT_EQ(liste[0].chemin, "root/cours/b");
  EXPECT_EQ(liste[1].action, "restauration de la révision 1");
}

TEST(Diff, ClassifiesLinesByTheirFirstCharacter) {
  const auto lignes = revisions::lireDiff("@@ -1,2 +1,2 @@\n un\n-deux\n+trois\n\n+<b>\n");
  // The blank line between two changes counts as context; skipping it would shift the lines that
  // follow.
  ASSERT_EQ(lignes.size(), 6u);
  const LigneDiff::Genre attendus[] = {LigneDiff::Genre::kEntete,   LigneDiff::Genre::kContexte,
                                       LigneDiff::Genre::kRetrait,  LigneDiff::Genre::kAjout,
                                       LigneDiff::Genre::kContexte, LigneDiff::Genre::kAjout};
  for (std::size_t i = 0; i < lignes.size(); ++i) EXPECT_EQ(lignes[i].genre, attendus[i]) << i;
  // The sign stays in the text: genre classifies the line and does not replace its first
  // character.
  EXPECT_EQ(lignes[2].texte, "-deux");
  EXPECT_EQ(lignes[5].texte, "+<b>");
}

TEST(Resultats, ReadsPathAndExtract) {
  const auto liste = revisions::lireResultats(
      "root/cours/notes | La «grande» salle | suite\n"
      " | sans chemin\n"
      "root/a | \n");
  // A line without a path has nothing to link to and is dropped; an empty extract is kept.
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].chemin, "root/cours/notes");
  // The extract, taken from a text, keeps its own bars.
  EXPECT_EQ(liste[0].extrait, "La «grande» salle | suite");
  EXPECT_EQ(liste[1].chemin, "root/a");
  EXPECT_EQ(liste[1].extrait, "");
  EXPECT_TRUE(
      revisions::lireResultats("Aucun article ne contient x dans root et ses sous-catégories.")
          .empty());
}

TEST(Surligner, MarksTheWordsAndEscapesEveryPiece) {
  // Each piece is escaped by itself and the mark tags are put around it afterwards, so markup
  // inside a found word stays text while the tags work.
  const struct {
    const char* extrait;
    const char* html;
  } cas[] = {
      {"La «grande» salle", "La <mark>grande</mark> salle"},
      {"«a» et «b»", "<mark>a</mark> et <mark>b</mark>"},
      {"«<script>alert(1)</script>»", "<mark>&lt;script&gt;alert(1)&lt;/script&gt;</mark>"},
      {"<img src=x onerror=\"f()\"> «x&y»",
       "&lt;img src=x onerror=&quot;f()&quot;&gt; <mark>x&amp;y</mark>"},
      // Markers without their pair stay as text.
      {"début « sans fin <b>", "début « sans fin &lt;b&gt;"},
      {"» seul «ok»", "» seul <mark>ok</mark>"},
      {"«»", "<mark></mark>"},
      {"", ""},
  };
  for (const auto& c : cas) EXPECT_EQ(revisions::surligner(c.extrait).str(), c.html) << c.extrait;
}

TEST(Numero, OnlyDecimalDigits) {
  // Zeros in front are accepted. Nine digits pass and ten do not, which keeps any accepted number
  // within 32 bits.
  for (const char* oui : {"1", "42", "000000001"}) EXPECT_TRUE(revisions::estNumero(oui)) << oui;
  for (const char* non : {"", "-1", "1a", " 1", "1#2", "1234567890"})
    EXPECT_FALSE(revisions::estNumero(non)) << non;
}

}  // namespace

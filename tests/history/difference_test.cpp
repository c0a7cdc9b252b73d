// The unified diff of two texts: checked by applying its hunks to the first text, which
// must give the second, and by the exact form of a simple case.
#include "history/difference.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// getline() drops the line feed, so "a" and "a\n" give the same lines; a missing final line feed
// can only be checked on the text of the diff.
std::vector<std::string> lignes(const std::string& texte) {
  std::vector<std::string> l;
  std::istringstream flux(texte);
  std::string ligne;
  while (std::getline(flux, ligne)) l.push_back(ligne);
  return l;
}

// Applies a unified diff to the lines of `avant`, checking every context and removed line
// and each header's counts; returns the lines obtained.
std::vector<std::string> appliquer(const std::vector<std::string>& avant, const std::string& diff) {
  std::vector<std::string> resultat;
  std::size_t suivant = 0;  // next line of `avant` not yet copied (0-based)
  const auto l = lignes(diff);
  std::size_t i = 0;
  while (i < l.size()) {
    long a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(std::sscanf(l[i].c_str(), "@@ -%ld,%ld +%ld,%ld @@", &a, &b, &c, &d), 4) << l[i];
    ++i;
    // Header lines count from 1, so "-2,7" starts at index 1. With a count of 0 the number names
    // the line after which text is inserted, and is already the index: "-0,0" gives 0, "-40,0"
    // gives 40.
    const std::size_t debut =
        b == 0 ? static_cast<std::size_t>(a) : static_cast<std::size_t>(a - 1);
    // Hunks must come in order without overlapping: a start before suivant would name lines
    // already consumed.
    EXPECT_GE(debut, suivant);
    while (suivant < debut) resultat.push_back(avant.at(suivant++));
    // The lines rebuilt so far must agree with the start on the second side: "+2,7" expects one
    // line before it, "+0,0" none.
    EXPECT_EQ(static_cast<long>(resultat.size()), d == 0 ? c : c - 1) << l[i - 1];
    long vus = 0, faits = 0;
    while (i < l.size() && !l[i].starts_with("@@")) {
      const char marque = l[i].empty() ? '?' : l[i][0];
      const std::string reste = l[i].substr(1);
      // A context line advances both sides, a removed line only the first, an added line only the
      // result; the totals vus and faits are then held against the header's b and d.
      if (marque == ' ' || marque == '-') {
        EXPECT_EQ(avant.at(suivant), reste);
        ++suivant;
        ++vus;
      }
      if (marque == ' ' || marque == '+') {
        resultat.push_back(reste);
        ++faits;
      }
      EXPECT_TRUE(marque == ' ' || marque == '-' || marque == '+') << l[i];
      ++i;
    }
    EXPECT_EQ(vus, b);
    EXPECT_EQ(faits, d);
  }
  while (suivant < avant.size()) resultat.push_back(avant[suivant++]);
  return resultat;
}

std::string numerotees(int debut, int fin, const std::string& prefixe = "ligne ") {
  std::string t;
  for (int i = debut; i <= fin; ++i) t += prefixe + std::to_string(i) + "\n";
  return t;
}

TEST(Difference, EqualTextsHaveNoDifference) {
  EXPECT_EQ(history::differenceUnifiee("", ""), "Aucune différence.");
  EXPECT_EQ(history::differenceUnifiee("a\nb\n", "a\nb\n"), "Aucune différence.");
}

TEST(Difference, OneChangedLineGivesOneHunkWithThreeLinesOfContext) {
  const std::string avant = numerotees(1, 10);
  std::string apres = avant;
  apres.replace(apres.find("ligne 5\n"), 8, "cinq\n");
  EXPECT_EQ(history::differenceUnifiee(avant, apres),
            "@@ -2,7 +2,7 @@\n ligne 2\n ligne 3\n ligne 4\n-ligne 5\n+cinq\n ligne 6\n"
            " ligne 7\n ligne 8\n");
}

TEST(Difference, HunksApplyToTheFirstTextAndGiveTheSecond) {
  struct Cas {
    const char* nom;
    std::string avant, apres;
  };
  const std::string longue = numerotees(1, 40);
  std::string deuxEndroits = longue;
  deuxEndroits.replace(deuxEndroits.find("ligne 3\n"), 8, "trois\n");
  deuxEndroits.replace(deuxEndroits.find("ligne 30\n"), 9, "trente\ntrente bis\n");
  const Cas cas[] = {
      {"from empty", "", "a\nb\n"},
      {"to empty", "a\nb\n", ""},
      {"appended lines", longue, longue + "fin\nfin 2\n"},
      {"prepended lines", longue, "début\n" + longue},
      {"two distant changes", longue, deuxEndroits},
      {"shorter second text", longue, numerotees(1, 5)},
      {"longer second text", numerotees(1, 5), longue},
      {"everything replaced", numerotees(1, 8), numerotees(1, 12, "autre ")},
      {"close changes share a hunk", numerotees(1, 10),
       "ligne 1\nX\nligne 3\nligne 4\nY\nligne 6\nligne 7\nligne 8\nligne 9\nligne 10\n"},
  };
  for (const auto& c : cas) {
    const std::string diff = history::differenceUnifiee(c.avant, c.apres);
    // An assertion rather than an expectation, because appliquer() takes the first line for a
    // header and would go on with zeros if it were not one.
    ASSERT_TRUE(diff.starts_with("@@ -")) << c.nom << "\n" << diff;
    EXPECT_EQ(appliquer(lignes(c.avant), diff), lignes(c.apres)) << c.nom << "\n" << diff;
  }
}

TEST(Difference, AnEmptySideStartsAtLineZero) {
  EXPECT_EQ(history::differenceUnifiee("", "a\nb\n"), "@@ -0,0 +1,2 @@\n+a\n+b\n");
  EXPECT_EQ(history::differenceUnifiee("a\n", ""), "@@ -1,1 +0,0 @@\n-a\n");
}

TEST(Difference, AMissingFinalLineFeedIsADifference) {
  const std::string diff = history::differenceUnifiee("a\nb", "a\nb\n");
  EXPECT_NE(diff, "Aucune différence.");
  // The two lines look alike in the diff, which shows no sign of the line feed itself; only their
  // being removed and added again tells of the change.
  EXPECT_NE(diff.find("-b\n+b\n"), std::string::npos) << diff;
}

}  // namespace

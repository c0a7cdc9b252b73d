// The name rules of new names: what a name must look like, and which names people would
// take for one another.
#include "common/noms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NomsVisibles, NamesThatLookLikeAnotherOrLikeNothingAreRefused) {
  const std::vector<std::string> refuses = {
      "",
      " ",
      "   ",
      "alice ",
      " alice",
      "\talice",
      "ali\tce",
      "alice\n",
      std::string("al\0ice", 6),
      "\x7f"
      "alice",
      "\xc2\x85"
      "alice",  // U+0085, next line (Cc)
      "\xc2\xa0"
      "alice",  // U+00A0, no-break space
      "alice\xc2\xa0",
      "ali\xc2\xad"
      "ce",  // U+00AD, soft hyphen (Cf)
      "ali\xe2\x80\x8b"
      "ce",  // U+200B, zero width space
      "ali\xe2\x80\x8d"
      "ce",                        // U+200D, zero width joiner
      "\xe2\x80\x8d\xe2\x80\x8d",  // nothing but joiners
      "alice\xe2\x80\xae",         // U+202E, right-to-left override
      "\xe2\x80\xaf"
      "alice",  // U+202F, narrow no-break space
      "a\xe2\x80\xa8"
      "b",  // U+2028, line separator (Zl)
      "a\xe2\x80\xa9"
      "b",  // U+2029, paragraph separator (Zp)
      "\xe3\x80\x80"
      "alice",  // U+3000, ideographic space
      "\xef\xbb\xbf"
      "alice",                  // U+FEFF, byte order mark
      "\xe3\x85\xa4",           // U+3164, Hangul filler
      "alice\xf3\xa0\x80\x81",  // U+E0001, language tag
      "\xc3",                   // a sequence cut short
      "\xc0\xa0"
      "alice",             // an overlong space
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "al\xe9"
      "ce",  // Latin-1, not UTF-8
  };
  for (const std::string& nom : refuses) EXPECT_FALSE(estNomVisible(nom)) << '"' << nom << '"';
  for (const std::string nom : {"alice", "Alice Martin", "élève", "a.b", "日本", "Ωmega", "x"}) {
    EXPECT_TRUE(estNomVisible(nom)) << nom;
  }
}

TEST(NomsPlies, CaseAndLatinAccentsDoNotMakeANewName) {
  const std::string alice = plierNom("alice");
  EXPECT_EQ(alice, "alice");
  for (const std::string nom :
       {"ALICE", "Alice", "Alicé", "ÀLÎÇË", "Ａｌｉｃｅ", "Alic\u0065\u0301", "Ălĩçẽ"}) {
    EXPECT_EQ(plierNom(nom), alice) << nom;
  }
  EXPECT_EQ(plierNom("Straße"), "strasse");
  EXPECT_EQ(plierNom("Œuvre"), "oeuvre");
  EXPECT_EQ(plierNom("Łódź"), "lodz");
  // Other letters and invalid bytes are kept, so names stay apart.
  EXPECT_NE(plierNom("alicia"), alice);
  EXPECT_EQ(plierNom("日本"), "日本");
  EXPECT_EQ(plierNom("a\xff"), "a\xff");
  EXPECT_NE(plierNom("alice2"), alice);
}

}  // namespace

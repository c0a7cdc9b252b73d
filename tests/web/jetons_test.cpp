/*
 * Checks the tokens: their randomness, their exact form of 32 lowercase hexadecimal digits, and
 * their comparison. JSON text is checked here too.
 */
#include "web/jetons.h"

#include <gtest/gtest.h>

#include <set>

#include "web/serveurweb.h"

namespace {

TEST(Jeton, HoldsOneHundredTwentyEightRandomBits) {
  std::set<std::string> vus;
  // Occurrences of each digit. 2000 tokens of 32 digits make 64000; the spread around 4000 is
  // about 61, so chance does not bring a count down to 3500.
  std::array<int, 16> chiffres{};
  for (int i = 0; i < 2000; ++i) {
    const std::string jeton = nouveauJeton();
    ASSERT_TRUE(aLaFormeDUnJeton(jeton)) << jeton;
    // Digits sort before letters in ASCII: '7' counts at 7, 'c' at 12.
    for (char c : jeton) ++chiffres[static_cast<std::size_t>(c <= '9' ? c - '0' : c - 'a' + 10)];
    EXPECT_TRUE(vus.insert(jeton).second);
  }
  // 64000 digits: each of the sixteen shows about 4000 times.
  for (int n : chiffres) EXPECT_GT(n, 3500);
}

TEST(Jeton, FormAndComparison) {
  EXPECT_TRUE(aLaFormeDUnJeton("0123456789abcdef0123456789abcdef"));
  for (const char* mauvais :
       {"", "0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef",
        "0123456789abcdef0123456789abcdefa", "../../../../etc/passwd..........."}) {
    EXPECT_FALSE(aLaFormeDUnJeton(mauvais)) << mauvais;
  }
  EXPECT_TRUE(egauxEnTempsConstant("abc", "abc"));
  EXPECT_FALSE(egauxEnTempsConstant("abc", "abd"));
  EXPECT_FALSE(egauxEnTempsConstant("abc", "ab"));
  EXPECT_FALSE(egauxEnTempsConstant("", "a"));
}

TEST(Json, TextIsInertInALiveEvent) {
  EXPECT_EQ(texteJson("a\"b\\c\n</script>&"), "\"a\\\"b\\\\c\\u000a\\u003c/script\\u003e\\u0026\"");
  EXPECT_EQ(texteJson("café"), "\"café\"");
}

}  // namespace

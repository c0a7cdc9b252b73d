/*
 * Checks the random tokens, the signed tokens and texts made by CleJetons, and the JSON quoting of
 * live events. A signed value is tied to a key and to a binding string, and reading it back needs
 * both. Plain and signed tokens share one form, 32 lowercase hexadecimal digits, so the form alone
 * doesn't prove a signature.
 */
#include "web/jetons.h"

#include <gtest/gtest.h>

#include <set>

#include "web/serveurweb.h"

namespace {

TEST(Jeton, HoldsOneHundredTwentyEightRandomBits) {
  std::set<std::string> vus;
  std::array<int, 16> chiffres{};
  for (int i = 0; i < 2000; ++i) {
    const std::string jeton = nouveauJeton();
    // This must stop the test on failure: the next line turns each character into an array index,
    // '0' to 0 and 'f' to 15, and another character could fall outside the sixteen counters.
    ASSERT_TRUE(aLaFormeDUnJeton(jeton)) << jeton;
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

// A signed token is good for its key and its binding only, and every byte of it counts.
TEST(Jeton, SignedTokensHoldForTheirKeyAndBindingOnly) {
  const CleJetons cle(std::string(32, 'k'));
  const CleJetons autreCle(std::string(32, 'l'));
  const CleJetons auHasard;
  const std::string jeton = cle.jeton("navigateur-a");
  EXPECT_TRUE(aLaFormeDUnJeton(jeton)) << jeton;
  EXPECT_NE(cle.jeton("navigateur-a"), jeton);  // a new random part each time
  EXPECT_TRUE(cle.verifier(jeton, "navigateur-a"));
  EXPECT_FALSE(cle.verifier(jeton, "navigateur-b"));
  EXPECT_FALSE(autreCle.verifier(jeton, "navigateur-a"));
  EXPECT_FALSE(auHasard.verifier(jeton, "navigateur-a"));
  for (std::size_t i = 0; i < jeton.size(); ++i) {
    std::string altere = jeton;
    // The replacement is still a hexadecimal digit, so the form stays valid and the refusal has to
    // come from the signature check.
    altere[i] = altere[i] == '0' ? '1' : '0';
    EXPECT_FALSE(cle.verifier(altere, "navigateur-a")) << i;
  }
  EXPECT_FALSE(cle.verifier("", "navigateur-a"));
  EXPECT_FALSE(cle.verifier(jeton.substr(0, 16), "navigateur-a"));

  const std::string signe = cle.signer("1Nom ou mot de passe incorrect.", "navigateur-a");
  EXPECT_EQ(cle.lireSigne(signe, "navigateur-a"), "1Nom ou mot de passe incorrect.");
  EXPECT_EQ(cle.lireSigne(signe, "navigateur-b"), std::nullopt);
  EXPECT_EQ(autreCle.lireSigne(signe, "navigateur-a"), std::nullopt);
  std::string altere = signe;
  // Choosing between two digits makes sure that the character really changes.
  altere[0] = altere[0] == '3' ? '4' : '3';
  EXPECT_EQ(cle.lireSigne(altere, "navigateur-a"), std::nullopt);
  // "zz" isn't hexadecimal: undecodable input must give no text, just as a wrong signature does.
  EXPECT_EQ(cle.lireSigne("zz" + signe.substr(2), "navigateur-a"), std::nullopt);
}

TEST(Json, TextIsInertInALiveEvent) {
  EXPECT_EQ(texteJson("a\"b\\c\n</script>&"), "\"a\\\"b\\\\c\\u000a\\u003c/script\\u003e\\u0026\"");
  EXPECT_EQ(texteJson("café"), "\"café\"");
}

}  // namespace

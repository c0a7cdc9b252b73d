#include "common/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "accounts/hierarchieutilisateur.h"
#include "tests/harness/repertoiretest.h"

namespace {

std::string hexa(const unsigned (&mots)[5], const char* format) {
  std::string texte;
  char piece[16];
  for (unsigned mot : mots) {
    std::snprintf(piece, sizeof piece, format, mot);
    texte += piece;
  }
  return texte;
}

// The digest of `texte` as 40 hexadecimal digits (zeros kept).
std::string digest40(const std::string& texte) {
  SHA1 sha;
  sha.Input(texte.data(), static_cast<unsigned>(texte.size()));
  unsigned mots[5];
  if (!sha.Result(mots)) return "<corrompu>";
  return hexa(mots, "%08x");
}

TEST(Sha1, FipsVectors) {
  EXPECT_EQ(digest40("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(digest40("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  SHA1 million;
  for (int i = 0; i < 1000000; ++i) million << 'a';
  unsigned mots[5];
  ASSERT_TRUE(million.Result(mots));
  EXPECT_EQ(hexa(mots, "%08x"), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// The registry builds in the working directory; an `infos_serveur` makes it start
// without the console dialogue.
class CryptageSha1 : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    ecrire("infos_serveur", "utilisateurs#admin#x##0\nutilisateurs\nBannis\n");
  }
};

TEST_F(CryptageSha1, DigestTextDropsTheLeadingZerosOfEachWord) {
  HierarchieUtilisateur comptes;
  EXPECT_EQ(comptes.cryptageSha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Second word 02469a0d: 39 characters.
  EXPECT_EQ(comptes.cryptageSha1("ab"), "da23614e2469a0d7c7bd1bdab5c9c474b1904dc");
  // The text ends at its first zero character.
  EXPECT_EQ(comptes.cryptageSha1(std::string("abc\0def", 7)), comptes.cryptageSha1("abc"));
}

// Against the system's sha1sum, run here on each input: block and padding boundaries
// (55, 56, 63, 64, 65 bytes), non-ASCII bytes, and inputs chosen because words of their
// digests begin with one or two zero digits (mot13, mot87, mot93, mot178).
TEST_F(CryptageSha1, MatchesSha1sumOnATable) {
  HierarchieUtilisateur comptes;
  const std::string entrees[] = {"",
                                 "a",
                                 "ab",
                                 "mot de passe",
                                 "caf\xc3\xa9 cr\xc3\xa8me",
                                 std::string(55, 'x'),
                                 std::string(56, 'x'),
                                 std::string(63, 'y'),
                                 std::string(64, 'y'),
                                 std::string(65, 'z'),
                                 std::string(200, 'q'),
                                 "mot13",
                                 "mot87",
                                 "mot93",
                                 "mot178"};
  int motsAZeroEnTete = 0;
  for (const std::string& entree : entrees) {
    SCOPED_TRACE("entrée de " + std::to_string(entree.size()) + " octets : " + entree);
    std::ofstream("entree", std::ios::binary | std::ios::trunc) << entree;
    FILE* sortie = ::popen("sha1sum entree", "r");
    ASSERT_NE(sortie, nullptr);
    char ligne[128] = {};
    ASSERT_NE(std::fgets(ligne, sizeof ligne, sortie), nullptr);
    ::pclose(sortie);
    const std::string attendu40(ligne, 40);
    EXPECT_EQ(digest40(entree), attendu40);
    // The digest text: each 8-digit word without its leading zeros.
    std::string attendu;
    for (int i = 0; i < 5; ++i) {
      const std::string mot = attendu40.substr(static_cast<std::size_t>(i) * 8, 8);
      if (mot[0] == '0') ++motsAZeroEnTete;
      const std::size_t premier = mot.find_first_not_of('0');
      attendu += premier == std::string::npos ? "0" : mot.substr(premier);
    }
    EXPECT_EQ(comptes.cryptageSha1(entree), attendu);
  }
  EXPECT_GE(motsAZeroEnTete, 8);  // the table does exercise the short words
}

TEST(Sha1, ResultIsFinalAndLaterInputCorruptsIt) {
  SHA1 sha;
  sha << "abc";
  unsigned premier[5], second[5];
  ASSERT_TRUE(sha.Result(premier));
  ASSERT_TRUE(sha.Result(second));
  EXPECT_EQ(hexa(premier, "%08x"), hexa(second, "%08x"));
  sha << 'd';
  EXPECT_FALSE(sha.Result(second));
  // An empty input changes nothing, even on a corrupted object; Reset starts over.
  sha.Input("", 0);
  EXPECT_FALSE(sha.Result(second));
  sha.Reset();
  sha << reinterpret_cast<const unsigned char*>("abc");
  ASSERT_TRUE(sha.Result(second));
  EXPECT_EQ(hexa(second, "%08x"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace

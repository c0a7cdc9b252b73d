// The stored password field: hashes that differ per account, the old form still read,
// and fields that do not parse.
#include "accounts/motdepasse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The SHA-1 of "abc" in 40 hexadecimal digits. It serves both as the password given to hacher and
// as a complete stored field of the old form.
const std::string kDigest = "a9993e364706816aba3e25717850c26c9cd0d89d";

TEST(MotDePasse, EachHashHasItsSaltAndOnlyItsPasswordMatchesIt) {
  const auto premier = motdepasse::hacher(kDigest);
  const auto second = motdepasse::hacher(kDigest);
  ASSERT_TRUE(premier && second);
  // The same password hashed twice must give two texts, so the salt has to change from one call to
  // the next.
  EXPECT_NE(*premier, *second);
  EXPECT_TRUE(premier->starts_with("scrypt$8192$8$1$")) << *premier;
  // infos_serveur separates its fields with # and its records with line ends, so a stored field
  // holding one of them would split its record.
  EXPECT_EQ(premier->find_first_of("#\n\r"), std::string::npos);
  const auto champ = motdepasse::lireChamp(*premier);
  ASSERT_TRUE(champ);
  // Sizes here are in bytes. The text holds two digits for each, so 32 for the salt and 64 for the
  // hash.
  EXPECT_EQ(champ->sel.size(), 16u);
  EXPECT_EQ(champ->hache.size(), 32u);
  EXPECT_EQ(motdepasse::texteChamp(*champ), *premier);
  for (const auto& stocke : {*premier, *second}) {
    EXPECT_TRUE(motdepasse::verifier(stocke, kDigest));
    EXPECT_FALSE(motdepasse::verifier(stocke, kDigest.substr(1)));
    EXPECT_FALSE(motdepasse::verifier(stocke, ""));
    // The stored text must not pass as its own password, unlike the old form, where field and
    // password are the same digest.
    EXPECT_FALSE(motdepasse::verifier(stocke, stocke));
    EXPECT_FALSE(motdepasse::estAncienneForme(stocke));
  }
}

TEST(MotDePasse, TheOldFormIsTheDigestItselfComparedExactly) {
  EXPECT_TRUE(motdepasse::estAncienneForme(kDigest));
  EXPECT_TRUE(motdepasse::estAncienneForme(""));
  EXPECT_TRUE(motdepasse::verifier(kDigest, kDigest));
  EXPECT_FALSE(motdepasse::verifier(kDigest, kDigest + "0"));
  EXPECT_FALSE(motdepasse::verifier(kDigest, "abc"));
  EXPECT_TRUE(motdepasse::verifier("", ""));
}

TEST(MotDePasse, AFieldOutOfItsFormOrBoundsNeverParsesNorMatches) {
  const std::string sel = "00112233445566778899aabbccddeeff";
  const std::string hache = sel + sel;
  const auto champ = [&](const std::string& n, const std::string& r, const std::string& p) {
    return "scrypt$" + n + "$" + r + "$" + p + "$" + sel + "$" + hache;
  };
  // The accepted case comes first: it shows that the helper's salt and hash are valid, so the
  // refusals below come from the part each entry alters.
  EXPECT_TRUE(motdepasse::lireChamp(champ("16", "1", "1")));
  const std::string refuses[] = {
      champ("15", "1", "1"),       // not a power of two
      champ("1", "1", "1"),        // below 2
      champ("016", "1", "1"),      // a leading zero
      champ("+16", "1", "1"),      // a sign
      champ("2097152", "1", "1"),  // above 2^20
      champ("1048576", "1", "1"),  // 128 MiB
      champ("16", "0", "1"),
      champ("16", "33", "1"),
      champ("16", "1", "0"),
      champ("16", "1", "17"),
      champ("16", "1", "1") + "$00",
      champ("", "1", "1"),
      "scrypt$16$1$1$" + sel,
      "scrypt$16$1$1$$" + hache,
      "scrypt$16$1$1$" + sel + "$" + hache.substr(1),         // odd length
      "scrypt$16$1$1$0011$" + hache,                          // salt too short
      "scrypt$16$1$1$" + sel + "$" + std::string(130, 'a'),   // hash too long
      "scrypt$16$1$1$" + sel + "$" + "AA" + hache.substr(2),  // upper case
      "scrypt$16$1$1$" + sel + "$" + "zz" + hache.substr(2),
      "scrypt$",
      "scrypt",
      "SCRYPT$16$1$1$" + sel + "$" + hache,
  };
  for (const std::string& texte : refuses) {
    EXPECT_FALSE(motdepasse::lireChamp(texte)) << texte;
    // A text that does not parse may still count as the old form, which verifier compares as it
    // stands. The others must match nothing.
    if (!motdepasse::estAncienneForme(texte)) {
      EXPECT_FALSE(motdepasse::verifier(texte, kDigest)) << texte;
    }
  }
}

}  // namespace

namespace {

// Hashes and checks from many threads at once, more than the derivations let run: each
// thread's field matches its own password and no other.
TEST(MotDePasse, ConcurrentHashesAndChecksStayRight) {
  std::vector<std::thread> fils;
  std::atomic<int> fautes{0};
  for (int i = 0; i < 24; ++i) {
    fils.emplace_back([i, &fautes] {
      for (int tour = 0; tour < 4; ++tour) {
        const std::string digest = "d" + std::to_string(i) + "x" + std::to_string(tour);
        const auto champ = motdepasse::hacher(digest);
        if (!champ || !motdepasse::verifier(*champ, digest) ||
            motdepasse::verifier(*champ, digest + "y")) {
          // Threads only count their faults. The count is checked once, after the joins, which
          // must also come before fautes goes out of scope.
          ++fautes;
        }
      }
    });
  }
  for (std::thread& t : fils) t.join();
  EXPECT_EQ(fautes.load(), 0);
}

}  // namespace

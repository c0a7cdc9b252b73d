// The extract of a result: marks, length in characters, UTF-8, line breaks.
#include "search/extrait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using search::Plage;

// Characters of a UTF-8 text.
std::size_t caracteres(const std::string& texte) {
  std::size_t n = 0;
  for (const char c : texte) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The range of the `n`th occurrence (from 0) of `mot` in `texte`.
Plage plage(const std::string& texte, const std::string& mot, int n = 0) {
  std::size_t i = texte.find(mot);
  while (n-- > 0) i = texte.find(mot, i + 1);
  return {i, i + mot.size()};
}

TEST(Extrait, MarksEachMatchedWordAndShowsLineBreaksAsSpaces) {
  const std::string texte = "La grande\nécole de Paris.\r\nFin";
  EXPECT_EQ(search::extrait(texte, {plage(texte, "grande"), plage(texte, "école")}),
            "La «grande» «école» de Paris.  Fin");
  EXPECT_EQ(search::extrait(texte, {}), "La grande école de Paris.  Fin");
  EXPECT_EQ(search::extrait("", {}), "");
}

TEST(Extrait, StartsShortlyBeforeTheFirstMatchAtAWord) {
  std::string texte;
  for (int i = 0; i < 40; ++i) texte += "mot" + std::to_string(i) + " ";
  texte += "cible et la suite";
  const std::string e = search::extrait(texte, {plage(texte, "cible")});
  EXPECT_EQ(e.find("mot33"), std::string::npos) << e;  // far before: left out
  EXPECT_EQ(e.rfind("mot", 0), 0u) << e;               // starts at a whole word
  EXPECT_NE(e.find("mot39 «cible» et la suite"), std::string::npos) << e;
  EXPECT_LE(caracteres(e), search::kLongueurExtrait);
}

TEST(Extrait, AtMost160CharactersNeverCuttingAMultibyteCharacter) {
  // Two-, three- and four-byte characters around and in the matches.
  for (const std::string motif : {"é", "€", "𝄞", "ab"}) {
    std::string texte;
    for (int i = 0; i < 300; ++i) texte += motif;
    texte += " été ";
    for (int i = 0; i < 300; ++i) texte += motif + " été ";
    const std::vector<Plage> mots = {plage(texte, "été", 0), plage(texte, "été", 1),
                                     plage(texte, "été", 2)};
    const std::string e = search::extrait(texte, mots);
    EXPECT_LE(caracteres(e), search::kLongueurExtrait) << motif;
    EXPECT_GE(caracteres(e), search::kLongueurExtrait - 6) << motif;
    EXPECT_NE(e.find("«été»"), std::string::npos) << motif;
    // Whole characters only: every lead byte has its continuation bytes.
    std::size_t i = 0;
    while (i < e.size()) {
      const auto c = static_cast<unsigned char>(e[i]);
      const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ASSERT_LE(i + n, e.size()) << motif;
      for (std::size_t j = 1; j < n; ++j) {
        ASSERT_EQ(static_cast<unsigned char>(e[i + j]) & 0xC0, 0x80) << motif;
      }
      i += n;
    }
    // Every mark opened is closed.
    std::size_t ouvertes = 0;
    for (std::size_t p = e.find("«"); p != std::string::npos; p = e.find("«", p + 1)) ++ouvertes;
    std::size_t fermees = 0;
    for (std::size_t p = e.find("»"); p != std::string::npos; p = e.find("»", p + 1)) ++fermees;
    EXPECT_EQ(ouvertes, fermees) << e;
  }
}

}  // namespace

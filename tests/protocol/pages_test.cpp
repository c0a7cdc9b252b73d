// The lists that page: the page a field asks for, and the header line written by the
// server and read back by a client.
#include "protocol/pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(Pages, TheFieldAsksForAPageOrForNone) {
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cas = {
      {"", std::nullopt}, {"1", 1}, {"2", 2},  {"0", 1},
      {"-3", 1},          {"x", 1}, {"2x", 1}, {"99999999999999999999999", 1000000},
  };
  for (const auto& [champ, page] : cas) EXPECT_EQ(pages::numeroDemande(champ), page) << champ;
}

TEST(Pages, TheHeaderLineIsReadBackAndTheTextAfterIt) {
  EXPECT_EQ(pages::ligneEnTete(118, 2), "Résultats : 118, page 2 sur 3\n");
  EXPECT_EQ(pages::ligneEnTete(0, 1), "Résultats : 0, page 1 sur 1\n");
  EXPECT_EQ(pages::ligneEnTete(50, 1), "Résultats : 50, page 1 sur 1\n");
  std::string_view texte = "Résultats : 118, page 2 sur 3\nroot/a | x\n";
  const auto e = pages::lireEnTete(&texte);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->total, 118u);
  EXPECT_EQ(e->page, 2u);
  EXPECT_EQ(e->pages, 3u);
  EXPECT_EQ(texte, "root/a | x\n");
  for (std::string_view autre : {"root/a | x\n", "Résultats : 1, page 1 sur 1", "Résultats : x"}) {
    const std::string_view avant = autre;
    EXPECT_FALSE(pages::lireEnTete(&autre)) << avant;
    EXPECT_EQ(autre, avant);
  }
}

}  // namespace

// Splitting the words typed and the FTS5 expression made of them.
#include "search/requete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using search::Terme;

TEST(Decoupage, WordsPhrasesAndPrefixes) {
  struct Cas {
    std::string mots;
    std::vector<Terme> termes;
  };
  // The flag marks a prefix and is set by a star at the end of a word, or just inside or after a
  // closing quote. An unclosed quote runs to the end of the input, and a quote in the middle of a
  // word starts a new term.
  const std::vector<Cas> cas = {
      {"", {}},
      {"   ", {}},
      {"école  grande", {{"école"}, {"grande"}}},
      {"ecol*", {{"ecol", true}}},
      {"ecol**", {{"ecol", true}}},
      {"*", {}},
      {"\"grande école\" paris", {{"grande école"}, {"paris"}}},
      {"\"grande éc*\"", {{"grande éc", true}}},
      {"\"grande éc\"*", {{"grande éc", true}}},
      {"\"pas fermée", {{"pas fermée"}}},
      {"l\"ecole\"", {{"l"}, {"ecole"}}},
      {"\"\" a", {{"a"}}},
  };
  for (const auto& c : cas) EXPECT_EQ(search::decouper(c.mots), c.termes) << c.mots;
}

TEST(Expression, EveryTermQuotedAndRequired) {
  // A word counts as many tokens as it has letters or digits here.
  const auto jetons = [](std::string_view t) {
    int n = 0;
    for (const char c : t) n += std::isalnum(static_cast<unsigned char>(c)) ? 1 : 0;
    return n;
  };
  // An inner quote is doubled and the prefix star stays outside the quotes. "-" has 0 tokens here,
  // so it is left out together with its AND.
  const std::vector<Terme> termes = {{"a\"b"}, {"NEAR("}, {"-"}, {"pre", true}, {"x y"}};
  EXPECT_EQ(search::expressionFts(termes, jetons),
            "\"a\"\"b\" AND \"NEAR(\" AND \"pre\" * AND \"x y\"");
  EXPECT_EQ(search::expressionFts({{"-"}, {"^"}}, jetons), "");
}

}  // namespace

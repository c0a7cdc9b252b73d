/*
 * Feeds literal server replies to the parsers that turn them into data, and checks both what they
 * extract and what they reject. A listing is all or nothing: one malformed element gives no
 * result. Rights are read line by line, so a bad line is dropped and the others stay. The bracket
 * extractor simply returns an empty vector when nothing matches. The tests share no state.
 */
#include "web/reponses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reponses::Element;

TEST(Liste, ReadsMarksAndNames) {
  const auto elements =
      reponses::lireListe("cours : [+ | td]    [a | notes]    [b | sale]    [L | en cours]    ");
  ASSERT_TRUE(elements);
  ASSERT_EQ(elements->size(), 4u);
  EXPECT_EQ((*elements)[0].marque, '+');
  EXPECT_EQ((*elements)[0].nom, "td");
  EXPECT_EQ((*elements)[1].nom, "notes");
  EXPECT_EQ((*elements)[2].marque, 'b');
  EXPECT_EQ((*elements)[3].nom, "en cours");
  // An empty category is still a listing: the result holds a value with zero elements, unlike a
  // refusal, which holds none.
  EXPECT_EQ(reponses::lireListe("cours : vide")->size(), 0u);
  // A name may hold what looks like the end of an element.
  const auto etrange = reponses::lireListe("r : [a | x]    y]    [+ | z]    ");
  ASSERT_TRUE(etrange);
  ASSERT_EQ(etrange->size(), 2u);
  // The first "]    " is followed by "y" and stays in the name; the second is followed by "[+" and
  // ends the element.
  EXPECT_EQ((*etrange)[0].nom, "x]    y");
}

TEST(Liste, RefusalsAreNoListing) {
  for (const char* refus :
       {"f#La catégorie root/x n'existe pas.", "f#Vous ne pouvez pas entrer dans un article.",
        "Vous n'êtes pas identifié !!", "r : [a | x", "r : [ab | x]    "}) {
    EXPECT_FALSE(reponses::lireListe(refus)) << refus;
  }
  // A mark that is no visible character is no listing of the server's.
  for (const std::string& marque : {std::string(1, '\0'), std::string(" "), std::string("\n")}) {
    // The mark is a std::string because a zero byte in a plain literal would cut the reply short.
    EXPECT_FALSE(reponses::lireListe("r : [" + marque + " | x]    "));
  }
}

TEST(Droits, ReadsTheElementLines) {
  const auto lignes = reponses::lireDroits(
      "cours : Droits :\n"
      "     [a=article, +=catégorie | proprio | nom | deu | dlu | dsu | deg | dlg | dsg | deo | "
      "dlo | dso]\n"
      "     [+ | alice | td | 1 | 1 | 1 | 1 | 1 | 0 | 0 | 0 | 0]\n"
      "     [a | 0 | a | b | 1 | 0 | 1 | 0 | 1 | 0 | 1 | 0 | 1]\n");
  // The title and the bracketed column header give no element, so four lines leave two.
  ASSERT_EQ(lignes.size(), 2u);
  EXPECT_EQ(lignes[0].marque, '+');
  EXPECT_EQ(lignes[0].proprietaire, "alice");
  EXPECT_EQ(lignes[0].nom, "td");
  EXPECT_EQ(lignes[0].drapeaux, (std::array<bool, 9>{1, 1, 1, 1, 1, 0, 0, 0, 0}));
  // The name contains the separator itself: after the mark and the owner "0", the last nine fields
  // are the flags, and what remains between, "a | b", is the name.
  EXPECT_EQ(lignes[1].nom, "a | b");
  EXPECT_EQ(lignes[1].drapeaux, (std::array<bool, 9>{1, 0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_TRUE(reponses::lireDroits("Catégorie root/x non trouvée.").empty());
  // A line whose mark is a control character is left out, the others read.
  const auto abimees =
      reponses::lireDroits(std::string("c : Droits :\n     [entete]\n     [") + '\0' +
                           " | u | n | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1]\n"
                           "     [a | u | m | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1]\n");
  ASSERT_EQ(abimees.size(), 1u);
  EXPECT_EQ(abimees[0].nom, "m");
}

TEST(Entre, ItemsOfListings) {
  using V = std::vector<std::string>;
  EXPECT_EQ(reponses::entre("[ alice ]     [ bob ]     ", "[ ", " ]"), (V{"alice", "bob"}));
  EXPECT_EQ(reponses::entre("[ root/a/x ] [ root/x ] ", "[ ", " ]"), (V{"root/a/x", "root/x"}));
  EXPECT_EQ(reponses::entre("Groupes : \n      [g1]\n      [g2]\n      ", "[", "]"),
            (V{"g1", "g2"}));
  EXPECT_EQ(reponses::entre("x non trouvé dans root.", "[ ", " ]"), V{});
  // An opening mark that is never closed yields nothing, not the text up to the end.
  EXPECT_EQ(reponses::entre("[ coupé", "[ ", " ]"), V{});
}

}  // namespace

#include "protocol/echanges.h"

#include <gtest/gtest.h>

#include "protocol/protocole.h"

namespace {

TEST(Echanges, InvitationAndWhatIsGluedToIt) {
  std::string reste = "x";
  EXPECT_TRUE(echanges::estInvitation("#t", &reste));
  EXPECT_EQ(reste, "");
  EXPECT_TRUE(echanges::estInvitation("#t12", &reste));
  EXPECT_EQ(reste, "12");  // mdArt's length, sent right after the invitation
  for (const char* refus : {"notes est actuellement en cours de modification.", "t#", "", "#"}) {
    EXPECT_FALSE(echanges::estInvitation(refus, &reste)) << refus;
  }
}

TEST(Echanges, OnlyDigitsAnnounceALength) {
  std::size_t longueur = 0;
  EXPECT_TRUE(echanges::longueurAnnoncee("1024", &longueur));
  EXPECT_EQ(longueur, 1024u);
  EXPECT_TRUE(echanges::longueurAnnoncee("0", &longueur));
  EXPECT_EQ(longueur, 0u);
  for (const char* refus : {"Article non trouvé.", "", "12a", "-3", " 12",
                            "Vous n'avez pas le droit de lire cet article."}) {
    EXPECT_FALSE(echanges::longueurAnnoncee(refus, &longueur)) << refus;
  }
}

TEST(Echanges, AnUploadIsThePaddedLengthThenPiecesOfTheText) {
  const std::string texte(2500, 'a');
  const auto messages = echanges::messagesTeleversement(texte);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].size(), protocole::kTailleMaxRequete);
  EXPECT_EQ(messages[0].substr(0, 5), std::string("2500\0", 5));
  std::string rassemble;
  for (std::size_t i = 1; i < messages.size(); ++i) {
    EXPECT_LE(messages[i].size(), protocole::kTailleMorceauTexte);
    rassemble += messages[i];
  }
  EXPECT_EQ(rassemble, texte);
  EXPECT_EQ(echanges::messagesTeleversement("").size(), 1u);  // an empty text is its length alone
  std::string avecNuls("a\0b\0", 4);
  EXPECT_TRUE(echanges::retirerOctetsNuls(&avecNuls));
  EXPECT_EQ(avecNuls, "ab");
  EXPECT_FALSE(echanges::retirerOctetsNuls(&avecNuls));
}

}  // namespace

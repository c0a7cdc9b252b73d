#include "protocol/decoupeur.h"

#include <gtest/gtest.h>

namespace {

using G = Message::Genre;

TEST(Decoupeur, CoupeLesMessagesCollesSurLeursMarques) {
  const struct {
    const char* recu;
    std::vector<Message> attendus;
  } cas[] = {
      {"Catégorie créée.", {{G::kReponse, "Catégorie créée."}}},
      {"98#[alice|conversation] alice : salut",
       {{G::kMessage, "98#[alice|conversation] alice : salut"}}},
      // Reply then mail, as after an identification.
      {"troot98#[bob|mail] bob : coucou",
       {{G::kReponse, "troot"}, {G::kMessage, "98#[bob|mail] bob : coucou"}}},
      // Two notices glued together.
      {"99#Votre groupe a changé de nom pour g2.99#Vous venez d'être accepter dans le groupe g2.",
       {{G::kNotice, "99#Votre groupe a changé de nom pour g2."},
        {G::kNotice, "99#Vous venez d'être accepter dans le groupe g2."}}},
      // A notice ends at the "#t" invitation or at the "f#" of a refused listing.
      {"98#[a|conversation] a : hé#t",
       {{G::kMessage, "98#[a|conversation] a : hé"}, {G::kReponse, "#t"}}},
      {"98#[a|conversation] a : ohf#La catégorie x n'existe pas.",
       {{G::kMessage, "98#[a|conversation] a : oh"},
        {G::kReponse, "f#La catégorie x n'existe pas."}}},
      // The notice without a marker is recognised by its words, wherever it stands.
      {"Le propriétaire du groupe g vous a bannis de son groupe.Message bien envoyé.",
       {{G::kNotice, "Le propriétaire du groupe g vous a bannis de son groupe."},
        {G::kReponse, "Message bien envoyé."}}},
      {"#t", {{G::kReponse, "#t"}}},
      {"", {}},
  };
  const Decoupeur decoupeur;
  for (const auto& c : cas) {
    EXPECT_EQ(decoupeur.decouper(c.recu), c.attendus) << c.recu;
  }
}

// A reply glued behind a notice in the server's own words comes out after them: the
// words end it, or, around a name, the last place its closing words stand.
TEST(Decoupeur, UneReponseColleeDerriereUneNoticeConnueEnSort) {
  const std::string denonce =
      "99#Un membre a été dénoncé. Regardez dans le dossier \"Utilisateur\" et plus "
      "particulièrement le fichier \"bob\". Vous pourez retrouver son pseudo en tapant <ls -mg>.";
  const struct {
    std::string recu;
    std::vector<Message> attendus;
  } cas[] = {
      {denonce + "vide", {{G::kNotice, denonce}, {G::kReponse, "vide"}}},
      {denonce + "vide#t", {{G::kNotice, denonce}, {G::kReponse, "vide"}, {G::kReponse, "#t"}}},
      {denonce, {{G::kNotice, denonce}}},
      // A notice whose closing words are a mere "." cannot tell its name's end from the
      // reply's, nor can one the table does not know: what follows stays in them.
      {"99#Vous venez d'être accepter dans le groupe g2.Catégorie créée.",
       {{G::kNotice, "99#Vous venez d'être accepter dans le groupe g2.Catégorie créée."}}},
      {"99#Quelque chose.vide", {{G::kNotice, "99#Quelque chose.vide"}}},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(Decoupeur().decouper(c.recu), c.attendus) << c.recu;
  }
}

// The limit: a reply without "#" glued behind a user's message stays in the message.
TEST(Decoupeur, UneReponseColleeDerriereUnAvisResteDedans) {
  const auto messages = Decoupeur().decouper("98#[a|conversation] a : xCatégorie créée.");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].genre, G::kMessage);
}

TEST(Decoupeur, SansMarqueRetireLesTroisCaracteres) {
  EXPECT_EQ(sansMarque({G::kMessage, "98#[a|mail] a : x"}), "[a|mail] a : x");
  EXPECT_EQ(sansMarque({G::kNotice, "99#Votre groupe"}), "Votre groupe");
  EXPECT_EQ(sansMarque({G::kReponse, "99 bouteilles"}), "99 bouteilles");
}

}  // namespace

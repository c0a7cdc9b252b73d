/*
 * Checks the client's text handling that needs no server: cutting a typed line into words,
 * suggesting a command for a mistyped one, completing a prefix, and reading the program's
 * arguments. Errors come back as data, a message in erreur or the mode kErreur, and the tests
 * require that message to be filled on failure.
 */
#include "client/commandesclient.h"

#include <gtest/gtest.h>

#include "client/options.h"

namespace {

using Mots = std::vector<std::string>;

TEST(CommandesClient, DecoupageDesLignes) {
  const struct {
    const char* ligne;
    int resteApres;
    Mots attendus;
  } cas[] = {
      {"  ls   cours ", -1, {"ls", "cours"}},
      {"mkCat \"mes notes\"", -1, {"mkCat", "mes notes"}},
      {"send bob  salut   à toi  ", 2, {"send", "bob", "salut   à toi"}},
      {"send bob", 2, {"send", "bob"}},
      {"", -1, {}},
  };
  // With resteApres at 2, the words after send and bob form one argument that keeps its inner
  // spaces and loses the outer ones; -1 cuts at each run of spaces outside quotes.
  for (const auto& c : cas) {
    std::string erreur;
    EXPECT_EQ(decouperLigne(c.ligne, c.resteApres, &erreur), c.attendus) << c.ligne;
    EXPECT_TRUE(erreur.empty());
  }
  std::string erreur;
  EXPECT_TRUE(decouperLigne("cat \"pas fermé", -1, &erreur).empty());
  EXPECT_FALSE(erreur.empty());
}

TEST(CommandesClient, MotLePlusProche) {
  EXPECT_EQ(motLePlusProche("lss"), "ls");
  EXPECT_EQ(motLePlusProche("mkcat"), "mkCat");
  // Two swapped letters still lead to the intended command.
  EXPECT_EQ(motLePlusProche("logni"), "login");
  EXPECT_EQ(motsCommencantPar("mk"), (Mots{"mkCat", "mkArt", "mkGrp"}));
}

TEST(Options, LigneDeCommande) {
  Options o = lireOptions({});
  EXPECT_EQ(o.mode, Options::Mode::kSession);
  EXPECT_EQ(o.hote, "127.0.0.1");
  EXPECT_EQ(o.port, 12241);

  o = lireOptions({"--port", "4000", "wiki.local"});
  EXPECT_EQ(o.port, 4000);
  EXPECT_EQ(o.hote, "wiki.local");

  o = lireOptions({"--discover"});
  EXPECT_EQ(o.mode, Options::Mode::kDecouverte);
  EXPECT_EQ(o.secondesDecouverte, 3);
  // The number after --discover is optional: 3 seconds without it, 7 here.
  EXPECT_EQ(lireOptions({"--discover", "7"}).secondesDecouverte, 7);
  EXPECT_EQ(lireOptions({"--script", "f.txt"}).script, "f.txt");
  EXPECT_EQ(lireOptions({"--help"}).mode, Options::Mode::kAide);

  // Missing values, port 0, a port that is not a number, an unknown option and a second host are
  // each refused.
  for (const Mots& faux : {Mots{"--port"}, Mots{"--port", "0"}, Mots{"--port", "abc"},
                           Mots{"--nimporte"}, Mots{"a", "b"}, Mots{"--script"}}) {
    const Options e = lireOptions(faux);
    EXPECT_EQ(e.mode, Options::Mode::kErreur) << faux[0];
    EXPECT_FALSE(e.erreur.empty());
  }
}

}  // namespace

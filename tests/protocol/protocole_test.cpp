#include "protocol/protocole.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "server/commandes.h"

namespace {

using protocole::construireRequete;

// How the server cuts a request into fields: `nombre` fields from position `depuis`,
// -1 meaning one field per "#" of the whole request.
std::vector<std::string> champsLusParLeServeur(const std::string& requete, int depuis, int nombre) {
  if (nombre == -1) nombre = static_cast<int>(std::count(requete.begin(), requete.end(), '#'));
  std::vector<std::string> champs;
  std::size_t p = static_cast<std::size_t>(depuis);
  for (int i = 0; i < nombre; ++i) {
    std::string champ;
    while (p < requete.size() && requete[p] != '#') champ += requete[p++];
    champs.push_back(champ);
    ++p;
  }
  return champs;
}

TEST(Protocole, LaTableDuClientEstCelleDuServeur) {
  for (const auto& c : protocole::tableServeur()) {
    const Commande* serveur = trouverCommande(c.code);
    ASSERT_NE(serveur, nullptr) << c.code;
    EXPECT_EQ(c.champsDepuis, serveur->champsDepuis) << c.code;
    EXPECT_EQ(c.champsLus, serveur->champsLus) << c.code;
  }
  for (const Commande* s = debutTable(); s != finTable(); ++s) {
    EXPECT_NE(protocole::commandeServeur(s->code), nullptr) << s->code;
  }
}

// Every command with fields: the server reads back exactly the fields sent, at their
// positions, whatever their number (the "per #" commands with their optional fields).
TEST(Protocole, LeServeurRelitChaqueChampEnvoye) {
  for (const auto& c : protocole::tableServeur()) {
    if (c.champsDepuis < 0) {
      const std::string requete = construireRequete(c, {});
      EXPECT_EQ(std::atoi(requete.substr(0, 2).c_str()), c.code);
      continue;
    }
    std::vector<std::vector<std::string>> essais;
    if (c.champsLus > 0) {
      std::vector<std::string> champs;
      for (int i = 0; i < c.champsLus; ++i) champs.push_back("champ" + std::to_string(i));
      essais.push_back(champs);
      champs.back().clear();  // an empty last field still lands where it should
      essais.push_back(champs);
    } else {
      for (int n = 2; n <= 11; ++n) {
        std::vector<std::string> champs;
        for (int i = 0; i < n; ++i) champs.push_back(i == 0 ? "root/a" : std::to_string(i));
        essais.push_back(champs);
      }
    }
    for (const auto& champs : essais) {
      const std::string requete = construireRequete(c, champs);
      SCOPED_TRACE(requete);
      EXPECT_EQ(requete.substr(0, 2), (c.code < 10 ? "0" : "") + std::to_string(c.code));
      EXPECT_EQ(champsLusParLeServeur(requete, c.champsDepuis, c.champsLus), champs);
      EXPECT_EQ(protocole::lireChamps(c, requete), champs);
    }
  }
}

// The dispatcher's cut of a request that no client built: fields missing or cut short
// are empty, never read past the end, and a row that reads none gives none.
TEST(Protocole, ChampsDesRequetesIncompletes) {
  const struct {
    int code;
    std::string requete;
    std::vector<std::string> champs;
  } cas[] = {
      {4, "04#ls#root", {"root"}},
      {4, "04#ls#", {""}},
      {4, "04#ls", {""}},
      {4, "04", {""}},
      {5, "05#mkCat#root", {"root", ""}},
      {5, "05#mkCat#root#a#b", {"root", "a"}},
      {7, "07#mdCat##", {"", "", ""}},
      {6, "06#mdCatD#root#a#1", {"root", "a", "1", ""}},
      {6, "06#mdCatD", {""}},
      {3, "03#who#root", {}},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.requete);
    const protocole::Commande* ligne = protocole::commandeServeur(c.code);
    ASSERT_NE(ligne, nullptr);
    EXPECT_EQ(protocole::lireChamps(*ligne, c.requete), c.champs);
  }
}

TEST(Protocole, FormesDesRequetes) {
  const struct {
    int code;
    std::vector<std::string> champs;
    const char* attendue;
  } cas[] = {
      {0, {"alice", "abc"}, "00#alice#abc"},
      {4, {"root/cours"}, "04#ls#root/cours"},
      {5, {"root", "td"}, "05#mkCat#root#td"},
      {23, {"root"}, "23#lsD#root"},
      {12, {"root", "notes", "notes", "-a"}, "12 mdArt#root#notes#notes#-a"},
      {22, {"bob", "bonjour à toi"}, "22#send#bob#bonjour à toi"},
      {3, {}, "03#who"},
      {86, {}, "86#quit"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(construireRequete(*protocole::commandeServeur(c.code), c.champs), c.attendue);
  }
}

TEST(Protocole, TexteDigestDesMotsDePasse) {
  EXPECT_EQ(protocole::texteDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The second word, 02469a0d, loses its leading zero.
  EXPECT_EQ(protocole::texteDigest("ab"), "da23614e2469a0d7c7bd1bdab5c9c474b1904dc");
}

TEST(Protocole, LongueurEtMorceauxDUnTexte) {
  const std::string longueur = protocole::messageLongueur(2500);
  EXPECT_EQ(longueur.size(), protocole::kTailleMaxRequete);
  EXPECT_EQ(std::atoi(longueur.c_str()), 2500);
  EXPECT_EQ(longueur.find_first_not_of(std::string("2500") + '\0'), std::string::npos);

  const std::string texte(2500, 'x');
  const auto morceaux = protocole::morceauxDeTexte(texte);
  ASSERT_EQ(morceaux.size(), 3u);
  EXPECT_EQ(morceaux[0].size(), 1000u);
  EXPECT_EQ(morceaux[2].size(), 500u);
  EXPECT_TRUE(protocole::morceauxDeTexte("").empty());

  EXPECT_TRUE(protocole::estLongueur("0"));
  EXPECT_TRUE(protocole::estLongueur("1234"));
  EXPECT_FALSE(protocole::estLongueur(""));
  EXPECT_FALSE(protocole::estLongueur("Article non trouvé."));
  EXPECT_FALSE(protocole::estLongueur("12 "));
}

}  // namespace

namespace {

// Every row of the protocol has the server's handler written for its lock mode, and
// every handler serves a row.
TEST(Protocole, ChaqueLigneALeGestionnaireDeSonVerrou) {
  EXPECT_EQ(ecartsDesTables(), std::vector<std::string>{});
}

}  // namespace

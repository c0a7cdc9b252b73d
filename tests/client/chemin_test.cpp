/*
 * Exercises path resolution, the path text meant for the server and the reading of names out of a
 * listing, without any connection. A Chemin holds a root name and a position that aller sets;
 * resoudre, texte and cible answer from that position. The expected lists leave the root's name
 * out, while texte puts it in front.
 */
#include "client/chemin.h"

#include <gtest/gtest.h>

namespace {

using Noms = std::vector<std::string>;

TEST(Chemin, ResoudDepuisLaCategorieCourante) {
  Chemin chemin("root");
  chemin.aller({"cours", "td"});
  const struct {
    const char* tape;
    Noms attendu;
  } cas[] = {
      {"exos", {"cours", "td", "exos"}},
      {"..", {"cours"}},
      {"../../..", {}},
      {"./a//b/", {"cours", "td", "a", "b"}},
      {"root", {}},
      {"root/x", {"x"}},
      {"/x/y", {"x", "y"}},
      {"a/root/b", {"cours", "td", "a", "b"}},  // the server skips the root's name too
      {"", {"cours", "td"}},
  };
  // From cours/td, "../../.." climbs one level more than there are and stops at the root, the
  // empty list.
  for (const auto& c : cas) EXPECT_EQ(chemin.resoudre(c.tape), c.attendu) << c.tape;
}

TEST(Chemin, TexteDuCheminPourLeServeur) {
  Chemin chemin("root");
  EXPECT_EQ(chemin.texte(), "root");
  chemin.aller({"cours", "td"});
  EXPECT_EQ(chemin.texte(), "root/cours/td");
  // A new root (another server) starts again at the root.
  chemin.setRacine("racine");
  EXPECT_EQ(chemin.texte(), "racine");
}

TEST(Chemin, CibleDUnNom) {
  Chemin chemin("root");
  chemin.aller({"cours"});
  const struct {
    const char* tape;
    const char* categorie;
    const char* nom;
  } cas[] = {
      {"notes", "root/cours", "notes"},
      {"td/exo", "root/cours/td", "exo"},
      {"../lisez", "root", "lisez"},
      {"root/a/b", "root/a", "b"},
  };
  for (const auto& c : cas) {
    // The last element is the name, the rest the category: from root/cours, "../lisez" gives root
    // and lisez.
    const Chemin::Cible cible = chemin.cible(c.tape);
    EXPECT_EQ(cible.categorie, c.categorie) << c.tape;
    EXPECT_EQ(cible.nom, c.nom) << c.tape;
  }
}

TEST(Chemin, NomsDUnListing) {
  const std::string listing = "cours : [+ | td]    [a | notes]    [L | en cours]    [b | x y]    ";
  EXPECT_EQ(nomsDuListing(listing, false), (Noms{"td", "notes", "en cours", "x y"}));
  // With true, the entry marked + is the only one kept.
  EXPECT_EQ(nomsDuListing(listing, true), (Noms{"td"}));
  EXPECT_TRUE(nomsDuListing("cours : vide", false).empty());
  EXPECT_TRUE(nomsDuListing("Vous n'êtes pas identifié !!", false).empty());
}

}  // namespace

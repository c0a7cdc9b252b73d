#include "web/listesgroupes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using listesgroupes::Groupe;
using listesgroupes::Membre;
using Noms = std::vector<std::string>;

// The listings below are the server's own (tests/server/people_test.cpp), plus names that
// hold the layout's brackets and dashes.
TEST(ListeGroupes, NamesOfTheGroupsOrNoListing) {
  struct Cas {
    const char* reponse;
    std::optional<Noms> attendu;
  };
  const Cas cas[] = {
      {"Groupes : \n      [club]\n      [atelier]\n      ", Noms{"club", "atelier"}},
      {"Groupes : \n      Aucun groupe n'à encore été créé.", Noms{}},
      {"Groupes : \n      [a]b]\n      [[c]\n      [d ]    [e]\n      ",
       Noms{"a]b", "[c", "d ]    [e"}},
      // A refusal, a gate's sentence, an empty or cut reply: no listing.
      {"Vous êtes bannis !!", std::nullopt},
      {"Vous n'êtes pas identifié !!", std::nullopt},
      {"", std::nullopt},
      {"Groupes : ", std::nullopt},
      {"Groupes :\n      [club]\n", std::nullopt},
  };
  for (const Cas& c : cas) EXPECT_EQ(listesgroupes::lireGroupes(c.reponse), c.attendu) << c.reponse;
}

bool operator==(const Membre& a, const Membre& b) {
  return a.nom == b.nom && a.connecte == b.connecte;
}

void attendreGroupe(const Groupe& g, const std::string& nom, std::optional<Membre> proprietaire,
                    const std::vector<Membre>& membres, const Noms& enAttente) {
  EXPECT_EQ(g.nom, nom);
  EXPECT_EQ(g.proprietaire.has_value(), proprietaire.has_value()) << nom;
  if (g.proprietaire && proprietaire) {
    EXPECT_TRUE(*g.proprietaire == *proprietaire) << nom;
  }
  ASSERT_EQ(g.membres.size(), membres.size()) << nom;
  for (std::size_t i = 0; i < membres.size(); ++i)
    EXPECT_TRUE(g.membres[i] == membres[i]) << nom << " " << g.membres[i].nom;
  EXPECT_EQ(g.enAttente, enAttente) << nom;
}

TEST(MonGroupe, OwnerMembersByStateAndRequests) {
  // The administrator's: the group of all users, then the banned group whose waiting
  // users are the denounced ones.
  auto groupes = listesgroupes::lireMonGroupe(
      "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
      " |     [alice]    \n |     [bob]    \n | ----Non Connecté----\n |     [carol]    \n"
      "----Groupe : Bannis----\n | ----Connecté----\n |   [Proprio|admin]    \n"
      " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n"
      " | ----En attente----\n |     [carol]    \n");
  ASSERT_EQ(groupes.size(), 2u);
  attendreGroupe(groupes[0], "utilisateurs", Membre{"admin", true},
                 {{"alice", true}, {"bob", true}, {"carol", false}}, {});
  attendreGroupe(groupes[1], "Bannis", Membre{"admin", true}, {}, {"carol"});

  // An owner away, nobody connected, two requests in their order.
  groupes = listesgroupes::lireMonGroupe(
      "----Groupe : club----\n | ----Connecté----\n |     Il n'y a pas d'utilisateur connecté.\n"
      " | ----Non Connecté----\n |   [Proprio|bob]    \n |     [erin]    \n"
      " | ----En attente----\n |     [alice]    \n |     [carol]    \n");
  ASSERT_EQ(groupes.size(), 1u);
  attendreGroupe(groupes[0], "club", Membre{"bob", false}, {{"erin", false}}, {"alice", "carol"});

  // Names holding the layout: brackets, the owner's mark, dashes, a section's title.
  groupes = listesgroupes::lireMonGroupe(
      "----Groupe : -- x ----\n | ----Connecté----\n |   [Proprio|a]b]    \n"
      " |     [Proprio|c]    \n |     [ | ----En attente----]    ]    \n"
      " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n");
  ASSERT_EQ(groupes.size(), 1u);
  attendreGroupe(groupes[0], "-- x ", Membre{"a]b", true},
                 {{"Proprio|c", true}, {" | ----En attente----]    ", true}}, {});

  // A group without owner (the owner line is left out).
  groupes = listesgroupes::lireMonGroupe(
      "----Groupe : orphelin----\n | ----Connecté----\n |     [dave]    \n"
      " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n");
  ASSERT_EQ(groupes.size(), 1u);
  attendreGroupe(groupes[0], "orphelin", std::nullopt, {{"dave", true}}, {});
}

TEST(MonGroupe, NoHeadingNoGroup) {
  for (const char* reponse : {"", "Vous êtes bannis !!", " |     [alice]    \n",
                              "----Groupe : coupé", "---Groupe : x----\n |     [a]    \n"}) {
    EXPECT_TRUE(listesgroupes::lireMonGroupe(reponse).empty()) << reponse;
  }
  // Lines before a section's title belong to none: nobody is made a member by them.
  const auto groupes = listesgroupes::lireMonGroupe("----Groupe : g----\n |     [intrus]    \n");
  ASSERT_EQ(groupes.size(), 1u);
  EXPECT_TRUE(groupes[0].membres.empty());
  EXPECT_FALSE(groupes[0].proprietaire);
}

// Only the administrator is given the listing: any other reply reads as none, so the
// administration page and its link are shown to him alone.
TEST(ArticlesDenonces, PathsOrNoListing) {
  struct Cas {
    const char* reponse;
    std::optional<Noms> attendu;
  };
  const Cas cas[] = {
      {"vide", Noms{}},
      {"[ root/a ]    ", Noms{"root/a"}},
      {"[ root/a ]    [ root/b/c ]    ", Noms{"root/a", "root/b/c"}},
      // A path may hold the end of an item when no item follows it.
      {"[ root/x ]    y ]    [ root/z ]    ", Noms{"root/x ]    y", "root/z"}},
      {"Seul l'administrateur du serveur peut effectuer cette opération.", std::nullopt},
      {"Vous êtes bannis !!", std::nullopt},
      {"", std::nullopt},
      {"99#vide", std::nullopt},
      {"[ sans fin", std::nullopt},
      {"[ root/a ]    reste", std::nullopt},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(listesgroupes::lireArticlesDenonces(c.reponse), c.attendu) << c.reponse;
  }
}

}  // namespace

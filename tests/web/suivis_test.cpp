// The links of a follow notice, as the live area shows them: to the node (at its new path
// after a rename), to the difference of an edit, none to a removed node or for another
// notice; names with spaces and a follow of the root read as well.
#include "web/suivis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> adresses(std::string_view notice) {
  std::vector<std::string> a;
  for (const suivis::Lien& l : suivis::liens(notice, "root"))
    a.push_back(l.classe + " " + l.adresse);
  return a;
}

TEST(LiensSuivis, EachActionLeadsWhereTheNodeIsNow) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cas[] = {
      {"Suivi : alice a modifié root/cours/notes.",
       {"lien-suivi /wiki/root/cours/notes", "lien-difference /diff/root/cours/notes"}},
      {"Suivi : alice a créé root/cours/mes notes.", {"lien-suivi /wiki/root/cours/mes%20notes"}},
      {"Suivi : alice a renommé en plan root/cours/notes.", {"lien-suivi /wiki/root/cours/plan"}},
      {"Suivi : alice a renommé en le plan root/cours.", {"lien-suivi /wiki/root/le%20plan"}},
      {"Suivi : alice a supprimé root/cours/notes.", {}},
      {"Suivi : alice a restauré la révision 2 de root/a.", {"lien-suivi /wiki/root/a"}},
      {"Suivi : alice a joint le fichier plan root.pdf à root/a.", {"lien-suivi /wiki/root/a"}},
      {"Suivi : admin a changé les droits de root.", {"lien-suivi /wiki/root"}},
      {"Suivi : 5 autres changements dans ce que vous suivez depuis votre dernière visite.", {}},
      {"Vous venez d'être accepter dans le groupe club.", {}},
  };
  for (const auto& [notice, attendu] : cas) EXPECT_EQ(adresses(notice), attendu) << notice;
}

TEST(LiensSuivis, TheListingOfFollowsIsReadLineByLine) {
  EXPECT_EQ(suivis::lireSuivis("root/a\nroot/b c\n", true),
            (std::set<std::string>{"root/a", "root/b c"}));
  EXPECT_TRUE(suivis::lireSuivis("Vous ne suivez rien.", false).empty());
}

}  // namespace

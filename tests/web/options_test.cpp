#include "web/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/codes.h"
#include "protocol/phrases.h"
#include "web/pages.h"

namespace {

// The options of one command line, or nullopt with the error sentence in `*erreur`.
std::optional<OptionsWeb> lire(std::vector<std::string> arguments, std::string* erreur) {
  arguments.insert(arguments.begin(), "wikiweb");
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  return lireOptionsWeb(static_cast<int>(argv.size()), argv.data(), erreur);
}

TEST(OptionsWeb, TheGuestAccountIsOffByDefaultAndItsTwoOptionsGoTogether) {
  std::string erreur;
  const auto parDefaut = lire({}, &erreur);
  ASSERT_TRUE(parDefaut);
  EXPECT_TRUE(parDefaut->invite.empty());
  EXPECT_TRUE(parDefaut->motDePasseInvite.empty());

  const auto invite =
      lire({"--invite", "lecteur", "--invite-mot-de-passe", "/etc/wiki/invite"}, &erreur);
  ASSERT_TRUE(invite) << erreur;
  EXPECT_EQ(invite->invite, "lecteur");
  EXPECT_EQ(invite->motDePasseInvite, "/etc/wiki/invite");

  // One without the other, or without its value, is refused with a sentence.
  for (const std::vector<std::string>& faux :
       {std::vector<std::string>{"--invite", "lecteur"},
        std::vector<std::string>{"--invite-mot-de-passe", "/etc/wiki/invite"},
        std::vector<std::string>{"--invite"}}) {
    erreur.clear();
    EXPECT_FALSE(lire(faux, &erreur)) << faux[0];
    EXPECT_NE(erreur.find("--invite"), std::string::npos) << erreur;
  }
  // The password itself is never an option: only the file's name is on the command line.
  EXPECT_NE(std::string(kUsageWeb).find("--invite-mot-de-passe FICHIER"), std::string::npos);
}

TEST(PagesDire, TheServersRepliesReadAsTheBrowsersWithoutTheirListingMark) {
  struct Cas {
    int code;
    std::string reponse;
    std::string dit;
  };
  const std::vector<Cas> cas = {
      // A table's sentence, whole or around a name (an edit's "#t" dropped).
      {codes::kCat, std::string(phrases::kCatDansCategorie),
       "C'est une catégorie, pas un article."},
      {codes::kMdArt, "#tnotes bien modifié.", "« notes » a été enregistré."},
      // A listing's refusal keeps its "f#" on the wire, never in a page.
      {codes::kLs, std::string(phrases::kLsDansArticle), "C'est un article, pas une catégorie."},
      {codes::kLs, "f#La catégorie cours n'existe pas.", "La catégorie « cours » n'existe pas."},
      {codes::kLs, "f#Vous n'avez pas le droit d'entrer dans cette catégorie.",
       "Vous n'avez pas le droit d'entrer dans cette catégorie."},
      // A sentence the table does not know is shown as it is.
      {codes::kWho, "Une phrase nouvelle.", "Une phrase nouvelle."},
  };
  for (const Cas& c : cas) EXPECT_EQ(pages::dire(c.code, c.reponse), c.dit) << c.reponse;
}

}  // namespace

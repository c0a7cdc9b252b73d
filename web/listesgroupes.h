#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the server's listings of groups and of denounced articles into what the groups
// and administration pages show. The listings are texts meant for a terminal; these
// readers take any text, never throw, and answer nullopt when the text is not such a
// listing (a refusal, a gate's sentence).
namespace listesgroupes {

// The groups of the group of all users, in the server's order (lsGroupe, 17:
// "Groupes : \n      [club]\n      [atelier]\n      ", or the sentence that none exists).
std::optional<std::vector<std::string>> lireGroupes(std::string_view reponse);

struct Membre {
  std::string nom;
  bool connecte = false;
};

// One group of an lsMonGroupe listing (20).
struct Groupe {
  std::string nom;
  std::optional<Membre> proprietaire;  // absent for a group without owner
  std::vector<Membre> membres;         // the owner left out; connected ones first
  std::vector<std::string> enAttente;  // oldest request first
};

// The groups of an lsMonGroupe reply, in order: the user's own, then, for the
// administrator, the banned group (its members the banned users, its waiting list the
// denounced ones). Empty when the text holds no group heading.
std::vector<Groupe> lireMonGroupe(std::string_view reponse);

// The paths of the denounced articles (32: "[ root/a ]    [ root/b/c ]    ", or "vide"),
// in order; nullopt for any other text (the refusal anyone but the administrator gets).
std::optional<std::vector<std::string>> lireArticlesDenonces(std::string_view reponse);

}  // namespace listesgroupes

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the server's listings into what the pages show. The listings are texts meant
// for people (docs/protocol.md gives their layout); these readers take any text and
// never throw.
namespace reponses {

struct Element {
  char marque = 0;  // '+' category, 'a' article, 'b' denounced article, 'L' locked
  std::string nom;
};

// The elements of an "ls" reply ("cours : [+ | td]    [a | notes]    ", or "cours : vide"
// when empty); nullopt when the reply is not a listing (a refusal).
std::optional<std::vector<Element>> lireListe(std::string_view reponse);

inline constexpr std::size_t kNombreDroits = 9;
// The names of the nine flags, in the server's order: the form fields of the rights.
inline constexpr std::array<std::string_view, kNombreDroits> kNomsDroits = {
    "deu", "dlu", "dsu", "deg", "dlg", "dsg", "deo", "dlo", "dso"};

struct Droits {
  char marque = 0;
  std::string proprietaire;
  std::string nom;
  std::array<bool, kNombreDroits> drapeaux{};
};

// The element lines of an "lsDroit" reply; empty for a refusal or an empty category.
std::vector<Droits> lireDroits(std::string_view reponse);

// What stands between each `ouvre` and the next `ferme` ("[ bob ]     [ eve ]" with
// "[ " and " ]" gives bob and eve): the items of who, find and findR.
std::vector<std::string> entre(std::string_view reponse, std::string_view ouvre,
                               std::string_view ferme);

}  // namespace reponses

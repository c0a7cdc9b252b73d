#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The extract shown beside a search result.
namespace search {

// Characters (not bytes) of an extract, the marks « and » included.
inline constexpr std::size_t kLongueurExtrait = 160;
// Characters of text kept before the first match, at most.
inline constexpr std::size_t kAvantPremier = 40;

// A matched word of the text: its bytes [debut, fin).
struct Plage {
  std::size_t debut;
  std::size_t fin;
};

// At most kLongueurExtrait characters of `texte` (UTF-8) from a little before the first
// of `mots` (sorted, not overlapping), each matched word between « and », line breaks
// and tabs shown as spaces. With no word, the start of the text. A multibyte character is
// never cut: a cut falls before a byte that starts a character.
std::string extrait(std::string_view texte, const std::vector<Plage>& mots);

}  // namespace search

#pragma once

#include <string>
#include <string_view>

// Names that become file names and lines of the data files.

// The longest name a directory entry may have.
inline constexpr std::size_t kLongueurMaxNomFichier = 255;

// True when `nom` is one safe path component: not empty, not "." or "..", free of "/"
// and of zero bytes, and at most 255 bytes.
constexpr bool estComposantDeChemin(std::string_view nom) {
  return !nom.empty() && nom != "." && nom != ".." && nom.size() <= kLongueurMaxNomFichier &&
         nom.find('/') == std::string_view::npos && nom.find('\0') == std::string_view::npos;
}

// True when `texte` can stand in a line of a data file: no line feed, no carriage return.
constexpr bool tientSurUneLigne(std::string_view texte) {
  return texte.find('\n') == std::string_view::npos && texte.find('\r') == std::string_view::npos;
}

// True when `nom` may name a new user, group, category or article as people will see it:
// valid UTF-8, not empty, neither beginning nor ending with a space, and free of control
// and invisible characters (Unicode Cc, Cf, Zl and Zp, every space but U+0020, and the
// Hangul fillers, letters that show as nothing). Names read from the data files are never
// held to it.
bool estNomVisible(std::string_view nom);

// The form under which two names that people would take for one another are equal: Latin
// letters lowered and stripped of their diacritics ("Alicé" and "ALICE" give "alice"),
// combining marks dropped, fullwidth Latin letters and digits made ASCII. Bytes that are
// not valid UTF-8 are kept as they are.
std::string plierNom(std::string_view nom);

#pragma once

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

/*
 * Escapes outside text in one pass over its bytes. Both the free function and the Html class go
 * through echapperDans, so the set of escaped characters is decided in a single place.
 */
#include "web/html.h"

#include <string>

void echapperDans(std::string_view texte, std::string* sortie) {
  // The runs between special characters are appended whole.
  std::size_t debut = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    std::string_view entite;
    switch (texte[i]) {
      case '&':
        entite = "&amp;";
        break;
      case '<':
        entite = "&lt;";
        break;
      case '>':
        entite = "&gt;";
        break;
      case '"':
        entite = "&quot;";
        break;
      case '\'':
        entite = "&#39;";
        break;
      default:
        // Goes on with the for loop and leaves debut in place, so the run grows.
        continue;
    }
    // For "a<b", i is 1: "a" then "&lt;" are appended, debut becomes 2, and the last append adds
    // "b".
    sortie->append(texte.substr(debut, i - debut));
    sortie->append(entite);
    debut = i + 1;
  }
  sortie->append(texte.substr(debut));
}

std::string echapper(std::string_view texte) {
  std::string sortie;
  sortie.reserve(texte.size() + texte.size() / 8);
  echapperDans(texte, &sortie);
  return sortie;
}

Html Html::texte(std::string_view texte) { return Html(echapper(texte)); }

Html& Html::operator<<(std::string_view texte) {
  echapperDans(texte, &html_);
  return *this;
}

#include "web/html.h"

#include <cmark.h>

#include <cstdlib>
#include <memory>

std::string echapper(std::string_view texte) {
  std::string sortie;
  sortie.reserve(texte.size() + texte.size() / 8);
  for (char c : texte) {
    switch (c) {
      case '&':
        sortie += "&amp;";
        break;
      case '<':
        sortie += "&lt;";
        break;
      case '>':
        sortie += "&gt;";
        break;
      case '"':
        sortie += "&quot;";
        break;
      case '\'':
        sortie += "&#39;";
        break;
      default:
        sortie += c;
    }
  }
  return sortie;
}

Html Html::texte(std::string_view texte) { return Html(echapper(texte)); }

Html& Html::operator<<(std::string_view texte) {
  html_ += echapper(texte);
  return *this;
}

Html Html::markdown(std::string_view source) {
  // CMARK_OPT_DEFAULT leaves CMARK_OPT_UNSAFE out: no raw HTML, no dangerous links.
  std::unique_ptr<char, decltype(&std::free)> rendu(
      cmark_markdown_to_html(source.data(), source.size(), CMARK_OPT_DEFAULT), &std::free);
  return Html(rendu ? std::string(rendu.get()) : std::string());
}

#include "web/html.h"

#include <cmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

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
        continue;
    }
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

namespace {
// The renderings kept per thread, and the largest text kept.
constexpr std::size_t kRendusMax = 64;
constexpr std::size_t kSourceGardeeMax = std::size_t{64} * 1024;
}  // namespace

Html Html::markdown(std::string_view source) {
  // An unchanged article is rendered once per thread, not at each reading: the last
  // renderings by text, per thread (so no lock), checked against the whole text.
  struct Rendu {
    std::string source;
    std::string html;
  };
  thread_local std::unordered_map<std::size_t, Rendu> rendus;
  const bool gardable = source.size() <= kSourceGardeeMax;
  const std::size_t cle = gardable ? std::hash<std::string_view>()(source) : 0;
  if (gardable) {
    const auto trouve = rendus.find(cle);
    if (trouve != rendus.end() && trouve->second.source == source) return Html(trouve->second.html);
  }
  // CMARK_OPT_DEFAULT leaves CMARK_OPT_UNSAFE out: no raw HTML, no dangerous links.
  std::unique_ptr<char, decltype(&std::free)> rendu(
      cmark_markdown_to_html(source.data(), source.size(), CMARK_OPT_DEFAULT), &std::free);
  std::string html = rendu ? std::string(rendu.get()) : std::string();
  if (gardable) {
    if (rendus.size() >= kRendusMax) rendus.clear();
    rendus[cle] = Rendu{std::string(source), html};
  }
  return Html(std::move(html));
}

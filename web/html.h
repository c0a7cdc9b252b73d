#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A piece of markup written in the program's source: only the _html suffix makes one, so
// it never holds outside text. It refers to the literal, nothing is copied until appended.
class Fragment {
 public:
  constexpr std::string_view texte() const { return texte_; }

 private:
  friend constexpr Fragment operator""_html(const char* fragment, std::size_t taille);
  constexpr explicit Fragment(std::string_view texte) : texte_(texte) {}

  std::string_view texte_;
};

struct RenduArticle;

// Whether the names from the root (the root's own first) name a page of the wiki. The
// caller decides, the renderer only asks.
using Resolveur = std::function<bool(const std::vector<std::string>& noms)>;

// A piece of HTML that is safe to send: it can only be built from fragments written in
// the program (string literals, through the _html suffix), from outside text that it
// escapes, or from the Markdown renderer. Appending a plain string escapes it, so a name,
// a message or an article text can never become markup.
class Html {
 public:
  Html() = default;
  // A fragment where a piece is expected (a form's attributes).
  Html(Fragment fragment) : html_(fragment.texte()) {}

  // Outside text: & < > " ' are escaped, so it is safe in element content and in quoted
  // attribute values.
  static Html texte(std::string_view texte);
  // An article's Markdown (web/markdown.cpp), in the GitHub dialect: tables,
  // strikethrough, autolinks, task lists. Raw HTML stays text; a link or image whose
  // scheme is not http, https or mailto (images: http, https) has its address blanked;
  // every heading has an id ("titre-" and a slug, unique in the text) and, from four
  // headings on, the text has a table of contents (nav#sommaire). `[[chemin/nom]]` and
  // `[[chemin/nom|texte]]` link to the page named by a path from the root (with or
  // without the root's name) or, without "/", by a name in `categorie` (the article's
  // category, root first); a page that `existe` does not know is marked (class
  // "lien-absent") and leads to its creation form; an empty `existe` marks none.
  // Renderings are kept per thread; `existe` is asked at each call, once per target.
  static RenduArticle markdown(std::string_view source, const std::vector<std::string>& categorie,
                               const Resolveur& existe);
  // The pages the `[[...]]` links of `source` lead to (their names, root first, each once,
  // in the order of the text), from the same kept rendering: what a caller asks about
  // before markdown() marks the missing ones.
  static std::vector<std::vector<std::string>> pagesLiees(
      std::string_view source, const std::vector<std::string>& categorie);

  Html& operator<<(const Html& autre) {
    html_ += autre.html_;
    return *this;
  }
  Html& operator<<(Fragment fragment) {
    html_ += fragment.texte();
    return *this;
  }
  Html& operator<<(std::string_view texte);
  Html& operator<<(const std::string& texte) { return *this << std::string_view(texte); }
  Html& operator<<(const char* texte) { return *this << std::string_view(texte); }

  // Room for `taille` bytes, so that a page grows without moving.
  void reserver(std::size_t taille) { html_.reserve(taille); }

  const std::string& str() const& { return html_; }
  // The text itself, taken out of a finished piece.
  std::string str() && { return std::move(html_); }

 private:
  explicit Html(std::string html) : html_(std::move(html)) {}

  std::string html_;
};

// A rendered article and the pages its `[[...]]` links lead to (their paths joined with
// "/", root first, each once, in the order of the text).
struct RenduArticle {
  Html html;
  std::vector<std::string> liens;
};

// A fragment written in the program's source.
constexpr Fragment operator""_html(const char* fragment, std::size_t taille) {
  return Fragment(std::string_view(fragment, taille));
}

// The text with & < > " ' replaced by their entities.
std::string echapper(std::string_view texte);
// The same, appended to `sortie`.
void echapperDans(std::string_view texte, std::string* sortie);

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
  // An article's Markdown rendered by cmark with its default options: raw HTML is left
  // out and links with unsafe schemes (javascript:, vbscript:, file:, data: but images)
  // are blanked.
  static Html markdown(std::string_view source);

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

// A fragment written in the program's source.
constexpr Fragment operator""_html(const char* fragment, std::size_t taille) {
  return Fragment(std::string_view(fragment, taille));
}

// The text with & < > " ' replaced by their entities.
std::string echapper(std::string_view texte);
// The same, appended to `sortie`.
void echapperDans(std::string_view texte, std::string* sortie);

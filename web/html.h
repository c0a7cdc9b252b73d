#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A piece of HTML that is safe to send: it can only be built from fragments written in
// the program (string literals, through the _html suffix), from outside text that it
// escapes, or from the Markdown renderer. Appending a plain string escapes it, so a name,
// a message or an article text can never become markup.
class Html {
 public:
  Html() = default;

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
  Html& operator<<(std::string_view texte);
  Html& operator<<(const std::string& texte) { return *this << std::string_view(texte); }
  Html& operator<<(const char* texte) { return *this << std::string_view(texte); }

  const std::string& str() const { return html_; }

 private:
  friend Html operator""_html(const char* fragment, std::size_t taille);
  explicit Html(std::string html) : html_(std::move(html)) {}

  std::string html_;
};

// A fragment written in the program's source.
inline Html operator""_html(const char* fragment, std::size_t taille) {
  return Html(std::string(fragment, taille));
}

// The text with & < > " ' replaced by their entities.
std::string echapper(std::string_view texte);

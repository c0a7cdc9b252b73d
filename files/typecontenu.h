#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The kind of a file, found from its bytes alone (never from its name): the magic numbers
// of the four image types and of PDF, text/plain for UTF-8 text without control
// characters other than tab, line feed, carriage return and form feed, and
// application/octet-stream for everything else.
namespace typecontenu {

inline constexpr std::string_view kPng = "image/png";
inline constexpr std::string_view kJpeg = "image/jpeg";
inline constexpr std::string_view kGif = "image/gif";
inline constexpr std::string_view kWebp = "image/webp";
inline constexpr std::string_view kPdf = "application/pdf";
inline constexpr std::string_view kTexte = "text/plain";
inline constexpr std::string_view kOctets = "application/octet-stream";

// True for the four image types a browser may show inline.
bool estImage(std::string_view type);

// Fed the content in pieces as it arrives; type() at any point is the kind of what it
// was fed so far.
class Detecteur {
 public:
  void ajouter(std::string_view morceau);
  std::string type() const;

 private:
  static constexpr std::size_t kEntete = 16;
  std::string entete_;  // the first kEntete bytes
  bool texte_ = true;   // valid UTF-8 without forbidden control characters so far
  int suite_ = 0;       // continuation bytes still due in the current UTF-8 sequence
};

// The kind of a whole content.
std::string typeDe(std::string_view contenu);

}  // namespace typecontenu

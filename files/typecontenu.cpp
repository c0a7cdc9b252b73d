/*
 * Finds a content's kind as it streams by. Each piece helps fill a short header buffer and runs
 * through a bytewise text check whose state carries over, so a character may be split between two
 * pieces. The answer tries the signatures first and the text check last, because a PDF can pass as
 * text too.
 */
#include "files/typecontenu.h"

namespace typecontenu {

bool estImage(std::string_view type) {
  return type == kPng || type == kJpeg || type == kGif || type == kWebp;
}

void Detecteur::ajouter(std::string_view morceau) {
  if (entete_.size() < kEntete) entete_ += morceau.substr(0, kEntete - entete_.size());
  if (!texte_) return;
  for (const char c : morceau) {
    const auto o = static_cast<unsigned char>(c);
    if (suite_ > 0) {
      if ((o & 0xC0) != 0x80) {
        texte_ = false;
        return;
      }
      --suite_;
    } else if (o < 0x80) {
      if (o < 0x20 && o != '\t' && o != '\n' && o != '\r' && o != '\f') {
        texte_ = false;
        return;
      }
      if (o == 0x7F) {
        texte_ = false;
        return;
      }
    } else if (o >= 0xC2 && o <= 0xDF) {
      // C0 and C1 are left out: they could only start an overlong form of an ASCII character.
      suite_ = 1;
    } else if (o >= 0xE0 && o <= 0xEF) {
      suite_ = 2;
    } else if (o >= 0xF0 && o <= 0xF4) {
      suite_ = 3;
    } else {
      texte_ = false;
      return;
    }
  }
}

std::string Detecteur::type() const {
  const std::string_view e = entete_;
  if (e.starts_with("\x89PNG\r\n\x1a\n")) return std::string(kPng);
  if (e.starts_with("\xff\xd8\xff")) return std::string(kJpeg);
  if (e.starts_with("GIF87a") || e.starts_with("GIF89a")) return std::string(kGif);
  if (e.size() >= 12 && e.starts_with("RIFF") && e.substr(8, 4) == "WEBP") {
    return std::string(kWebp);
  }
  if (e.starts_with("%PDF-")) return std::string(kPdf);
  // A content cut inside a character, such as a lone C3, is not text; an empty one is.
  if (texte_ && suite_ == 0) return std::string(kTexte);
  return std::string(kOctets);
}

std::string typeDe(std::string_view contenu) {
  Detecteur d;
  d.ajouter(contenu);
  return d.type();
}

}  // namespace typecontenu

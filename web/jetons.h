#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Session identifiers and anti-forgery tokens: 128 bits from the kernel's random source,
// written as 32 lowercase hexadecimal digits.
std::string nouveauJeton();

// True when `jeton` has the form of a token (32 lowercase hexadecimal digits).
bool aLaFormeDUnJeton(std::string_view jeton);

// Compares in a time that depends only on the lengths, so that a forged token cannot be
// guessed byte by byte.
bool egauxEnTempsConstant(std::string_view a, std::string_view b);

// Anti-forgery tokens that need no stored state: 8 random bytes and the first 8 bytes of
// the HMAC-SHA256, under the program's key, of those bytes and of what the token is bound
// to (a visitor's browser cookie, or a signed-in session's identifier); 32 hexadecimal
// digits in all, like the other tokens. Thread safe (the key never changes).
class CleJetons {
 public:
  // A random key, drawn at start.
  CleJetons();
  // The key `cle` (the bytes of a file given on the command line); a random one when
  // empty.
  explicit CleJetons(std::string cle);
  static constexpr std::size_t kTailleMin = 32;

  // A new token bound to `lien`.
  std::string jeton(std::string_view lien) const;
  // True when `jeton` was made by this key for `lien`.
  bool verifier(std::string_view jeton, std::string_view lien) const;
  // A text and its signature bound to `lien`, as one cookie value (hexadecimal), and the
  // text back when the value is one of this key's for `lien`.
  std::string signer(std::string_view texte, std::string_view lien) const;
  std::optional<std::string> lireSigne(std::string_view valeur, std::string_view lien) const;

 private:
  std::string signature(std::string_view donnee, std::string_view lien) const;
  std::string cle_;
};

#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>

// SHA-1 message digest (FIPS 180-1), computed by OpenSSL, fed byte by byte.
//
// Once `Result` has produced the digest the object is final: more input marks it
// corrupted; a corrupted object yields no digest until `Reset`. Not thread safe: each user
// of a digest has its own object.
class SHA1 {
 public:
  SHA1();
  ~SHA1();
  SHA1(const SHA1&) = delete;
  SHA1& operator=(const SHA1&) = delete;

  // Back to the empty message, both flags cleared.
  void Reset();

  // Append bytes to the message. An empty sequence changes nothing.
  void Input(const unsigned char* bytes, unsigned length);
  void Input(const char* bytes, unsigned length);
  void Input(unsigned char octet);
  void Input(char octet);

  // Append the bytes of a zero-terminated text (terminator excluded), or one byte.
  SHA1& operator<<(const char* texte);
  SHA1& operator<<(const unsigned char* texte);
  SHA1& operator<<(char octet);
  SHA1& operator<<(unsigned char octet);

  // Writes the five digest words into `digest` and returns true; false when corrupted.
  // The first call ends the message; later calls return the same words.
  bool Result(unsigned* digest);

 private:
  EVP_MD_CTX* contexte_;
  std::uint32_t h_[5] = {};
  bool calcule_ = false;
  bool corrompu_ = false;
};

// The digest text of `texte` (read up to its first zero byte, as the server does): the
// five digest words, each in lowercase hexadecimal without leading zeros ("%x"), 5 to 40
// characters. False, and `digest` untouched, when the digest could not be computed.
bool calculerDigestTexte(const std::string& texte, std::string& digest);

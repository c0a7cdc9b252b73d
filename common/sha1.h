#pragma once

#include <cstdint>
#include <string>

// SHA-1 message digest (FIPS 180-1), fed byte by byte.
//
// Once `Result` has produced the digest the object is final: more input marks it
// corrupted, and so does a message longer than 2^64 - 1 bits; a corrupted object yields
// no digest until `Reset`. Not thread safe: each user of a digest has its own object.
class SHA1 {
 public:
  SHA1();
  virtual ~SHA1() = default;

  // Back to the empty message: length 0, empty block, both flags cleared, chaining words
  // at their initial values.
  virtual void Reset();

  // Append bytes to the message. An empty sequence changes nothing.
  virtual void Input(const unsigned char* bytes, unsigned length);
  virtual void Input(const char* bytes, unsigned length);
  virtual void Input(unsigned char octet);
  virtual void Input(char octet);

  // Append the bytes of a zero-terminated text (terminator excluded), or one byte.
  virtual SHA1& operator<<(const char* texte);
  virtual SHA1& operator<<(const unsigned char* texte);
  virtual SHA1& operator<<(char octet);
  virtual SHA1& operator<<(unsigned char octet);

  // Writes the five digest words into `digest` and returns true; false when corrupted.
  // The first call pads the message; later calls return the same words.
  virtual bool Result(unsigned* digest);

 private:
  virtual void ProcessMessageBlock();
  virtual void PadMessage();
  virtual unsigned CircularShift(int bits, unsigned word);

  std::uint32_t h_[5];
  std::uint32_t longueurBasse_;  // message length in bits, low half
  std::uint32_t longueurHaute_;  // and high half
  unsigned char bloc_[64];
  int indexBloc_;
  bool calcule_;
  bool corrompu_;
};

// The digest text of `texte` (read up to its first zero byte, as the server does): the
// five digest words, each in lowercase hexadecimal without leading zeros ("%x"), 5 to 40
// characters. False, and `digest` untouched, when the digest could not be computed.
bool calculerDigestTexte(const std::string& texte, std::string& digest);

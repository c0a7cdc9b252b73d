/*
 * Computes a SHA-1 digest incrementally: bytes gather in a 64-byte block, and each full block is
 * mixed into the five chaining words. The other Input overloads and the << operators end in the
 * pointer-and-length Input, which alone counts the length and checks the state flags. Result pads
 * the message, which processes the last block or two, then copies the words out.
 */
#include "common/sha1.h"

#include <cstdio>
#include <cstring>

// In a constructor the virtual call runs SHA1's own Reset, even when a derived class overrides it.
SHA1::SHA1() { Reset(); }

void SHA1::Reset() {
  longueurBasse_ = 0;
  longueurHaute_ = 0;
  indexBloc_ = 0;
  std::memset(bloc_, 0, sizeof bloc_);
  h_[0] = 0x67452301u;
  h_[1] = 0xEFCDAB89u;
  h_[2] = 0x98BADCFEu;
  h_[3] = 0x10325476u;
  h_[4] = 0xC3D2E1F0u;
  calcule_ = false;
  corrompu_ = false;
}

bool SHA1::Result(unsigned* digest) {
  if (corrompu_) return false;
  // Padding changes the chaining words, so it must run only once per message.
  if (!calcule_) {
    PadMessage();
    calcule_ = true;
  }
  for (int i = 0; i < 5; ++i) digest[i] = h_[i];
  return true;
}

void SHA1::Input(const unsigned char* bytes, unsigned length) {
  // Tested before the flags, so empty input after Result does not corrupt the object.
  if (length == 0) return;
  if (calcule_ || corrompu_) {
    corrompu_ = true;
    return;
  }
  while (length-- > 0 && !corrompu_) {
    bloc_[indexBloc_++] = *bytes++;
    longueurBasse_ += 8;
    // The count grows by 8, which divides 2^32, so it wraps to exactly 0, first after 2^29 bytes,
    // and carries into the high half.
    if (longueurBasse_ == 0) {
      ++longueurHaute_;
      if (longueurHaute_ == 0) corrompu_ = true;  // more than 2^64 - 1 bits
    }
    // Processing a full block at once keeps indexBloc_ below 64 between calls, which leaves
    // PadMessage room for its first byte.
    if (indexBloc_ == 64) ProcessMessageBlock();
  }
}

void SHA1::Input(const char* bytes, unsigned length) {
  Input(reinterpret_cast<const unsigned char*>(bytes), length);
}

void SHA1::Input(unsigned char octet) { Input(&octet, 1); }

void SHA1::Input(char octet) { Input(reinterpret_cast<const unsigned char*>(&octet), 1); }

SHA1& SHA1::operator<<(const char* texte) {
  while (*texte != '\0') Input(*texte++);
  return *this;
}

SHA1& SHA1::operator<<(const unsigned char* texte) {
  while (*texte != 0) Input(*texte++);
  return *this;
}

SHA1& SHA1::operator<<(char octet) {
  Input(octet);
  return *this;
}

SHA1& SHA1::operator<<(unsigned char octet) {
  Input(octet);
  return *this;
}

void SHA1::ProcessMessageBlock() {
  static constexpr std::uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
  // The schedule is kept in a 16-word ring filled as the rounds go. The rotations are
  // called by qualified name so that they are inlined in the rounds.
  std::uint32_t w[16];
  for (std::size_t t = 0; t < 16; ++t) {
    // Words are big-endian whatever the machine: bytes 61 62 63 80 give 0x61626380.
    w[t] = static_cast<std::uint32_t>(bloc_[t * 4]) << 24 |
           static_cast<std::uint32_t>(bloc_[t * 4 + 1]) << 16 |
           static_cast<std::uint32_t>(bloc_[t * 4 + 2]) << 8 | bloc_[t * 4 + 3];
  }
  // From 16 on, each call overwrites the word of 16 rounds earlier, so `t` must rise by one with
  // one call per round. For t = 16, slots 13, 8, 2 and 0 are combined into slot 0.
  auto mot = [&w, this](int t) {
    if (t >= 16) {
      w[t & 15] =
          SHA1::CircularShift(1, w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15]);
    }
    return w[t & 15];
  };
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  auto tour = [&](std::uint32_t f, std::uint32_t k, std::uint32_t m) {
    const std::uint32_t temp = SHA1::CircularShift(5, a) + f + e + m + k;
    e = d;
    d = c;
    c = SHA1::CircularShift(30, b);
    b = a;
    a = temp;
  };
  for (int t = 0; t < 20; ++t) tour((b & c) | (~b & d), kK[0], mot(t));
  for (int t = 20; t < 40; ++t) tour(b ^ c ^ d, kK[1], mot(t));
  for (int t = 40; t < 60; ++t) tour((b & c) | (b & d) | (c & d), kK[2], mot(t));
  for (int t = 60; t < 80; ++t) tour(b ^ c ^ d, kK[3], mot(t));
  // Added to the previous values, not stored over them, so the digest depends on every earlier
  // block.
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  indexBloc_ = 0;
}

void SHA1::PadMessage() {
  // A 0x80 byte, zeros up to 56 bytes in the last block (one more block when the length
  // does not fit), then the 64-bit bit length, high half first, big-endian.
  bloc_[indexBloc_++] = 0x80;
  // With 55 bytes in the block the index is now 56 and the length still fits; with 56 it is 57, so
  // this block is zero-filled and processed, and the length goes into another.
  if (indexBloc_ > 56) {
    while (indexBloc_ < 64) bloc_[indexBloc_++] = 0;
    ProcessMessageBlock();
  }
  while (indexBloc_ < 56) bloc_[indexBloc_++] = 0;
  // A 3-byte message has 24 bits, so byte 63 becomes 0x18 and the other seven are zero.
  for (int i = 0; i < 4; ++i) {
    bloc_[56 + i] = static_cast<unsigned char>(longueurHaute_ >> (24 - 8 * i));
    bloc_[60 + i] = static_cast<unsigned char>(longueurBasse_ >> (24 - 8 * i));
  }
  ProcessMessageBlock();
}

// `bits` must be from 1 to 31, since shifting a 32-bit word by 32 is undefined.
unsigned SHA1::CircularShift(int bits, unsigned word) {
  const std::uint32_t w = word;
  return (w << bits) | (w >> (32 - bits));
}

bool calculerDigestTexte(const std::string& texte, std::string& digest) {
  SHA1 sha;
  sha << texte.c_str();
  unsigned mots[5];
  if (!sha.Result(mots)) return false;
  std::string resultat;
  char piece[9];
  for (unsigned mot : mots) {
    // Eight hexadecimal digits and the terminator fill `piece`. A word 0x0000ABCD adds just
    // "abcd", so word boundaries can't be recovered from the text.
    std::snprintf(piece, sizeof piece, "%x", mot);
    resultat += piece;
  }
  digest = std::move(resultat);
  return true;
}

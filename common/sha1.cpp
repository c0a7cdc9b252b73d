/*
 * Computes SHA-1 digests through OpenSSL's EVP interface. Every Input overload and << operator
 * ends in the one Input that feeds the context, and Result closes the message and keeps its words
 * for later calls. A failure in OpenSSL sets a flag that blocks the digest until a Reset succeeds.
 * The function at the end takes one text along this whole path.
 */
#include "common/sha1.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The algorithm fetched once from OpenSSL's provider: a fetch at each start would cost
// more than the digest of a password.
const EVP_MD* algorithme() {
  // Initialised once, even with several threads, and shared by all objects. A failed fetch leaves
  // it null for good, and every Reset then marks its object corrupted.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}

}  // namespace

SHA1::SHA1() : contexte_(EVP_MD_CTX_new()) {
  if (contexte_ == nullptr) throw std::bad_alloc();
  Reset();
}

SHA1::~SHA1() { EVP_MD_CTX_free(contexte_); }

void SHA1::Reset() {
  calcule_ = false;
  // A context that OpenSSL cannot start gives no digest.
  corrompu_ = algorithme() == nullptr || EVP_DigestInit_ex(contexte_, algorithme(), nullptr) != 1;
}

bool SHA1::Result(unsigned* digest) {
  if (corrompu_) return false;
  if (!calcule_) {
    unsigned char octets[EVP_MAX_MD_SIZE];
    unsigned taille = 0;
    // OpenSSL allows one finalisation per start, hence the test of calcule_ above.
    if (EVP_DigestFinal_ex(contexte_, octets, &taille) != 1 || taille != 20) {
      corrompu_ = true;
      return false;
    }
    // The digest's bytes, big-endian, as five words.
    for (std::size_t i = 0; i < 5; ++i) {
      const unsigned char* mot = octets + 4 * i;
      // The casts come before the shifts because a byte from 0x80 up, shifted by 24 as an int,
      // would reach the sign bit.
      h_[i] = static_cast<std::uint32_t>(mot[0]) << 24 | static_cast<std::uint32_t>(mot[1]) << 16 |
              static_cast<std::uint32_t>(mot[2]) << 8 | mot[3];
    }
    calcule_ = true;
  }
  for (int i = 0; i < 5; ++i) digest[i] = h_[i];
  return true;
}

void SHA1::Input(const unsigned char* bytes, unsigned length) {
  if (length == 0) return;
  if (calcule_ || corrompu_) {
    corrompu_ = true;
    return;
  }
  if (EVP_DigestUpdate(contexte_, bytes, length) != 1) corrompu_ = true;
}

void SHA1::Input(const char* bytes, unsigned length) {
  Input(reinterpret_cast<const unsigned char*>(bytes), length);
}

void SHA1::Input(unsigned char octet) { Input(&octet, 1); }

void SHA1::Input(char octet) { Input(reinterpret_cast<const unsigned char*>(&octet), 1); }

SHA1& SHA1::operator<<(const char* texte) {
  Input(texte, static_cast<unsigned>(std::strlen(texte)));
  return *this;
}

SHA1& SHA1::operator<<(const unsigned char* texte) {
  return *this << reinterpret_cast<const char*>(texte);
}

SHA1& SHA1::operator<<(char octet) {
  Input(octet);
  return *this;
}

SHA1& SHA1::operator<<(unsigned char octet) {
  Input(octet);
  return *this;
}

bool calculerDigestTexte(const std::string& texte, std::string& digest) {
  SHA1 sha;
  sha << texte.c_str();
  unsigned mots[5];
  if (!sha.Result(mots)) return false;
  std::string resultat;
  // Eight hexadecimal digits at most for a 32-bit word, and the terminator.
  char piece[9];
  for (unsigned mot : mots) {
    std::snprintf(piece, sizeof piece, "%x", mot);
    resultat += piece;
  }
  digest = std::move(resultat);
  return true;
}

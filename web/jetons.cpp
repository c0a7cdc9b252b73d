/*
 * Makes and checks tokens. nouveauJeton writes 16 random bytes as 32 digits, and aLaFormeDUnJeton
 * takes its length from the same kOctets, so both change together.
 */
#include "web/jetons.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace {
constexpr std::size_t kOctets = 16;
}

std::string nouveauJeton() {
  unsigned char octets[kOctets];
  std::size_t lus = 0;
  while (lus < kOctets) {
    // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from lus
    // until all 16 are there.
    const ssize_t n = getrandom(octets + lus, kOctets - lus, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no random source: no session can be safe
    lus += static_cast<std::size_t>(n);
  }
  static constexpr char kHexa[] = "0123456789abcdef";
  std::string jeton;
  for (unsigned char o : octets) {
    jeton += kHexa[o >> 4];
    jeton += kHexa[o & 15];
  }
  return jeton;
}

bool aLaFormeDUnJeton(std::string_view jeton) {
  if (jeton.size() != 2 * kOctets) return false;
  for (char c : jeton) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool egauxEnTempsConstant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Differences are gathered with OR and read only after the loop, so no byte ends it early.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

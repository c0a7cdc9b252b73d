/*
 * Draws random identifiers from the kernel and signs values with a keyed HMAC. Tokens and signed
 * texts are checked by computing the signature again from the value's own first part and the given
 * binding, so nothing has to be stored. Signatures cover the hexadecimal form of the data, and
 * everything is written and read in lowercase digits.
 */
#include "web/jetons.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr std::size_t kOctets = 16;
constexpr std::size_t kOctetsAlea = 8;  // of a signed token: the rest is its signature

// Fills the whole buffer or ends the process. getrandom may be interrupted or return fewer bytes
// than asked, so the loop resumes after those already received.
void aleatoire(unsigned char* octets, std::size_t taille) {
  std::size_t lus = 0;
  while (lus < taille) {
    const ssize_t n = getrandom(octets + lus, taille - lus, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no random source: no session can be safe
    lus += static_cast<std::size_t>(n);
  }
}

std::string hexa(const unsigned char* octets, std::size_t taille) {
  static constexpr char kHexa[] = "0123456789abcdef";
  std::string texte;
  texte.reserve(2 * taille);
  for (std::size_t i = 0; i < taille; ++i) {
    texte += kHexa[octets[i] >> 4];
    texte += kHexa[octets[i] & 15];
  }
  return texte;
}

int chiffre(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string nouveauJeton() {
  unsigned char octets[kOctets];
  aleatoire(octets, kOctets);
  return hexa(octets, kOctets);
}

bool aLaFormeDUnJeton(std::string_view jeton) {
  if (jeton.size() != 2 * kOctets) return false;
  for (char c : jeton) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Gathers the differences of every byte instead of stopping at the first one; a single differing
// bit leaves the result nonzero.
bool egauxEnTempsConstant(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

CleJetons::CleJetons() : CleJetons(std::string()) {}

CleJetons::CleJetons(std::string cle) : cle_(std::move(cle)) {
  if (cle_.empty()) {
    // Sized before the draw, since the random bytes are written straight into the string's
    // storage.
    cle_.resize(32);
    aleatoire(reinterpret_cast<unsigned char*>(cle_.data()), cle_.size());
  }
  // The first HMAC loads OpenSSL's digests: at start, rather than in someone's request.
  signature("", "");
}

// The HMAC-SHA256 of `donnee` and `lien` (with the length of `donnee` first, so that no
// two pairs give the same message), in hexadecimal.
std::string CleJetons::signature(std::string_view donnee, std::string_view lien) const {
  // Without the length, ("ab", "c") and ("a", "bc") would both sign "abc"; with it they sign
  // "2:abc" and "1:abc".
  std::string message = std::to_string(donnee.size()) + ':';
  message.append(donnee);
  message.append(lien);
  unsigned char code[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  HMAC(EVP_sha256(), cle_.data(), static_cast<int>(cle_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), code, &taille);
  return hexa(code, taille);
}

std::string CleJetons::jeton(std::string_view lien) const {
  unsigned char alea[kOctetsAlea];
  aleatoire(alea, kOctetsAlea);
  const std::string debut = hexa(alea, kOctetsAlea);
  // 16 digits of randomness and the first 2 * (16 - 8) = 16 of the signature's 64 make the 32
  // digits that aLaFormeDUnJeton demands.
  return debut + signature(debut, lien).substr(0, 2 * (kOctets - kOctetsAlea));
}

bool CleJetons::verifier(std::string_view jeton, std::string_view lien) const {
  // The form is checked first, so both substr calls below cut a text of exactly 32 digits.
  if (!aLaFormeDUnJeton(jeton)) return false;
  const std::string_view debut = jeton.substr(0, 2 * kOctetsAlea);
  const std::string attendu = signature(debut, lien).substr(0, 2 * (kOctets - kOctetsAlea));
  return egauxEnTempsConstant(jeton.substr(2 * kOctetsAlea), attendu);
}

std::string CleJetons::signer(std::string_view texte, std::string_view lien) const {
  const std::string corps =
      hexa(reinterpret_cast<const unsigned char*>(texte.data()), texte.size());
  // The full signature is kept here, not shortened as in jeton; lireSigne relies on its fixed
  // length to find where the text ends.
  return corps + signature(corps, lien);
}

std::optional<std::string> CleJetons::lireSigne(std::string_view valeur,
                                                std::string_view lien) const {
  // SHA-256 gives 32 bytes, so 64 hexadecimal digits. A value of exactly 64 digits carries an
  // empty text, which is valid if its signature matches.
  constexpr std::size_t kSignature = 64;
  if (valeur.size() < kSignature || valeur.size() % 2 != 0) return std::nullopt;
  const std::string_view corps = valeur.substr(0, valeur.size() - kSignature);
  // The signature is compared before any decoding. The even length tested above guarantees that
  // corps[i + 1] exists in the loop.
  if (!egauxEnTempsConstant(valeur.substr(corps.size()), signature(corps, lien)))
    return std::nullopt;
  std::string texte;
  for (std::size_t i = 0; i < corps.size(); i += 2) {
    const int fort = chiffre(corps[i]);
    const int faible = chiffre(corps[i + 1]);
    if (fort < 0 || faible < 0) return std::nullopt;
    texte += static_cast<char>(fort * 16 + faible);
  }
  return texte;
}

// The stored password field: scrypt through OpenSSL's EVP_KDF, in a field of the
// accounts files.
#include "accounts/motdepasse.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <semaphore>
#include <thread>

namespace motdepasse {

namespace {

// Sizes of the salt and hash in new fields only. Reading accepts kOctetsMin to kOctetsMax, so a
// field with other lengths still verifies.
constexpr std::size_t kTailleSel = 16;
constexpr std::size_t kTailleHache = 32;
constexpr std::size_t kOctetsMin = 8;
constexpr std::size_t kOctetsMax = 64;
constexpr std::uint64_t kNMax = std::uint64_t{1} << 20;
constexpr std::uint32_t kRMax = 32;
constexpr std::uint32_t kPMax = 16;
// Tighter than kNMax alone: 128 r N must fit in 2^26 bytes, so N goes up to 2^19 with r = 1 and up
// to 2^14 with r = 32.
constexpr std::uint64_t kMemoireMax = std::uint64_t{64} << 20;

// Read by hacher only. verifier takes the cost from the field itself, so changing these leaves
// stored fields valid.
std::atomic<std::uint64_t> coutN{kN};
std::atomic<std::uint32_t> coutR{kR};

// One derivation per core at once: each takes 128 r N bytes, and a burst of sign-ins
// must not take the memory of a hundred of them.
std::counting_semaphore<>& tours() {
  // Built on first use and shared by every derivation. hardware_concurrency may return 0 when the
  // count is unknown; the floor of 2 keeps acquire from blocking forever.
  static std::counting_semaphore<> semaphore(
      static_cast<std::ptrdiff_t>(std::max(2u, std::thread::hardware_concurrency())));
  return semaphore;
}

std::string hexadecimal(std::string_view octets) {
  static constexpr char kChiffres[] = "0123456789abcdef";
  std::string texte;
  texte.reserve(octets.size() * 2);
  for (const char c : octets) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside the table. As
    // unsigned, 0xAF gives 10 and 15, hence "af".
    const auto o = static_cast<unsigned char>(c);
    texte += kChiffres[o >> 4];
    texte += kChiffres[o & 0x0F];
  }
  return texte;
}

// Uppercase gives -1 like any foreign character, so a byte has one accepted spelling and
// texteChamp restores the text exactly.
int valeurHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a lowercase hexadecimal text of 8 to 64 bytes, or null.
std::optional<std::string> octets(std::string_view texte) {
  // The even length checked here is what keeps texte[i + 1] in range below.
  if (texte.size() % 2 != 0 || texte.size() < 2 * kOctetsMin || texte.size() > 2 * kOctetsMax) {
    return std::nullopt;
  }
  std::string resultat;
  for (std::size_t i = 0; i < texte.size(); i += 2) {
    const int haut = valeurHexa(texte[i]);
    const int bas = valeurHexa(texte[i + 1]);
    if (haut < 0 || bas < 0) return std::nullopt;
    resultat += static_cast<char>(haut * 16 + bas);
  }
  return resultat;
}

// A decimal field without sign, leading zero or trailing byte, within [1, maximum].
template <typename Entier>
std::optional<Entier> entier(std::string_view texte, Entier maximum) {
  // "08" is refused because texteChamp would write it back as "8". A lone "0" passes here and
  // fails the range check below.
  if (texte.empty() || (texte.size() > 1 && texte[0] == '0')) return std::nullopt;
  Entier valeur{};
  const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
  // from_chars stops without error at the first non-digit, so "12x" is caught by the end pointer;
  // a number too large for the type is caught by the error code.
  if (erreur != std::errc() || fin != texte.data() + texte.size()) return std::nullopt;
  if (valeur < 1 || valeur > maximum) return std::nullopt;
  return valeur;
}

// The next "$"-separated part of `reste`, which moves past it.
std::string_view partie(std::string_view& reste) {
  // Without a "$", the whole rest is returned and `reste` becomes empty. Later calls then yield
  // empty parts, which entier and octets refuse, so a truncated field fails to parse.
  const std::size_t dollar = reste.find('$');
  const std::string_view p = reste.substr(0, dollar);
  reste = dollar == std::string_view::npos ? std::string_view() : reste.substr(dollar + 1);
  return p;
}

// scrypt of `digest` with the salt and cost of `champ` into `sortie` (its size).
bool deriver(std::string_view digest, const Champ& champ, std::string& sortie) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
  if (kdf == nullptr) return false;
  EVP_KDF_CTX* contexte = EVP_KDF_CTX_new(kdf);
  // The context keeps its own reference to the algorithm, so this one can go at once.
  EVP_KDF_free(kdf);
  if (contexte == nullptr) return false;
  // The parameter array stores pointers, not values: these copies must outlive the derive call.
  std::uint64_t n = champ.n;
  std::uint32_t r = champ.r;
  std::uint32_t p = champ.p;
  // scrypt needs working blocks beyond 128 r N, such as 128 r p bytes (64 KiB with r = 32 and p =
  // 16). The extra 1 MiB lets a field exactly at the limit be derived.
  std::uint64_t memoire = kMemoireMax + (std::uint64_t{1} << 20);
  OSSL_PARAM parametres[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(digest.data()),
                                        digest.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(champ.sel.data()),
                                        champ.sel.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
      OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &memoire),
      OSSL_PARAM_construct_end(),
  };
  // No return may be added between acquire and release: a slot not given back would be lost to all
  // later derivations.
  tours().acquire();
  const bool ok = EVP_KDF_derive(contexte, reinterpret_cast<unsigned char*>(sortie.data()),
                                 sortie.size(), parametres) == 1;
  tours().release();
  EVP_KDF_CTX_free(contexte);
  return ok;
}

}  // namespace

// Looks at the prefix alone. A damaged field that starts with it does not count as old, so
// verifier rejects it instead of comparing it as plain text.
bool estAncienneForme(std::string_view stocke) { return !stocke.starts_with(kPrefixe); }

std::optional<Champ> lireChamp(std::string_view stocke) {
  if (!stocke.starts_with(kPrefixe)) return std::nullopt;
  std::string_view reste = stocke.substr(kPrefixe.size());
  // Each call to partie advances `reste`, so these statements must keep the order of the field.
  const auto n = entier<std::uint64_t>(partie(reste), kNMax);
  const auto r = entier<std::uint32_t>(partie(reste), kRMax);
  const auto p = entier<std::uint32_t>(partie(reste), kPMax);
  auto sel = octets(partie(reste));
  if (reste.find('$') != std::string_view::npos) return std::nullopt;
  auto hache = octets(reste);
  if (!n || !r || !p || !sel || !hache) return std::nullopt;
  // N & (N - 1) is 0 for a power of two (8192 & 8191) and not otherwise (6 & 5 = 4); 1 would pass,
  // hence the test for 2. The product is taken in 64 bits because 128 * 32 * 2^20 = 2^32 would
  // wrap to 0 in 32.
  if (*n < 2 || (*n & (*n - 1)) != 0 || 128 * std::uint64_t{*r} * *n > kMemoireMax) {
    return std::nullopt;
  }
  return Champ{*n, *r, *p, std::move(*sel), std::move(*hache)};
}

std::optional<std::string> hacher(std::string_view digest) {
  Champ champ{coutN.load(), coutR.load(), kP, std::string(kTailleSel, '\0'),
              std::string(kTailleHache, '\0')};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(champ.sel.data()),
                 static_cast<int>(champ.sel.size())) != 1) {
    return std::nullopt;
  }
  // `champ.hache` is both part of the input and the output: deriver reads only the cost and salt
  // from `champ`, and the size already set decides how many bytes are written.
  if (!deriver(digest, champ, champ.hache)) return std::nullopt;
  return texteChamp(champ);
}

std::string texteChamp(const Champ& champ) {
  return std::string(kPrefixe) + std::to_string(champ.n) + "$" + std::to_string(champ.r) + "$" +
         std::to_string(champ.p) + "$" + hexadecimal(champ.sel) + "$" + hexadecimal(champ.hache);
}

bool verifier(std::string_view stocke, std::string_view digest) {
  if (estAncienneForme(stocke)) {
    // The sizes are compared first because CRYPTO_memcmp reads digest.size() bytes from both
    // texts.
    return stocke.size() == digest.size() &&
           CRYPTO_memcmp(stocke.data(), digest.data(), digest.size()) == 0;
  }
  const std::optional<Champ> champ = lireChamp(stocke);
  if (!champ) return false;
  // Sized from the stored hash, not kTailleHache, so hashes of other accepted lengths can match.
  std::string derive(champ->hache.size(), '\0');
  if (!deriver(digest, *champ, derive)) return false;
  return CRYPTO_memcmp(derive.data(), champ->hache.data(), derive.size()) == 0;
}

// The values are not checked here. They must stay within the bounds of lireChamp, or hacher fails
// or writes a field that cannot be read back.
void fixerCoutPourEssais(std::uint64_t n, std::uint32_t r) {
  coutN.store(n);
  coutR.store(r);
}

}  // namespace motdepasse

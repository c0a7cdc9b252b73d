#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The stored password field of an account: a salted scrypt hash of the digest text that
// clients send (the wire never changes), written
//
//   scrypt$N$r$p$SALT$HASH
//
// with N, r and p in decimal and SALT (16 bytes) and HASH (32 bytes) in lowercase
// hexadecimal, so the field holds neither "#" nor a line end. A field of any other form
// is the digest text itself, as stored before: it is still accepted, compared exactly,
// and replaced by a hash when its file is next written.
//
// Thread safe. A derivation takes about 15 ms and 8 MiB with the default cost; at most
// one per core runs at once, the others wait their turn.
namespace motdepasse {

// The parameters and the bytes of a field in the hashed form.
struct Champ {
  std::uint64_t n = 0;
  std::uint32_t r = 0;
  std::uint32_t p = 0;
  std::string sel;    // raw bytes
  std::string hache;  // raw bytes
};

// The cost of new hashes: N = 2^13, r = 8, p = 1.
inline constexpr std::uint64_t kN = 8192;
inline constexpr std::uint32_t kR = 8;
inline constexpr std::uint32_t kP = 1;
inline constexpr std::string_view kPrefixe = "scrypt$";

// True when `stocke` is not in the hashed form (a digest text stored before, or empty).
bool estAncienneForme(std::string_view stocke);

// The hashed form of `stocke`: null when the field does not start with the prefix or
// does not parse (N a power of two from 2 to 2^20, r and p from 1 to 32 and 16, 128 r N
// at most 64 MiB, salt and hash of 8 to 64 bytes in lowercase hexadecimal, nothing else).
std::optional<Champ> lireChamp(std::string_view stocke);

// The text of a field: the inverse of lireChamp for every field it accepts.
std::string texteChamp(const Champ& champ);

// A new field for the digest text `digest`, with a fresh random salt and the default
// cost; null when the random source or the derivation fails.
std::optional<std::string> hacher(std::string_view digest);

// True when the digest text `digest` is the password of the stored field: the hash
// derived again with the field's salt and cost matches (compared in constant time), or,
// for a field of the old form, the text is the same. False for a malformed hashed field.
bool verifier(std::string_view stocke, std::string_view digest);

// Lowers the cost of new hashes, for the fuzz targets only (their runs hash thousands
// of fields); the stored fields keep saying what they cost.
void fixerCoutPourEssais(std::uint64_t n, std::uint32_t r);

}  // namespace motdepasse

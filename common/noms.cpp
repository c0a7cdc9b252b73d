// Name rules for what people see: the visible-name check and the folding of names.
#include "common/noms.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace {

// One code point decoded from UTF-8 at `i`, which moves past it; -1 (and one byte
// consumed) for a byte that does not start a valid sequence: overlong forms, surrogates
// and values above U+10FFFF are invalid.
std::int32_t decoder(std::string_view texte, std::size_t& i) {
  // Without the cast, a byte from 0x80 up would be negative wherever char is signed and would pass
  // the ASCII test below.
  const auto octet = [&texte](std::size_t k) { return static_cast<unsigned char>(texte[k]); };
  const unsigned char premier = octet(i);
  if (premier < 0x80) {
    ++i;
    return premier;
  }
  std::size_t longueur = 0;
  std::int32_t cp = 0;
  // The smallest code point that really needs a sequence of this length. The bytes C1 81 carry the
  // value 0x41, which is under the minimum 0x80 of two-byte sequences, so that overlong "A" is
  // refused after the loop.
  std::int32_t minimum = 0;
  // The high bits of the first byte give the length of the sequence and the low bits begin the
  // code point. Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up match none of the three
  // patterns and end in the last branch.
  if ((premier & 0xE0) == 0xC0) {
    longueur = 2, cp = premier & 0x1F, minimum = 0x80;
  } else if ((premier & 0xF0) == 0xE0) {
    longueur = 3, cp = premier & 0x0F, minimum = 0x800;
  } else if ((premier & 0xF8) == 0xF0) {
    longueur = 4, cp = premier & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return -1;
  }
  // The text ends inside the sequence. This test must come before the loop, which reads up to i +
  // longueur - 1 without looking at the size again.
  if (i + longueur > texte.size()) {
    ++i;
    return -1;
  }
  // Each continuation byte adds six bits. For "é", bytes C3 A9, cp starts at 3 and becomes 3 * 64
  // + 0x29 = 0xE9.
  for (std::size_t k = 1; k < longueur; ++k) {
    const unsigned char suite = octet(i + k);
    if ((suite & 0xC0) != 0x80) {
      // Only the first byte is given up, since the byte that broke the sequence may begin a valid
      // one: C3 41 gives -1, then "A" on the next call.
      ++i;
      return -1;
    }
    cp = (cp << 6) | (suite & 0x3F);
  }
  // The bit patterns alone let these values through: F4 90 80 80, for one, is well formed but
  // gives 0x110000.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += longueur;
  return cp;
}

// A range of code points with both ends included.
struct Plage {
  std::int32_t debut;
  std::int32_t fin;
};

// Control characters (Cc), format characters (Cf), line and paragraph separators (Zl,
// Zp), the spaces other than U+0020 (Zs) and the Hangul fillers, in increasing order.
constexpr Plage kInvisibles[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
    {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// Stops at the first range that begins after cp, so kInvisibles must stay sorted and without
// overlaps: a range inserted out of order could hide the ones behind it. For U+00E9 the first
// three ranges end too low and the fourth begins at U+0600, which settles the answer. U+0020 falls
// in the gap between the first two ranges and so counts as visible.
bool estInvisible(std::int32_t cp) {
  for (const Plage& p : kInvisibles) {
    if (cp < p.debut) return false;
    if (cp <= p.fin) return true;
  }
  return false;
}

// The folded form of each Latin letter of two blocks; "" keeps the character.
// U+00C0 to U+024F.
constexpr std::string_view kLatin[] = {
    "a",        "a",        "a",        "a",        "a",        "a",        "ae",       "c",
    "e",        "e",        "e",        "e",        "i",        "i",        "i",        "i",
    "d",        "n",        "o",        "o",        "o",        "o",        "o",        "",
    "o",        "u",        "u",        "u",        "u",        "y",        "th",       "ss",
    "a",        "a",        "a",        "a",        "a",        "a",        "ae",       "c",
    "e",        "e",        "e",        "e",        "i",        "i",        "i",        "i",
    "d",        "n",        "o",        "o",        "o",        "o",        "o",        "",
    "o",        "u",        "u",        "u",        "u",        "y",        "th",       "y",
    "a",        "a",        "a",        "a",        "a",        "a",        "c",        "c",
    "c",        "c",        "c",        "c",        "c",        "c",        "d",        "d",
    "d",        "d",        "e",        "e",        "e",        "e",        "e",        "e",
    "e",        "e",        "e",        "e",        "g",        "g",        "g",        "g",
    "g",        "g",        "g",        "g",        "h",        "h",        "h",        "h",
    "i",        "i",        "i",        "i",        "i",        "i",        "i",        "i",
    "i",        "i",        "ij",       "ij",       "j",        "j",        "k",        "k",
    "k",        "l",        "l",        "l",        "l",        "l",        "l",        "l",
    "l",        "l",        "l",        "n",        "n",        "n",        "n",        "n",
    "n",        "n",        "n",        "n",        "o",        "o",        "o",        "o",
    "o",        "o",        "oe",       "oe",       "r",        "r",        "r",        "r",
    "r",        "r",        "s",        "s",        "s",        "s",        "s",        "s",
    "s",        "s",        "t",        "t",        "t",        "t",        "t",        "t",
    "u",        "u",        "u",        "u",        "u",        "u",        "u",        "u",
    "u",        "u",        "u",        "u",        "w",        "w",        "y",        "y",
    "y",        "z",        "z",        "z",        "z",        "z",        "z",        "s",
    "b",        "b",        "\xc6\x83", "",         "\xc6\x85", "",         "\xc9\x94", "c",
    "c",        "d",        "d",        "\xc6\x8c", "",         "",         "e",        "\xc9\x99",
    "\xc9\x9b", "f",        "f",        "g",        "\xc9\xa3", "",         "\xc9\xa9", "i",
    "k",        "k",        "l",        "",         "\xc9\xaf", "n",        "n",        "o",
    "o",        "o",        "\xc6\xa3", "",         "p",        "p",        "\xca\x80", "\xc6\xa8",
    "",         "\xca\x83", "",         "t",        "t",        "t",        "t",        "u",
    "u",        "\xca\x8a", "v",        "y",        "y",        "z",        "z",        "\xca\x92",
    "\xc6\xb9", "",         "",         "",         "\xc6\xbd", "",         "",         "",
    "",         "",         "",         "",         "dz",       "dz",       "dz",       "lj",
    "lj",       "lj",       "nj",       "nj",       "nj",       "a",        "a",        "i",
    "i",        "o",        "o",        "u",        "u",        "u",        "u",        "u",
    "u",        "u",        "u",        "u",        "u",        "e",        "a",        "a",
    "a",        "a",        "ae",       "ae",       "g",        "g",        "g",        "g",
    "k",        "k",        "o",        "o",        "o",        "o",        "\xc7\xaf", "",
    "j",        "dz",       "dz",       "dz",       "g",        "g",        "\xc6\x95", "\xc6\xbf",
    "n",        "n",        "a",        "a",        "ae",       "ae",       "o",        "o",
    "a",        "a",        "a",        "a",        "e",        "e",        "e",        "e",
    "i",        "i",        "i",        "i",        "o",        "o",        "o",        "o",
    "r",        "r",        "r",        "r",        "u",        "u",        "u",        "u",
    "s",        "s",        "t",        "t",        "\xc8\x9d", "",         "h",        "h",
    "\xc6\x9e", "d",        "\xc8\xa3", "",         "\xc8\xa5", "",         "a",        "a",
    "e",        "e",        "o",        "o",        "o",        "o",        "o",        "o",
    "o",        "o",        "y",        "y",        "l",        "n",        "t",        "j",
    "db",       "qp",       "a",        "c",        "c",        "l",        "t",        "s",
    "z",        "\xc9\x82", "",         "b",        "u",        "\xca\x8c", "e",        "e",
    "j",        "j",        "q",        "q",        "r",        "r",        "y",        "y",
};
// U+1E00 to U+1EFF.
constexpr std::string_view kLatinEtendu[] = {
    "a",
    "a",
    "b",
    "b",
    "b",
    "b",
    "b",
    "b",
    "c",
    "c",
    "d",
    "d",
    "d",
    "d",
    "d",
    "d",
    "d",
    "d",
    "d",
    "d",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "f",
    "f",
    "g",
    "g",
    "h",
    "h",
    "h",
    "h",
    "h",
    "h",
    "h",
    "h",
    "h",
    "h",
    "i",
    "i",
    "i",
    "i",
    "k",
    "k",
    "k",
    "k",
    "k",
    "k",
    "l",
    "l",
    "l",
    "l",
    "l",
    "l",
    "l",
    "l",
    "m",
    "m",
    "m",
    "m",
    "m",
    "m",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "n",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "p",
    "p",
    "p",
    "p",
    "r",
    "r",
    "r",
    "r",
    "r",
    "r",
    "r",
    "r",
    "s",
    "s",
    "s",
    "s",
    "s",
    "s",
    "s",
    "s",
    "s",
    "s",
    "t",
    "t",
    "t",
    "t",
    "t",
    "t",
    "t",
    "t",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "v",
    "v",
    "v",
    "v",
    "w",
    "w",
    "w",
    "w",
    "w",
    "w",
    "w",
    "w",
    "w",
    "w",
    "x",
    "x",
    "x",
    "x",
    "y",
    "y",
    "z",
    "z",
    "z",
    "z",
    "z",
    "z",
    "h",
    "t",
    "w",
    "y",
    "",
    "s",
    "",
    "",
    "ss",
    "",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "e",
    "i",
    "i",
    "i",
    "i",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "o",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "u",
    "y",
    "y",
    "y",
    "y",
    "y",
    "y",
    "y",
    "y",
    "\xe1\xbb\xbb",
    "",
    "\xe1\xbb\xbd",
    "",
    "\xe1\xbb\xbf",
    "",
};

// The inverse of decoder: appends the shortest UTF-8 form of cp. It checks nothing, so cp must be
// a value that decoder accepted; -1 would take the first branch and come out as a stray byte.
// U+4E2D takes the three-byte branch and gives E4 B8 AD.
void ajouterUtf8(std::string& sortie, std::int32_t cp) {
  if (cp < 0x80) {
    sortie += static_cast<char>(cp);
  } else if (cp < 0x800) {
    sortie += static_cast<char>(0xC0 | (cp >> 6));
    sortie += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    sortie += static_cast<char>(0xE0 | (cp >> 12));
    sortie += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    sortie += static_cast<char>(0xF0 | (cp >> 18));
    sortie += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    sortie += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The folded form of one code point from a table that starts at `debut`, or "".
template <std::size_t N>
std::string_view dansTable(const std::string_view (&table)[N], std::int32_t debut,
                           std::int32_t cp) {
  // The position in the table stands for the code point, so adding or removing one entry would
  // shift the folding of every later one. U+00E9 reads entry 0xE9 - 0xC0 = 41 of kLatin, "e". The
  // bound follows the length of the table through N. An empty result means either that cp is
  // outside the table or that its entry keeps the character; the caller treats both alike.
  if (cp < debut || cp >= debut + static_cast<std::int32_t>(N)) return {};
  return table[cp - debut];
}

}  // namespace

// The test for emptiness must come first, because front() and back() are undefined on an empty
// view. Comparing single bytes is enough for U+0020, since 0x20 never occurs inside a multi-byte
// sequence. The other spaces are refused at any place by the loop, while U+0020 is accepted
// between other characters, even several times in a row.
bool estNomVisible(std::string_view nom) {
  if (nom.empty() || nom.front() == ' ' || nom.back() == ' ') return false;
  // No increment here: decoder moves i itself, by at least one byte even on invalid input, so the
  // loop ends.
  for (std::size_t i = 0; i < nom.size();) {
    const std::int32_t cp = decoder(nom, i);
    // The sign is tested apart because estInvisible(-1) answers false: -1 lies before the first
    // range, and invalid bytes would pass for visible.
    if (cp < 0 || estInvisible(cp)) return false;
  }
  return true;
}

// Decodes one code point at a time and writes its folded form from the first branch that matches.
// "Straße" becomes "strasse", the same as "STRASSE", because one letter may fold to two.
std::string plierNom(std::string_view nom) {
  std::string plie;
  // No branch writes more bytes than it read (two-letter forms such as "ss" come from characters
  // of two bytes or more), so this single reservation is enough.
  plie.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    // Kept because decoder moves i. After -1 exactly one byte was consumed, the one at debut, and
    // it is copied as it stands; the bytes after it are decoded afresh.
    const std::size_t debut = i;
    const std::int32_t cp = decoder(nom, i);
    if (cp < 0) {
      plie += nom[debut];
    } else if (cp >= 'A' && cp <= 'Z') {
      plie += static_cast<char>(cp - 'A' + 'a');
    } else if (cp >= 0x0300 && cp <= 0x036F) {
      // A combining mark: "e" followed by U+0301 is "é" written in two.
    } else if (cp >= 0xFF21 && cp <= 0xFF3A) {
      // Fullwidth capitals go straight to lowercase: U+FF23 is 2 after U+FF21 and gives "c".
      plie += static_cast<char>(cp - 0xFF21 + 'a');
    } else if (cp >= 0xFF41 && cp <= 0xFF5A) {
      plie += static_cast<char>(cp - 0xFF41 + 'a');
    } else if (cp >= 0xFF10 && cp <= 0xFF19) {
      // Fullwidth digits keep their value: U+FF15 - U+FF10 = 5 gives "5".
      plie += static_cast<char>(cp - 0xFF10 + '0');
    } else if (std::string_view f = dansTable(kLatin, 0x00C0, cp); !f.empty()) {
      // An empty form falls through to the next branches. U+00D7, the multiplication sign, has an
      // empty entry here and is outside kLatinEtendu, so the last branch writes it back unchanged
      // as C3 97.
      plie += f;
    } else if (std::string_view g = dansTable(kLatinEtendu, 0x1E00, cp); !g.empty()) {
      // Letters carrying two marks in one code point lose both: U+1EBF, "ế", gives "e".
      plie += g;
    } else {
      // Reached by lowercase ASCII, ASCII digits, punctuation and other scripts, which keep their
      // case: "Я" and "я" stay different.
      ajouterUtf8(plie, cp);
    }
  }
  // Can be empty for a name that is not: U+0301 alone passes estNomVisible but folds to nothing.
  return plie;
}

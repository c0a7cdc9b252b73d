/*
 * Checks the decoding of form bodies, cookie headers and URL paths, and the tests that a field or
 * a return address must pass. The decoders give an empty optional for malformed input, so a caller
 * must test the result before reading it. Form decoding lets "#" and line ends through; it is
 * estChampSur that refuses them. The encoders are checked as inverses of the decoders: bytes and
 * names must come back unchanged.
 */
#include "web/formulaire.h"

#include <gtest/gtest.h>

namespace {

using std::string;

TEST(Formulaire, DecodesFieldsPlusAndPercent) {
  const auto champs = decoderFormulaire("nom=a+b&texte=%3Cscript%3E%23%0A&vide=&seul&nom=second");
  ASSERT_TRUE(champs);
  EXPECT_EQ(champs->at("nom"), "a b");  // the first value of a field given twice
  EXPECT_EQ(champs->at("texte"), "<script>#\n");
  EXPECT_EQ(champs->at("vide"), "");
  EXPECT_EQ(champs->at("seul"), "");
  // Five pairs were given, but the second "nom" adds no entry, and "seul", without "=", counts as
  // a field with an empty value.
  EXPECT_EQ(champs->size(), 4u);
  // The expected string needs its explicit length: built from the literal alone it would stop at
  // the null byte and be empty.
  EXPECT_EQ(decoderFormulaire("&&a=%00b&&")->at("a"), string("\0b", 2));
}

TEST(Formulaire, RefusesBadEscapes) {
  // An escape cut short or with a digit that isn't hexadecimal refuses the whole form, whether it
  // stands in a name or in a later field: "a=b&c=%2" doesn't even give back "a".
  for (const char* mauvais : {"a=%", "a=%4", "a=%zz", "%G1=b", "a=b&c=%2"}) {
    EXPECT_FALSE(decoderFormulaire(mauvais)) << mauvais;
  }
  EXPECT_TRUE(decoderFormulaire(""));
}

TEST(Formulaire, PercentEncodingRoundTrips) {
  const string tout = [] {
    string s;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
  }();
  const string code = encoderPourcent(tout);
  EXPECT_EQ(code.find_first_of("/#?&=+<>\"' "), string::npos);
  EXPECT_EQ(decoderPourcent(code, false), tout);
}

TEST(Cookie, FindsTheNamedValue) {
  struct Cas {
    const char* entete;
    std::optional<string> attendu;
  };
  // The name must match whole, not as a prefix or suffix of another. Spaces around the value are
  // dropped, the first of two values wins, and a name without "=" is absent while "name=" is
  // present and empty.
  const Cas cas[] = {
      {"wikiweb_session=abc", "abc"},
      {"a=1; wikiweb_session=abc; b=2", "abc"},
      {"a=1;wikiweb_session= abc ;b=2", "abc"},
      {"xwikiweb_session=abc", std::nullopt},
      {"wikiweb_session_x=abc", std::nullopt},
      {"wikiweb_session", std::nullopt},
      {"", std::nullopt},
      {"wikiweb_session=first; wikiweb_session=second", "first"},
      {"wikiweb_session=", ""},
  };
  for (const auto& c : cas)
    EXPECT_EQ(valeurCookie(c.entete, "wikiweb_session"), c.attendu) << c.entete;
}

TEST(Chemin, DecodesOneNamePerSegment) {
  using Noms = std::vector<string>;
  EXPECT_EQ(decoderChemin("root/cours/notes"), (Noms{"root", "cours", "notes"}));
  // One trailing slash adds no empty name, though an empty segment elsewhere refuses the path.
  EXPECT_EQ(decoderChemin("root/cours/"), (Noms{"root", "cours"}));
  EXPECT_EQ(decoderChemin("root/caf%C3%A9%20cr%C3%A8me"), (Noms{"root", "café crème"}));
  EXPECT_EQ(decoderChemin("root/a+b"), (Noms{"root", "a+b"}));  // "+" is no space in a path
  // Only "." and ".." are refused as names; three dots are an ordinary one.
  EXPECT_EQ(decoderChemin("root/..."), (Noms{"root", "..."}));
}

// An address that would leave the tree, name two levels at once or smuggle a protocol
// separator names nothing.
TEST(Chemin, RefusesWhatCouldLeaveTheTree) {
  // Names are judged after decoding, so "%2E%2E" counts as "..", and an encoded slash is refused
  // rather than read as a separator: "a%2Fb" would otherwise be one name that looks like two
  // levels.
  for (const char* mauvais : {"",
                              "/",
                              "root/../x",
                              "..",
                              "root/.",
                              "root/%2E%2E",
                              "root/%2e%2E/x",
                              "root//x",
                              "/root",
                              "root/a%2Fb",
                              "root/a%2fb",
                              "root/%2F",
                              "root/a%5c%2F",
                              "root/a%23b",
                              "root/a%00b",
                              "root/a%0Ab",
                              "root/a%0db",
                              "root/a#b",
                              "root/%",
                              "root/%2",
                              "root/%zz"}) {
    EXPECT_FALSE(decoderChemin(mauvais)) << mauvais;
  }
}

TEST(Chemin, AddressOfANodeDecodesBack) {
  const std::vector<string> noms = {"root", "a b", "é?&=%", "x.y"};
  const string adresse = adresseNoeud("/wiki/", noms);
  EXPECT_EQ(adresse, "/wiki/root/a%20b/%C3%A9%3F%26%3D%25/x.y");
  // Six characters are "/wiki/": the decoder expects the path without its route.
  EXPECT_EQ(decoderChemin(std::string_view(adresse).substr(6)), noms);
}

TEST(Retour, OnlyPathsOfThisSite) {
  for (const char* bon : {"/", "/wiki/root", "/groupes?x=1"})
    EXPECT_TRUE(estAdresseLocale(bon)) << bon;
  // A leading slash isn't enough: "//" starts another host's address, and a line end would start a
  // new header in the answer.
  for (const char* mauvais : {"", "//evil.example/", "/\\evil.example", "http://evil.example/",
                              "javascript:alert(1)", "wiki", "/a\r\nSet-Cookie: x=1"}) {
    EXPECT_FALSE(estAdresseLocale(mauvais)) << mauvais;
  }
  // A browser drops tabs and line ends from an address and reads "\" as "/": each of these
  // would lead to another site. Only visible ASCII characters go into a Location.
  for (const string& mauvais :
       {string("/\t/evil.example/"), string("/\n/evil.example"), string("/\r/evil.example"),
        string("/ /evil.example"), string("/\x0b/evil"), string("/\0/evil", 7),
        string("/\x7f/evil"), string("/\xc2\xa0/evil"), string("/wiki/root\t")}) {
    EXPECT_FALSE(estAdresseLocale(mauvais)) << mauvais;
  }
  EXPECT_TRUE(estAdresseLocale("/wiki/root/%C3%A9t%C3%A9?page=2"));
}

TEST(Champ, SeparatorsAndLineEndsCannotTravel) {
  // Accented letters pass here, unlike in a return address, where they must be percent-encoded.
  EXPECT_TRUE(estChampSur("alice é"));
  for (const string& mauvais : {string("a#b"), string("a\nb"), string("a\rb"), string("a\0b", 3)}) {
    EXPECT_FALSE(estChampSur(mauvais));
  }
}

}  // namespace

// The upload form's parser: the boundary from the Content-Type, the parts with their
// names, file names and bytes of any value, and the bodies it refuses.
#include "web/multipart.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::string;

// The second part's bytes get an explicit length of 12 because they hold a zero byte, which would
// end a plain literal early. They finish with CRLF and "--X", the start of the real delimiter, so
// a parser cutting on a partial match would lose them.
const string kCorps =
    string("preambule\r\n--XyZ\r\n") + "Content-Disposition: form-data; name=\"jeton\"\r\n\r\n" +
    "abc\r\n--XyZ\r\n" +
    "content-disposition: form-data; name=\"fichier\"; filename=\"un \\\"b\\\".png\"\r\n" +
    "Content-Type: image/png\r\n\r\n" + string("\x89PNG\r\n\x00\r\n--X", 12) +
    "\r\n--XyZ--\r\nepilogue";

TEST(Multipart, FindsTheBoundaryQuotedOrNot) {
  EXPECT_EQ(multipart::frontiere("multipart/form-data; boundary=XyZ"), "XyZ");
  EXPECT_EQ(multipart::frontiere("Multipart/Form-Data;boundary=\"a b\""), "a b");
  EXPECT_EQ(multipart::frontiere("multipart/form-data; charset=x; boundary=z; y=1"), "z");
  // In turn: another media type, no boundary parameter, an empty value, a quote never closed, a
  // multipart type other than form-data.
  for (const char* refuse : {"application/x-www-form-urlencoded", "multipart/form-data",
                             "multipart/form-data; boundary=", "multipart/form-data; boundary=\"x",
                             "multipart/mixed; boundary=x"}) {
    EXPECT_FALSE(multipart::frontiere(refuse)) << refuse;
  }
  // RFC 2046 allows a boundary 70 characters at most, so 71 is one too many.
  EXPECT_FALSE(multipart::frontiere("multipart/form-data; boundary=" + string(71, 'a')));
}

TEST(Multipart, CutsThePartsAndKeepsTheirBytes) {
  const auto parties = multipart::decoder(kCorps, "XyZ");
  ASSERT_TRUE(parties);
  ASSERT_EQ(parties->size(), 2u);
  EXPECT_EQ((*parties)[0].nom, "jeton");
  EXPECT_FALSE((*parties)[0].fichier);
  EXPECT_EQ((*parties)[0].contenu, "abc");
  EXPECT_EQ((*parties)[1].nom, "fichier");
  EXPECT_EQ((*parties)[1].fichier, "un \"b\".png");
  EXPECT_EQ((*parties)[1].contenu, string("\x89PNG\r\n\x00\r\n--X", 12));
  // The result points into the vector itself, so it must not outlive it.
  EXPECT_EQ(multipart::trouver(*parties, "fichier"), &(*parties)[1]);
  EXPECT_EQ(multipart::trouver(*parties, "absent"), nullptr);
  const auto vide = multipart::decoder(
      "--b\r\nContent-Disposition: form-data; name=\"f\"; "
      "filename=\"\"\r\n\r\n\r\n--b--",
      "b");
  ASSERT_TRUE(vide);
  EXPECT_EQ(vide->at(0).contenu, "");
}

TEST(Multipart, RefusesWhatIsNotAWholeBody) {
  const string entete = "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n";
  // In turn: an empty body, no closing delimiter, a last delimiter without its final "--", headers
  // with no blank line after them, no Content-Disposition, one that is not form-data, one without
  // a name, and a header 2000 characters long.
  const string cas[] = {
      "",
      entete + "sans fin",
      entete + "x\r\n--b",
      "--b\r\nContent-Disposition: form-data; name=\"f\"\r\nx",
      "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--",
      "--b\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nx\r\n--b--",
      "--b\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b--",
      "--b\r\nX: " + string(2000, 'a') + "\r\n\r\nx\r\n--b--",
  };
  for (const string& corps : cas) EXPECT_FALSE(multipart::decoder(corps, "b")) << corps;
  string beaucoup;
  // Each part is well formed and the body gets its closing delimiter, so only the count of 17 is
  // left to refuse.
  for (int i = 0; i < 17; ++i) beaucoup += entete + "x\r\n";
  EXPECT_FALSE(multipart::decoder(beaucoup + "--b--", "b"));
}

}  // namespace

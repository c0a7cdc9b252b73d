/*
 * Checks that Html keeps markup and outside text apart. Literals suffixed _html go out as written,
 * while ordinary strings are escaped as they are appended, in text and attributes alike. The
 * Markdown renderer follows the same rule: raw tags typed in an article come out as text, and
 * links with a refused scheme lose their address.
 */
#include "web/html.h"

#include <gtest/gtest.h>

namespace {

TEST(Html, OutsideTextIsEscapedWhereverItGoes) {
  // The quote in the middle would close the title attribute and add an onerror one if it weren't
  // turned into "&quot;".
  const std::string hostile = "<script>alert('x')</script>\" onerror=\"a&b";
  Html h;
  h << "<p title=\""_html << hostile << "\">"_html << hostile << "</p>"_html;
  EXPECT_EQ(
      h.str(),
      "<p title=\"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot; onerror=&quot;a&amp;b\">"
      "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot; onerror=&quot;a&amp;b</p>");
  EXPECT_EQ(Html::texte("<&>").str(), "&lt;&amp;&gt;");
  Html c;
  c << "<b>";  // a plain C string is outside text too
  EXPECT_EQ(c.str(), "&lt;b&gt;");
}

TEST(Html, MarkdownShowsRawHtmlAsTextAndBlanksUnsafeLinks) {
  const std::string rendu =
      Html::markdown(
          "# Titre\n\n*ok* <script>alert(1)</script> <img src=x onerror=alert(1)>\n\n"
          "[a](javascript:alert(1)) [b](vbscript:x) [c](https://exemple.org/) "
          "[d](data:text/html,x)\n\n"
          "<div onclick=\"x()\">bloc</div>\n",
          {"root"}, Resolveur())
          .html.str();
  EXPECT_NE(rendu.find("<h1 id=\"titre-titre\">Titre</h1>"), std::string::npos);
  EXPECT_NE(rendu.find("<em>ok</em>"), std::string::npos);
  // These searches look for a real "<": the escaped form "&lt;script" doesn't match, so the typed
  // text may stay in the page.
  EXPECT_EQ(rendu.find("<script"), std::string::npos);
  EXPECT_EQ(rendu.find("<img"), std::string::npos);
  EXPECT_EQ(rendu.find("<div"), std::string::npos);
  // What the writer typed stays, as text.
  EXPECT_NE(rendu.find("<p>&lt;div onclick=&quot;x()&quot;&gt;bloc&lt;/div&gt;</p>"),
            std::string::npos);
  // A refused address is blanked, not escaped, so its scheme is nowhere in the output; the https
  // link below keeps its own.
  EXPECT_EQ(rendu.find("javascript:"), std::string::npos);
  EXPECT_EQ(rendu.find("vbscript:"), std::string::npos);
  EXPECT_EQ(rendu.find("data:text/html"), std::string::npos);
  EXPECT_NE(rendu.find("<a href=\"https://exemple.org/\">c</a>"), std::string::npos);
}

}  // namespace

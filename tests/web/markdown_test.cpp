// The article renderer: the GitHub dialect, addresses that cannot run a script, the
// anchors and the contents, and the links between pages.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "web/html.h"

namespace {

using std::string;
using std::vector;

const vector<string> kCategorie = {"root", "cours"};

// The rendering of `source` in root/cours, where every page exists but those in `absentes`.
RenduArticle rendre(const string& source, const std::set<string>& absentes = {}) {
  return Html::markdown(source, kCategorie, [&](const vector<string>& noms) {
    string chemin;
    for (const string& nom : noms) chemin += (chemin.empty() ? "" : "/") + nom;
    return absentes.count(chemin) == 0;
  });
}

string html(const string& source) { return rendre(source).html.str(); }

TEST(Markdown, RendersTheGithubDialect) {
  const string rendu = html(
      "| Matière | Coefficient |\n|:--|--:|\n| Maths | 4 |\n\n~~barré~~\n\n"
      "- [ ] à faire\n- [x] fait\n\n"
      "www.exemple.org, https://exemple.org/a?b=1&c=2 et alice@exemple.org\n");
  EXPECT_NE(rendu.find("<table>\n<thead>\n<tr>\n<th align=\"left\">Matière</th>\n"
                       "<th align=\"right\">Coefficient</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
                       "<td align=\"left\">Maths</td>\n<td align=\"right\">4</td>\n</tr>\n"
                       "</tbody>\n</table>"),
            string::npos)
      << rendu;
  EXPECT_NE(rendu.find("<del>barré</del>"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<li class=\"tache\"><input type=\"checkbox\" disabled> à faire</li>\n"
                       "<li class=\"tache\"><input type=\"checkbox\" disabled checked> fait</li>"),
            string::npos)
      << rendu;
  EXPECT_NE(rendu.find("<a href=\"http://www.exemple.org\">www.exemple.org</a>"), string::npos)
      << rendu;
  EXPECT_NE(rendu.find("<a href=\"https://exemple.org/a?b=1&amp;c=2\">"
                       "https://exemple.org/a?b=1&amp;c=2</a>"),
            string::npos)
      << rendu;
  EXPECT_NE(rendu.find("<a href=\"mailto:alice@exemple.org\">alice@exemple.org</a>"), string::npos)
      << rendu;
}

TEST(Markdown, KeepsOnlyHttpMailtoAndRelativeAddresses) {
  struct Cas {
    string source;
    string attendu;  // the tag as written, its address blanked when unsafe
  };
  const vector<Cas> cas = {
      {"[a](javascript:alert(1))", "<a href=\"\">"},
      {"[a](JavaScript:alert(1))", "<a href=\"\">"},
      {"[a](vbscript:msgbox(1))", "<a href=\"\">"},
      {"[a](data:text/html,x)", "<a href=\"\">"},
      {"[a](file:///etc/passwd)", "<a href=\"\">"},
      {"[a](<java\tscript:alert(1)>)", "<a href=\"\">"},
      {"[a](java&#9;script:alert(1))", "<a href=\"\">"},
      {"[a](java&#x0A;script:alert(1))", "<a href=\"\">"},
      {"[a](&#106;avascript:alert(1))", "<a href=\"\">"},
      {"[a](&#x6A;avascript&#x3A;alert(1))", "<a href=\"\">"},
      {"[a](javascript&colon;alert(1))", "<a href=\"\">"},
      {"[a](jav&Tab;ascript:alert(1))", "<a href=\"\">"},
      {"[a](ja\\vascript:alert(1))", "<a href=\"\">"},
      {"<javascript:alert(1)>", "<a href=\"\">"},
      {"![i](javascript:alert(1))", "<img src=\"\" alt=\"i\">"},
      {"![i](data:image/svg+xml,x)", "<img src=\"\" alt=\"i\">"},
      {"![i](mailto:a@b.fr)", "<img src=\"\" alt=\"i\">"},
      {"[a](https://exemple.org/)", "<a href=\"https://exemple.org/\">"},
      {"[a](HTTP://exemple.org/)", "<a href=\"HTTP://exemple.org/\">"},
      {"[a](mailto:alice@exemple.org)", "<a href=\"mailto:alice@exemple.org\">"},
      {"[a](/wiki/root/x)", "<a href=\"/wiki/root/x\">"},
      {"[a](page#partie)", "<a href=\"page#partie\">"},
      {"[a](#titre-x)", "<a href=\"#titre-x\">"},
      {"[a](?q=1)", "<a href=\"?q=1\">"},
      {"[a](../autre \"un \\\"titre\\\"\")",
       "<a href=\"../autre\" title=\"un &quot;titre&quot;\">"},
      {"![<i>](images/x.png)", "<img src=\"/fichier/root/images/x.png\" alt=\"&lt;i&gt;\">"},
  };
  for (const Cas& c : cas) {
    const string rendu = html(c.source);
    EXPECT_NE(rendu.find(c.attendu), string::npos) << c.source << "\n" << rendu;
  }
}

// A plain relative address whose last name has an extension names an attached file: of
// the article's category alone, of the category at a path from the root with one; the
// address served is the file route's, every name percent-encoded.
TEST(Markdown, NamesAttachedFilesByTheirCategory) {
  struct Cas {
    string source;
    string attendu;
  };
  const vector<Cas> cas = {
      {"![t](photo.png)", "<img src=\"/fichier/root/cours/photo.png\" alt=\"t\">"},
      {"[t](plan.pdf)", "<a href=\"/fichier/root/cours/plan.pdf\">"},
      {"![t](td/schema.gif)", "<img src=\"/fichier/root/td/schema.gif\""},
      {"![t](root/td/schema.gif)", "<img src=\"/fichier/root/td/schema.gif\""},
      {"![t](<une photo&quot;.png>)", "<img src=\"\""},
      {"![t](%C3%A9t%C3%A9.jpg)", "<img src=\"/fichier/root/cours/%C3%A9t%C3%A9.jpg\""},
      {"![t](a%2fb.png)", "<img src=\"a%2fb.png\""},
      {"![t](../x.png)", "<img src=\"../x.png\""},
      {"![t](td/../x.png)", "<img src=\"td/../x.png\""},
      {"![t](td//x.png)", "<img src=\"td//x.png\""},
      {"![t](.png)", "<img src=\".png\""},
      {"![t](photo.)", "<img src=\"photo.\""},
      {"![t](photo.png?x=1)", "<img src=\"photo.png?x=1\""},
      {"![t](/fichier/root/x.png)", "<img src=\"/fichier/root/x.png\""},
      {"[t](page)", "<a href=\"page\">"},
      {"[t](https://exemple.org/a.pdf)", "<a href=\"https://exemple.org/a.pdf\">"},
  };
  for (const Cas& c : cas) {
    const string rendu = html(c.source);
    EXPECT_NE(rendu.find(c.attendu), string::npos) << c.source << "\n" << rendu;
  }
}

TEST(Markdown, EscapesTextAndAttributesWhereverTheyGo) {
  const string rendu = html(
      "&#60;script&#62; &eacute; &#0; a<b>c</b>\n\n"
      "```x\"onmouseover=\"y\n<script>\n```\n\n"
      "[t](/a \"<b>\") `<code>`\n");
  EXPECT_NE(rendu.find("<p>&lt;script&gt; &eacute; \xEF\xBF\xBD a&lt;b&gt;c&lt;/b&gt;</p>"),
            string::npos)
      << rendu;
  EXPECT_NE(rendu.find("<pre><code class=\"language-x&quot;onmouseover=&quot;y\">&lt;script&gt;\n"),
            string::npos)
      << rendu;
  EXPECT_NE(rendu.find("<a href=\"/a\" title=\"&lt;b&gt;\">t</a> <code>&lt;code&gt;</code>"),
            string::npos)
      << rendu;
}

TEST(Markdown, GivesEveryHeadingAnIdUniqueInThePage) {
  const string rendu = html(
      "# Élève d'été\n## Résumé\n## Résumé\n### Résumé 2\n#### Œuvres, *œuvres* !\n"
      "##### ##\n###### Messages\n");
  EXPECT_NE(rendu.find("<h1 id=\"titre-eleve-d-ete\">Élève d&#39;été</h1>"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<h2 id=\"titre-resume\">"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<h2 id=\"titre-resume-2\">"), string::npos) << rendu;
  // Its own slug taken by the second "Résumé", the third heading takes the next one.
  EXPECT_NE(rendu.find("<h3 id=\"titre-resume-2-2\">"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<h4 id=\"titre-oeuvres-oeuvres\">"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<h5 id=\"titre\">"), string::npos) << rendu;
  // Prefixed, so that a heading never takes the id of the page's own elements.
  EXPECT_NE(rendu.find("<h6 id=\"titre-messages\">"), string::npos) << rendu;
}

TEST(Markdown, ListsTheHeadingsFromFourOn) {
  EXPECT_EQ(html("# Un\n## Deux\n## Trois\n").find("sommaire"), string::npos);
  // Opened by its title: the contents come after the lead and leave the title out.
  const string rendu = html("# Titre\n\nIntro.\n\n## Un\n### Un bis\n## Deux\n");
  EXPECT_NE(rendu.find("<h1 id=\"titre-titre\">Titre</h1>\n<p>Intro.</p>\n"
                       "<nav id=\"sommaire\" aria-label=\"Sommaire\"><details open>"
                       "<summary>Sommaire</summary><ol><li><a href=\"#titre-un\">Un</a>"
                       "<ol><li><a href=\"#titre-un-bis\">Un bis</a></li></ol></li>"
                       "<li><a href=\"#titre-deux\">Deux</a></li></ol></details></nav>\n"
                       "<h2 id=\"titre-un\">Un</h2>"),
            string::npos)
      << rendu;
  // Otherwise before the first heading, every heading listed, as text alone.
  const string sans = html("Avant.\n\n## *A* [[x]]\n## B\n# C\n### D\n");
  EXPECT_NE(sans.find("<p>Avant.</p>\n<nav id=\"sommaire\" aria-label=\"Sommaire\"><details "
                      "open><summary>Sommaire</summary><ol><li><a href=\"#titre-a-x\">A x</a>"
                      "</li><li><a href=\"#titre-b\">B</a></li><li><a href=\"#titre-c\">C</a>"
                      "<ol><li><a href=\"#titre-d\">D</a></li></ol></li></ol></details></nav>\n"
                      "<h2 id=\"titre-a-x\">"),
            string::npos)
      << sans;
}

TEST(Markdown, LinksPagesByPathOrByNameInTheCategory) {
  const string source =
      "[[a/b]] [[root/a/b]] [[b|le *texte*]] [[Élève d'été]] [[/x/y]] [[absent|<à créer>]]\n\n"
      "`[[code]]`\n\n```\n[[bloc]]\n```\n\n[[../x]] [[a//b]] [[a#b]]\n\n"
      "## [[b]] ici\n";
  const RenduArticle r = rendre(source, {"root/cours/absent"});
  const string rendu = r.html.str();
  EXPECT_NE(rendu.find("<a href=\"/wiki/root/a/b\">a/b</a> "
                       "<a href=\"/wiki/root/a/b\">root/a/b</a> "
                       "<a href=\"/wiki/root/cours/b\">le <em>texte</em></a> "
                       "<a href=\"/wiki/root/cours/%C3%89l%C3%A8ve%20d%27%C3%A9t%C3%A9\">"
                       "Élève d&#39;été</a> "
                       "<a href=\"/wiki/root/x/y\">/x/y</a> "
                       "<a class=\"lien-absent\" title=\"Page à créer\" "
                       "href=\"/nouvel-article/root/cours?nom=absent\">&lt;à créer&gt;</a>"),
            string::npos)
      << rendu;
  // Code keeps its brackets; a target that names no page stays text.
  EXPECT_NE(rendu.find("<code>[[code]]</code>"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<pre><code>[[bloc]]\n</code></pre>"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<p>../x a//b a#b</p>"), string::npos) << rendu;
  EXPECT_NE(rendu.find("<h2 id=\"titre-b-ici\"><a href=\"/wiki/root/cours/b\">b</a> ici</h2>"),
            string::npos)
      << rendu;
  EXPECT_EQ(r.liens, (vector<string>{"root/a/b", "root/cours/b", "root/cours/Élève d'été",
                                     "root/x/y", "root/cours/absent"}));
  // What a page asks about before it marks the missing ones: the same pages, as names.
  EXPECT_EQ(Html::pagesLiees(source, kCategorie),
            (vector<vector<string>>{{"root", "a", "b"},
                                    {"root", "cours", "b"},
                                    {"root", "cours", "Élève d'été"},
                                    {"root", "x", "y"},
                                    {"root", "cours", "absent"}}));
}

TEST(Markdown, AsksWhichPagesExistAtEachReading) {
  // The rendering is kept, but a page made since is no longer marked missing.
  const string texte = "Voir [[notes]].\n";
  EXPECT_NE(rendre(texte, {"root/cours/notes"}).html.str().find("lien-absent"), string::npos);
  EXPECT_EQ(rendre(texte).html.str().find("lien-absent"), string::npos);
  // The same text in another category leads elsewhere.
  EXPECT_NE(Html::markdown(texte, {"root", "td"}, Resolveur())
                .html.str()
                .find("<a href=\"/wiki/root/td/notes\">notes</a>"),
            string::npos);
}

std::size_t occurrences(const string& texte, const string& motif) {
  std::size_t n = 0;
  for (std::size_t i = texte.find(motif); i != string::npos; i = texte.find(motif, i + 1)) ++n;
  return n;
}

// md4c is quadratic on a paragraph or table of many lines with many bracket pairs; the
// renderer cuts such runs of lines, and keeps every line, link and quote all the same.
TEST(Markdown, LongRunsOfLinkedLinesKeepEveryLink) {
  string paragraphe;
  string citation;
  string tableau = "| Page | Lien |\n|:--|---|\n";
  for (int i = 0; i < 5000; ++i) {
    paragraphe += "[[p" + std::to_string(i) + "]]\n";
    citation += "> [a](/x)\n";
    tableau += "| " + std::to_string(i) + " | [a](/x) |\n";
  }
  const RenduArticle r = rendre(paragraphe);
  EXPECT_EQ(r.liens.size(), 5000u);
  EXPECT_EQ(Html::pagesLiees(paragraphe, kCategorie).size(), 5000u);
  EXPECT_EQ(occurrences(r.html.str(), "<a href=\"/wiki/root/cours/p"), 5000u);
  EXPECT_EQ(r.html.str().find("[["), string::npos);

  const string cite = html(citation);
  EXPECT_EQ(occurrences(cite, "<a href=\"/x\">a</a>"), 5000u);
  EXPECT_EQ(occurrences(cite, "<blockquote>"), 1u);

  const string lignes = html(tableau);
  EXPECT_EQ(occurrences(lignes, "<td align=\"left\">"), 5000u);
  EXPECT_EQ(occurrences(lignes, "<a href=\"/x\">a</a>"), 5000u);
  // Cut into tables of the same header.
  EXPECT_EQ(occurrences(lignes, "<table>"), occurrences(lignes, "<th align=\"left\">Page</th>"));
  EXPECT_EQ(lignes.find("|"), string::npos);
}

}  // namespace

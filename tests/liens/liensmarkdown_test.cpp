// The page links of a text: what a target names, what is not a link, and the same
// targets as wikiweb's renderer finds (the two must never disagree).
#include "liens/liensmarkdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "web/html.h"

namespace liens {
void PrintTo(const Lien& lien, std::ostream* os) {
  *os << lien.chemin << (lien.relatif ? " (relatif)" : "");
}
}  // namespace liens

namespace {

using liens::Lien;
using std::string;
using std::vector;

const vector<string> kCategorie = {"root", "cours"};

struct Cas {
  string texte;
  vector<Lien> liens;
};

const vector<Cas>& cas() {
  static const vector<Cas> c = {
      {"Voir [[notes]] et [[notes|les notes]].", {{"root/cours/notes", true}}},
      {"[[maths/algebre]], [[root/maths/algebre|même]], [[/maths/algebre]]",
       {{"root/maths/algebre", false}}},
      // One page written both ways: two links, which part when the article moves.
      {"[[cours/a]] [[a]] [[a]]", {{"root/cours/a", false}, {"root/cours/a", true}}},
      {"[[Été 2026]] puis [[&#201;t&#233; 2026]]", {{"root/cours/Été 2026", true}}},
      // Code spans and code blocks are text; so is a fenced block in a quote.
      {"`[[pas]]` [[oui]]\n\n```\n[[pas]]\n```\n\n    [[pas]]\n\n> ~~~\n> [[pas]]\n> ~~~\n",
       {{"root/cours/oui", true}}},
      // Targets that name no page.
      {"[[]] [[a//b]] [[..]] [[a/../b]] [[a#b]]", {}},
      {"Sans lien [ni] [[crochet", {}},
      {"# [[titre]]\n\n| a | [[cellule]] |\n|---|---|\n| [[x/y]] | b |\n",
       {{"root/cours/titre", true}, {"root/cours/cellule", true}, {"root/x/y", false}}},
  };
  return c;
}

TEST(LiensMarkdown, TargetsOfATextInItsCategory) {
  for (const Cas& c : cas()) EXPECT_EQ(liens::extraire(c.texte, kCategorie), c.liens) << c.texte;
}

TEST(LiensMarkdown, WithoutACategoryTheTargetsAreAsWritten) {
  EXPECT_EQ(liens::extraire("[[a/b]] [[c]]", {}), (vector<Lien>{{"a/b", false}, {"c", false}}));
}

TEST(LiensMarkdown, TheWebRendererLinksTheSamePages) {
  vector<string> textes;
  for (const Cas& c : cas()) textes.push_back(c.texte);
  // A long paragraph of links, which both cut into runs of lines the same way.
  string long_;
  for (int i = 0; i < 3000; ++i) long_ += "[[p" + std::to_string(i % 700) + "]] [x]\n";
  textes.push_back(long_);
  for (const string& texte : textes) {
    vector<string> attendus;
    for (const Lien& l : liens::extraire(texte, kCategorie)) {
      if (std::find(attendus.begin(), attendus.end(), l.chemin) == attendus.end()) {
        attendus.push_back(l.chemin);
      }
    }
    EXPECT_EQ(Html::markdown(texte, kCategorie, Resolveur()).liens, attendus)
        << texte.substr(0, 80);
  }
}

}  // namespace

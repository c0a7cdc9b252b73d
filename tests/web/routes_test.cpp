/*
 * Runs a small route table against methods and paths, and checks the outcome, the matching row's
 * index, the decoded names, the leftover text and the methods to announce. The table order
 * matters, since expected ranks are positions in it counted from 0. No server or connection is
 * involved.
 */
#include "web/routes.h"

#include <gtest/gtest.h>

namespace {

using Issue = Aiguillage::Issue;
using F = Motif::Forme;
constexpr auto kGet = http::verb::get;
constexpr auto kPost = http::verb::post;

// The 2 on the edition rows is the fewest names they accept: "/edition/root" gives one and is
// invalid, "/edition/root/a%20b" gives "root" and "a b". Inserting or moving a row shifts the
// ranks expected below.
const std::vector<Motif> kMotifs = {
    {kGet, "/"},
    {kPost, "/deconnexion"},
    {kPost, "/action/", F::kReste},
    {kGet, "/edition/", F::kNoeud, 2, http::status::bad_request},
    {kPost, "/edition/", F::kNoeud, 2, http::status::bad_request},
    {kGet, "/wiki/", F::kNoeud},
};

TEST(Routes, AnAddressGoesToItsRowWithWhatItsPatternCuts) {
  struct Cas {
    http::verb methode;
    const char* chemin;
    Issue issue;
    std::size_t rang;
    std::vector<std::string> noms;
    const char* reste;
    const char* permises;
  };
  for (const Cas& cas : {
           Cas{kGet, "/", Issue::kTrouvee, 0, {}, "", ""},
           Cas{kPost, "/action/mkCat", Issue::kTrouvee, 2, {}, "mkCat", ""},
           Cas{kPost, "/action/", Issue::kTrouvee, 2, {}, "", ""},
           Cas{kGet, "/edition/root/a%20b", Issue::kTrouvee, 3, {"root", "a b"}, "", ""},
           Cas{kPost, "/edition/root/a", Issue::kTrouvee, 4, {"root", "a"}, "", ""},
           Cas{kGet, "/wiki/root", Issue::kTrouvee, 5, {"root"}, "", ""},
           // Too few names, or a path that names nothing: that row's answer.
           Cas{kGet, "/edition/root", Issue::kInvalide, 3, {}, "", ""},
           Cas{kGet, "/wiki/root/..", Issue::kInvalide, 5, {}, "", ""},
           // Served, with other methods only.
           Cas{kGet, "/deconnexion", Issue::kMethode, 0, {}, "", "POST"},
           Cas{kPost, "/wiki/root", Issue::kMethode, 0, {}, "", "GET, HEAD"},
           Cas{kGet, "/action/x", Issue::kMethode, 0, {}, "", "POST"},
           // An exact address is not a prefix.
           Cas{kGet, "/deconnexion/x", Issue::kAbsente, 0, {}, "", ""},
           Cas{kPost, "/", Issue::kMethode, 0, {}, "", "GET, HEAD"},
           Cas{kGet, "/wik", Issue::kAbsente, 0, {}, "", ""},
       }) {
    const Aiguillage a = aiguiller(kMotifs, cas.methode, cas.chemin);
    EXPECT_EQ(a.issue, cas.issue) << cas.chemin;
    // The rank means something only when a row was chosen; the 0 in the other cases is filler and
    // is not compared.
    if (cas.issue == Issue::kTrouvee || cas.issue == Issue::kInvalide) {
      EXPECT_EQ(a.rang, cas.rang) << cas.chemin;
    }
    // Compared for every outcome, so an invalid path must leave no names behind, not even the
    // "root" it began with.
    EXPECT_EQ(a.noms, cas.noms) << cas.chemin;
    EXPECT_EQ(a.reste, cas.reste) << cas.chemin;
    EXPECT_EQ(a.permises, cas.permises) << cas.chemin;
  }
}

TEST(Routes, BothMethodsAreNamedWhenRowsOfEachServeTheAddress) {
  const std::vector<Motif> motifs = {{kGet, "/x"}, {kPost, "/x"}};
  // PUT matches neither row, so the methods of both are gathered; HEAD comes along with GET
  // without a row of its own.
  EXPECT_EQ(aiguiller(motifs, http::verb::put, "/x").permises, "GET, HEAD, POST");
}

}  // namespace

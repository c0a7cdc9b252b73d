// The article renderer on the texts that cost a Markdown parser most, 100 KiB each
// (reference: 50 ms), and on an article of 1 MiB with 1,000 links between pages
// (reference: 20 ms), alone and as the article page does it (the pages it links to read
// first, then the rendering: two parses, since texts over 64 KiB are not kept per thread).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/textefrancais.h"
#include "web/html.h"

namespace {

constexpr std::size_t kPathologique = std::size_t{100} * 1024;
constexpr std::size_t kArticle = std::size_t{1024} * 1024;
constexpr int kLiens = 1000;

// `motif` repeated up to `kPathologique` bytes, after `debut`.
std::string repete(std::string_view motif, std::string debut = {}) {
  while (debut.size() + motif.size() <= kPathologique) debut += motif;
  return debut;
}

// Runs of 1, 2, 3... backticks, then the same runs again: every run looks for its closer.
std::string backticks() {
  std::string texte;
  for (std::size_t n = 1; texte.size() < kPathologique / 2; ++n) texte += std::string(n, '`') + ' ';
  return texte + texte;
}

std::string tableau() {
  std::string texte;
  for (int i = 0; i < 64; ++i) texte += "| a ";
  texte += "|\n";
  for (int i = 0; i < 64; ++i) texte += "|---";
  texte += "|\n";
  return repete("||||||||||||||||||||||||||||||||\n", texte);
}

const std::vector<std::pair<const char*, std::string>>& pathologiques() {
  static const std::vector<std::pair<const char*, std::string>> textes = {
      {"citations imbriquees", repete(">") + "\n"},
      {"citations en escalier", repete("> a\n>")},
      {"listes imbriquees", repete("- ") + "x\n"},
      {"listes numerotees imbriquees", repete("1. ") + "x\n"},
      {"barres", repete("|")},
      {"tableau de barres", tableau()},
      {"etoiles", repete("*")},
      {"etoiles et mots", repete("*a **a ")},
      {"soulignes", repete("_a __a ")},
      {"emphases ouvertes", repete("a***b ")},
      {"crochets", repete("[")},
      {"crochets et liens", repete("[a](")},
      {"crochets fermes", repete("[a]")},
      {"images ouvertes", repete("![")},
      {"backticks", backticks()},
      {"doubles crochets", repete("[[")},
      {"liens de pages ouverts", repete("[[a|")},
      {"references", repete("[a]: b\n[a]\n")},
      // One bracket pair a line, in one paragraph, quote or table: md4c 0.4.8 alone is
      // quadratic there (76 ms for the first, 300 ms at 200 KiB), web/markdown.cpp cuts them.
      {"crochets par ligne", repete("[a]\n")},
      {"liens par ligne", repete("[a](b)\n")},
      {"liens de pages par ligne", repete("[[a]]\n")},
      {"citation de liens", repete("> [a]\n")},
      {"tableau de liens", repete("| [a] | [b] |\n", "| a | b |\n|---|---|\n")},
      {"entites", repete("&#x41;&eacute;&")},
  };
  return textes;
}

const std::vector<std::string> kCategorie = {"root", "cours"};

void pathologique(benchmark::State& etat, const std::string* texte) {
  for (auto _ : etat) {
    RenduArticle rendu = Html::markdown(*texte, kCategorie, Resolveur());
    benchmark::DoNotOptimize(rendu);
  }
  etat.SetLabel("reference 50 ms");
}

// 1 MiB of French text with a page link every KiB, half of them to missing pages.
void article(benchmark::State& etat) {
  std::string texte = textefrancais::texte(7, kArticle);
  std::unordered_set<std::string> existantes;
  for (int i = kLiens - 1; i >= 0; --i) {
    const std::size_t position = texte.find(' ', static_cast<std::size_t>(i) * (kArticle / kLiens));
    const std::string nom = "notes-" + std::to_string(i);
    const std::string lien = i % 2 ? "[[td/" + nom + "]]" : "[[" + nom + "|ces notes]]";
    texte.insert(position == std::string::npos ? texte.size() : position + 1, lien + ' ');
    if (i % 4 < 2) existantes.insert(i % 2 ? "root/td/" + nom : "root/cours/" + nom);
  }
  const Resolveur existe = [&](const std::vector<std::string>& noms) {
    std::string chemin;
    for (const std::string& nom : noms) chemin += (chemin.empty() ? "" : "/") + nom;
    return existantes.count(chemin) > 0;
  };
  // The article page asks which pages it links to first (it then asks the server which are
  // missing), then renders: `etat.range(0)` 1 measures both.
  const bool page = etat.range(0) == 1;
  std::size_t liens = 0;
  for (auto _ : etat) {
    if (page) benchmark::DoNotOptimize(Html::pagesLiees(texte, kCategorie));
    RenduArticle rendu = Html::markdown(texte, kCategorie, existe);
    liens = rendu.liens.size();
    benchmark::DoNotOptimize(rendu);
  }
  etat.counters["liens"] = static_cast<double>(liens);
  etat.counters["octets"] = static_cast<double>(texte.size());
  etat.SetLabel("reference 20 ms");
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [nom, texte] : pathologiques()) {
    benchmark::RegisterBenchmark((std::string("pathologique 100 KiB/") + nom).c_str(), pathologique,
                                 &texte)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("article 1 MiB, 1000 liens", article)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("article 1 MiB, 1000 liens, pages liees puis rendu", article)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

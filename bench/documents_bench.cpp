// Document tree figures: a path look-up in a category of 10 and of 100,000 children
// (Google Benchmark), then a save and a restore of 100,000 articles of 1 KiB timed beside
// `cp -a` of the same saved tree, in a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "documents/hierarchiedoc.h"

namespace {

// One registry per size, built once: root/c holds `n` articles, root/c/sous the target.
HierarchieDoc& arbre(int n) {
  static std::map<int, std::unique_ptr<HierarchieDoc>> arbres;
  auto& doc = arbres[n];
  if (!doc) {
    doc = std::make_unique<HierarchieDoc>();
    auto c = doc->ajouterCategorie("c", nullptr, nullptr);
    for (int i = 0; i < n; ++i)
      doc->ajouterArticle("article" + std::to_string(i), c.get(), "", nullptr);
    auto sous = doc->ajouterCategorie("sous", c.get(), nullptr);
    doc->ajouterArticle("cible", sous.get(), "", nullptr);
  }
  return *doc;
}

void BM_RechercheDeChemin(benchmark::State& state) {
  HierarchieDoc& doc = arbre(static_cast<int>(state.range(0)));
  const std::string chemin = "root/c/article" + std::to_string(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(doc.find(chemin));
}
BENCHMARK(BM_RechercheDeChemin)->Arg(10)->Arg(100000);

void BM_RechercheProfonde(benchmark::State& state) {
  HierarchieDoc& doc = arbre(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(doc.find("root/c/sous/cible"));
}
BENCHMARK(BM_RechercheProfonde)->Arg(10)->Arg(100000);

double secondesDepuis(std::chrono::steady_clock::time_point debut) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
}

// Save and restore of `n` articles of 1 KiB in 100 categories, beside cp -a.
void chronometrerStockage(int n) {
  char modele[] = "/tmp/bench_documents.XXXXXX";
  if (::mkdtemp(modele) == nullptr || ::chdir(modele) != 0) {
    std::perror("bench_documents: temporary directory");
    return;
  }
  const std::string texte(1024, 'x');
  double enregistrement = 0;
  {
    HierarchieDoc doc;
    for (int k = 0; k < 100; ++k) {
      auto c = doc.ajouterCategorie("c" + std::to_string(k), nullptr, nullptr);
      for (int i = 0; i < n / 100; ++i) {
        doc.ajouterArticle("a" + std::to_string(i), c.get(), texte, nullptr);
      }
    }
    const auto debut = std::chrono::steady_clock::now();
    doc.enregistrerEnDur();
    enregistrement = secondesDepuis(debut);
  }
  auto debut = std::chrono::steady_clock::now();
  int relus = 0;
  {
    HierarchieDoc relu;
    for (const auto& c : relu.getCategorieRoot()->getElements()) {
      relus += dynamic_cast<Categorie&>(*c).nbElement();
    }
  }
  const double restauration = secondesDepuis(debut);
  debut = std::chrono::steady_clock::now();
  const int r = std::system("cp -a root copie");
  const double copie = secondesDepuis(debut);
  std::printf(
      "stockage de %d articles de 1 Kio (%d relus) : enregistrement %.3f s, restauration %.3f s, "
      "cp -a %.3f s%s\n",
      n, relus, enregistrement, restauration, copie, r == 0 ? "" : " (cp a échoué)");
  std::filesystem::remove_all(modele);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The look-up trees live in memory only; run them where no "root" directory lies.
  char modele[] = "/tmp/bench_documents_arbres.XXXXXX";
  if (::mkdtemp(modele) != nullptr && ::chdir(modele) == 0) {
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(modele);
  }
  chronometrerStockage(100000);
  benchmark::Shutdown();
  return 0;
}

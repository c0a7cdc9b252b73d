// Micro-benchmarks of the pieces every request goes through: field extraction, path
// resolution, the rights check, the category and group listings, and SHA-1.
//
// A wiki server object is built (never started) in a fresh temporary directory holding
// a server identity, 100 users in the root group, a group of 20 members, a category of
// 20 elements and a path 50 categories deep. Run it inside its own network and IPC
// namespaces, as bench/lancer.sh does: the object opens an (unused) UDP socket and a
// System V segment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/sha1.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "protocol/commandes.h"
#include "server/section.h"
#include "server/wiki.h"

namespace {

constexpr int kProfondeur = 50;

struct Monde {
  Wiki* wiki = nullptr;
  Categorie* lecture = nullptr;
  Categorie* arbre = nullptr;  // 1,000 nodes, "cible" in 11 places
  Article* article = nullptr;
  Groupe* groupe = nullptr;
  Utilisateur* proprietaire = nullptr;
  Utilisateur* membre = nullptr;
  Utilisateur* autre = nullptr;
  std::string cheminProfond;
};

// Built once for the whole program; never destroyed (as in the server).
Monde& monde() {
  static Monde m = [] {
    Monde w;
    char modele[] = "/tmp/wiki-bench-XXXXXX";
    const char* dossier = ::mkdtemp(modele);
    if (dossier == nullptr || ::chdir(dossier) != 0) std::abort();
    std::filesystem::create_directory("Utilisateur");
    std::ofstream("keys") << "";
    std::ofstream("infos_serveur") << "utilisateurs#admin#0#127.0.0.1#0\nutilisateurs\nBannis\n";
    std::ofstream("parametres") << "adresse_diffusion=127.255.255.255\n";
    w.wiki = new Wiki(Wiki::kPort);
    // Built as a change: under the server lock, exclusively.
    const Section section(*w.wiki, kEnExclusif);
    HierarchieUtilisateur* hu = w.wiki->getHierarchieUtilisateur();
    HierarchieDoc* hd = w.wiki->getHierarchieDoc();
    for (int i = 0; i < 100; ++i) {
      Utilisateur* u = hu->ajouterUtilisateur("u" + std::to_string(i), hu->getGroupeRoot(), "0",
                                              "127.0.0.1", 1000 + i);
      u->setConnecte(i % 2 == 0);
    }
    w.proprietaire = hu->estUtilisateur("u0");
    w.autre = hu->estUtilisateur("u99");
    w.groupe = hu->ajouterGroupe("equipe", hu->getGroupeRoot(), w.proprietaire);
    for (int i = 1; i <= 20; ++i) w.groupe->addElement(hu->estUtilisateur("u" + std::to_string(i)));
    w.membre = hu->estUtilisateur("u1");

    auto lecture = hd->ajouterCategorie("lecture", nullptr, w.proprietaire);
    w.lecture = lecture.get();
    for (int i = 0; i < 19; ++i) {
      hd->ajouterArticle("article" + std::to_string(i), w.lecture, "texte", w.proprietaire);
    }
    w.article =
        hd->ajouterArticle("doc1k", w.lecture, std::string(1024, 'x'), w.proprietaire).get();
    auto arbre = hd->ajouterCategorie("arbre", nullptr, w.proprietaire);
    w.arbre = arbre.get();
    hd->ajouterArticle("cible", w.arbre, "texte", w.proprietaire);
    for (int i = 0; i < 10; ++i) {
      Categorie* ci = hd->ajouterCategorie("c" + std::to_string(i), w.arbre, w.proprietaire).get();
      for (int j = 0; j < 9; ++j) {
        Categorie* sj = hd->ajouterCategorie("s" + std::to_string(j), ci, w.proprietaire).get();
        for (int k = 0; k < (i == 9 && j == 8 ? 9 : 10); ++k) {
          const std::string nom = j == 0 && k == 0 ? "cible" : "a" + std::to_string(k);
          hd->ajouterArticle(nom, sj, "texte", w.proprietaire);
        }
      }
    }
    Categorie* c = hd->getCategorieRoot();
    w.cheminProfond = "root";
    for (int i = 1; i <= kProfondeur; ++i) {
      c = hd->ajouterCategorie("p" + std::to_string(i), c, w.proprietaire).get();
      w.cheminProfond += "/p" + std::to_string(i);
    }
    hd->ajouterArticle("doc", c, "texte", w.proprietaire);
    w.cheminProfond += "/doc";
    return w;
  }();
  return m;
}

void BM_ExtractionChampsFixes(benchmark::State& state) {
  const protocole::Commande& cat = *protocole::commandeServeur(24);
  for (auto _ : state)
    benchmark::DoNotOptimize(protocole::lireChamps(cat, "24#cat#root/lecture#doc1k"));
}
BENCHMARK(BM_ExtractionChampsFixes);

void BM_ExtractionChampsParDiese(benchmark::State& state) {
  const protocole::Commande& mdArtD = *protocole::commandeServeur(14);
  const char* requete = "14#mdArtD#root/ecriture#a_u00001#1#1#1#1#1#1#1#1#1";
  for (auto _ : state) benchmark::DoNotOptimize(protocole::lireChamps(mdArtD, requete));
}
BENCHMARK(BM_ExtractionChampsParDiese);

// The document registry, taken under the server lock; its look-ups need none (the
// benchmarks run alone).
HierarchieDoc& documents() {
  Wiki& wiki = *monde().wiki;
  const Section section(wiki, kEnPartage);
  return *wiki.getHierarchieDoc();
}

void BM_ResolutionChemin(benchmark::State& state) {
  HierarchieDoc& doc = documents();
  for (auto _ : state) benchmark::DoNotOptimize(doc.find("root/lecture/doc1k"));
}
BENCHMARK(BM_ResolutionChemin);

void BM_ResolutionCheminProfondeur50(benchmark::State& state) {
  HierarchieDoc& doc = documents();
  const std::string chemin = monde().cheminProfond;
  for (auto _ : state) benchmark::DoNotOptimize(doc.find(chemin));
}
BENCHMARK(BM_ResolutionCheminProfondeur50);

// The rights check for the owner, a member of the owner's group and anybody else.
void BM_ALeDroit(benchmark::State& state) {
  Monde& m = monde();
  const Utilisateur* qui[] = {m.proprietaire, m.membre, m.autre};
  const Utilisateur* u = qui[state.range(0)];
  // Held in shared mode around the loop, as a command's section holds it.
  const Section section(*m.wiki, kEnPartage);
  for (auto _ : state)
    benchmark::DoNotOptimize(m.wiki->aLeDroit(Wiki::Droit::kLecture, m.article, u));
}
BENCHMARK(BM_ALeDroit)->ArgName("proprietaire_membre_autre")->DenseRange(0, 2);

void BM_LsCategorie20(benchmark::State& state) {
  Categorie* c = monde().lecture;
  for (auto _ : state) benchmark::DoNotOptimize(c->ls());
}
BENCHMARK(BM_LsCategorie20);

// The search through a sub-tree of 1,000 nodes, and the node paths of its 11 matches.
void BM_FindR1000(benchmark::State& state) {
  Categorie* c = monde().arbre;
  for (auto _ : state) benchmark::DoNotOptimize(c->findR("cible"));
}
BENCHMARK(BM_FindR1000);

void BM_FindR1000AvecChemins(benchmark::State& state) {
  Categorie* c = monde().arbre;
  for (auto _ : state) {
    std::string reponse;
    for (const auto& n : c->findR("cible")) reponse += "[ " + n->absoluteAdresse() + " ] ";
    benchmark::DoNotOptimize(reponse);
  }
}
BENCHMARK(BM_FindR1000AvecChemins);

void BM_LsGroupe20(benchmark::State& state) {
  Groupe* g = monde().groupe;
  for (auto _ : state) benchmark::DoNotOptimize(g->ls());
}
BENCHMARK(BM_LsGroupe20);

void BM_LsGroupeRoot100(benchmark::State& state) {
  Groupe* g = nullptr;
  {
    const Section section(*monde().wiki, kEnPartage);
    g = monde().wiki->getHierarchieUtilisateur()->getGroupeRoot();
  }
  for (auto _ : state) benchmark::DoNotOptimize(g->ls());
}
BENCHMARK(BM_LsGroupeRoot100);

void BM_Sha1(benchmark::State& state) {
  const std::string texte(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    SHA1 sha;
    sha.Input(texte.data(), static_cast<unsigned>(texte.size()));
    unsigned mots[5];
    benchmark::DoNotOptimize(sha.Result(mots));
    benchmark::DoNotOptimize(mots);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(8)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();

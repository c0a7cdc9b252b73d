// Costs of the accounts that must not grow with the number of users: looking a user up
// by name, and registering one (creation in the root group plus the append to the users
// file). Each runs at 100 and at 100,000 users; the figures should stay within 1.5x.
// On a virtual machine the TLB misses that follow each file system call weigh on the
// large registry; GLIBC_TUNABLES=glibc.malloc.hugetlb=1 puts the heap on huge pages and
// leaves only the code's own cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"

namespace {

// The registry works in the current directory: give the program a fresh one.
void entrerDansUnRepertoireNeuf() {
  static bool fait = false;
  if (fait) return;
  char modele[] = "/tmp/bench_comptes.XXXXXX";
  if (::mkdtemp(modele) == nullptr || ::chdir(modele) != 0) std::perror("répertoire du banc");
  fait = true;
}

// Pseudonyms as users pick them: short names.
std::string nomNumero(long i) { return "pseudo" + std::to_string(i); }

// A registry holding `n` users besides the administrator, spread over a few groups as
// the commands build them.
std::unique_ptr<HierarchieUtilisateur> registre(long n) {
  entrerDansUnRepertoireNeuf();
  std::ofstream("infos_serveur", std::ios::trunc) << "tous#admin#x##0\ntous\nexclus\n";
  std::ofstream("groupes", std::ios::trunc);
  std::ofstream("utilisateurs", std::ios::trunc);
  auto h = std::make_unique<HierarchieUtilisateur>();
  std::vector<Groupe*> groupes;
  for (long i = 0; i < n; ++i) {
    Utilisateur* u = h->ajouterUtilisateur(nomNumero(i), nullptr, "mdp", "192.0.2.1", 4000);
    if (i % 100 == 0) {
      groupes.push_back(h->ajouterGroupe("groupe" + std::to_string(i), nullptr, u));
    } else if (i % 3 == 0 && !groupes.empty()) {
      groupes[static_cast<std::size_t>(i) % groupes.size()]->addElement(u);
    }
  }
  return h;
}

// Looks up, in turn, `nbNoms` names spread over the whole registry: 16 stands for the
// users active at one time, 4096 makes the memory that the look-ups touch grow with the
// registry, so caches show in the figures.
void rechercher(benchmark::State& etat, long nbNoms) {
  const long n = etat.range(0);
  auto h = registre(n);
  std::vector<std::string> noms;
  for (long i = 0; i < nbNoms; ++i) noms.push_back(nomNumero((i * 7919) % n));
  std::size_t i = 0;
  for (auto _ : etat) {
    benchmark::DoNotOptimize(h->estUtilisateur(noms[i++ % noms.size()]));
  }
}
void BM_estUtilisateurParNom(benchmark::State& etat) { rechercher(etat, 16); }
void BM_estUtilisateurParNomDisperse(benchmark::State& etat) { rechercher(etat, 4096); }
BENCHMARK(BM_estUtilisateurParNom)->Arg(100)->Arg(100000);
BENCHMARK(BM_estUtilisateurParNomDisperse)->Arg(100)->Arg(100000);

void BM_inscription(benchmark::State& etat) {
  const long n = etat.range(0);
  auto h = registre(n);
  long ajoutes = 0;
  long numero = n;
  for (auto _ : etat) {
    // Keep the registry near its size: rebuild it (untimed) once it grew by half.
    if (ajoutes * 2 > n) {
      etat.PauseTiming();
      h.reset();
      h = registre(n);
      ajoutes = 0;
      etat.ResumeTiming();
    }
    Utilisateur* u =
        h->ajouterUtilisateur(nomNumero(numero++), h->getGroupeRoot(), "mdp", "192.0.2.2", 4001);
    benchmark::DoNotOptimize(h->enregistrerUtilisateurEnDur(u));
    ++ajoutes;
  }
}
BENCHMARK(BM_inscription)->Arg(100)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

// The full-text index on its own, without the server: building it for N articles of
// French-like text, its checks, and the latency of a query from several threads.
//
// Usage: bench_recherche [--articles=100000] [--taille=1024] [--fils=10] [--requetes=20000]
//                        [--mots="école projet"] [--dossier=DIR] [--garder=1]
//                        [--reprendre=1] (the file kept by --garder) [--statistiques=1]
//                        (SQLite counting its memory, as without search::reglerProcessus)
// Prints lines `construction ms=...`, `verification_rapide ms=...`,
// `verification_complete ms=...`, `requete fils=... p50_us=... p99_us=... resultats=...`,
// `edition us=...` (one text edit in its own transaction, median).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/textefrancais.h"
#include "search/indexrecherche.h"
#include "search/lecteurs.h"

namespace {

using Horloge = std::chrono::steady_clock;

// Returns the number after "cle=" in the first argument that matches, or parDefaut. A bare
// "--garder" without "=" is passed over, so switches must be written "--garder=1". When texte is
// given it receives the raw value; for a word such as "école" the returned number is 0 and callers
// ignore it.
long option(int argc, char** argv, const char* cle, long parDefaut, std::string* texte = nullptr) {
  const std::size_t n = std::strlen(cle);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], cle, n) != 0 || argv[i][n] != '=') continue;
    if (texte != nullptr) *texte = argv[i] + n + 1;
    return std::atol(argv[i] + n + 1);
  }
  return parDefaut;
}

long ms(Horloge::time_point depuis) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Horloge::now() - depuis).count());
}

// Ends the whole program with status 1 on an SQL error, so the timings that follow never describe
// a statement that failed.
void sql(sqlite3* db, const char* texte) {
  char* erreur = nullptr;
  if (sqlite3_exec(db, texte, nullptr, nullptr, &erreur) != SQLITE_OK) {
    std::fprintf(stderr, "%s : %s\n", texte, erreur);
    std::exit(1);
  }
}

// Spreads the articles over 100 categories by their last two digits: 12345 gives
// root/grand/c45/art12345.
std::string chemin(long i) {
  return "root/grand/c" + std::to_string(i % 100) + "/art" + std::to_string(i);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before sqlite3_open because SQLite accepts process-wide settings only until the library
  // is initialised, which opening a database does.
  if (option(argc, argv, "--statistiques", 0) == 0) search::reglerProcessus();
  const long articles = option(argc, argv, "--articles", 100000);
  const long taille = option(argc, argv, "--taille", 1024);
  const long fils = option(argc, argv, "--fils", 10);
  const long requetes = option(argc, argv, "--requetes", 20000);
  std::string mots = "école projet";
  option(argc, argv, "--mots", 0, &mots);
  std::string dossier = "/tmp";
  option(argc, argv, "--dossier", 0, &dossier);
  const std::string fichier = dossier + "/bench_recherche.db";
  const bool reprendre = option(argc, argv, "--reprendre", 0) != 0;
  if (!reprendre) std::remove(fichier.c_str());

  sqlite3* db = nullptr;
  sqlite3_open(fichier.c_str(), &db);
  sql(db, "PRAGMA journal_mode=WAL");
  // In WAL mode, FULL syncs the log at each commit, so the edit latency measured at the end
  // includes that sync.
  sql(db, "PRAGMA synchronous=FULL");
  // The texts are generated before the clock starts, so the construction time covers indexing
  // alone. They all stay in memory: about 100 MB with the defaults.
  std::vector<std::string> textes;
  for (long i = 0; i < (reprendre ? 0 : articles); ++i) {
    textes.push_back(textefrancais::texte(static_cast<std::uint64_t>(i), taille));
  }
  auto t0 = Horloge::now();
  sql(db, "BEGIN");
  // The whole build is one transaction, and terminer() runs before the COMMIT. With --reprendre
  // the transaction is empty and the printed time means nothing for the build.
  if (!reprendre) {
    search::Reconstruction reconstruction(db);
    for (long i = 0; i < articles; ++i) reconstruction.ajouter(chemin(i), textes[i]);
    reconstruction.terminer();
  }
  sql(db, "COMMIT");
  std::printf("construction articles=%ld ms=%ld\n", articles, ms(t0));
  t0 = Horloge::now();
  sql(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  std::printf("point_de_controle ms=%ld\n", ms(t0));
  t0 = Horloge::now();
  const auto rapide = search::IndexRecherche::etat(db, false);
  std::printf("verification_rapide ms=%ld intact=%d\n", ms(t0),
              rapide == search::EtatIndex::kIntact);
  t0 = Horloge::now();
  const auto complete = search::IndexRecherche::etat(db, true);
  std::printf("verification_complete ms=%ld intact=%d\n", ms(t0),
              complete == search::EtatIndex::kIntact);

  search::Lecteurs lecteurs(fichier);
  // Accepts every path it is handed, one true per entry, so the latencies include no real rights
  // check.
  const auto tout = [](const std::vector<std::string>& c) {
    return std::vector<bool>(c.size(), true);
  };
  // Gives the result count to print, and runs once before the timed queries start.
  const std::size_t resultats = lecteurs.chercher("root", mots, tout).size();
  // One vector per thread, all created before the threads start: each thread appends only to its
  // own, so no lock is needed, and they are merged after the joins.
  std::vector<std::vector<long>> durees(static_cast<std::size_t>(fils));
  std::vector<std::thread> threads;
  for (long f = 0; f < fils; ++f) {
    threads.emplace_back([&, f] {
      // Integer division: 20000 requests over 3 threads make 6666 each, 19998 in all.
      for (long i = 0; i < requetes / fils; ++i) {
        const auto debut = Horloge::now();
        lecteurs.chercher("root", mots, tout);
        durees[static_cast<std::size_t>(f)].push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(Horloge::now() - debut).count()));
      }
    });
  }
  for (auto& t : threads) t.join();
  std::vector<long> toutes;
  for (const auto& d : durees) toutes.insert(toutes.end(), d.begin(), d.end());
  std::sort(toutes.begin(), toutes.end());
  // With 20000 sorted durations, p50 is the one at index 10000 and p99 the one at index 19800.
  std::printf("requete fils=%ld mots=\"%s\" p50_us=%ld p99_us=%ld resultats=%zu\n", fils,
              mots.c_str(), toutes[toutes.size() / 2], toutes[toutes.size() * 99 / 100], resultats);

  search::IndexRecherche index;
  std::vector<long> editions;
  for (int i = 0; i < 200; ++i) {
    store::Changement c;
    c.sorte = store::Sorte::kTexte;
    // Steps of 97 scatter the edits: with 100000 articles, the 200 paths are distinct and run from
    // art0 to art19303.
    c.chemin = chemin(i * 97 % articles);
    // Numbers from articles upwards were not used by the build.
    c.texte = textefrancais::texte(static_cast<std::uint64_t>(articles + i), taille);
    const auto debut = Horloge::now();
    sql(db, "BEGIN");
    index.enregistrer(db, c);
    sql(db, "COMMIT");
    editions.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Horloge::now() - debut).count()));
  }
  std::sort(editions.begin(), editions.end());
  std::printf("edition us=%ld\n", editions[editions.size() / 2]);
  sqlite3_close(db);
  if (option(argc, argv, "--garder", 0) == 0) std::remove(fichier.c_str());
  return 0;
}

// History figures, on real wiki.db files in a temporary directory, written through the
// observer as the store writes them (one transaction per change):
// - historique, catRevision and diff of an article with 10 and with 10,000 revisions (a
//   10 KiB text, one line changed per edit), in microseconds per request, and the listing
//   per line (it is as long as its output);
// - modifications (50 lines) with 10 and with 1,000,000 recorded changes;
// - the size of wiki.db after the 10,000 edits beside the sum of each text compressed on
//   its own by zlib's gzip at level 6 (what `gzip -6 -n` writes).
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/historique.h"
#include "store/sqlite.h"

namespace {

using Horloge = std::chrono::steady_clock;

constexpr int kLignes = 160;  // 160 lines of 64 bytes: 10 KiB

// Words drawn from a vocabulary of 2,000 by a fixed generator: about as compressible as
// prose (gzip keeps about a third), unlike the repeated lines of texteInitial.
std::string texteDeMots() {
  std::vector<std::string> vocabulaire;
  std::uint32_t graine = 7;
  const auto tirer = [&] {
    graine = graine * 1103515245u + 12345u;
    return graine >> 8;
  };
  for (int i = 0; i < 2000; ++i) {
    std::string mot;
    const int longueur = 2 + static_cast<int>(tirer() % 9);
    for (int j = 0; j < longueur; ++j) mot += static_cast<char>('a' + tirer() % 26);
    vocabulaire.push_back(mot);
  }
  std::string t;
  for (int ligne = 0; ligne < kLignes; ++ligne) {
    std::string l;
    while (l.size() < 56) l += vocabulaire[tirer() % vocabulaire.size()] + " ";
    l.resize(63, '.');
    t += l + "\n";
  }
  return t;
}

std::string texteInitial() {
  std::string t;
  for (int i = 0; i < kLignes; ++i) {
    std::string ligne = "ligne " + std::to_string(i) + " : le texte de l'article, ";
    while (ligne.size() < 63) ligne += static_cast<char>('a' + (i * 7 + ligne.size()) % 26);
    t += ligne + "\n";
  }
  return t;
}

// The text after edit `n`: one line (changing with n) carries the edit's number.
std::string texteEdite(const std::string& base, int n) {
  std::string t = base;
  const std::size_t ligne = static_cast<std::size_t>((n * 37) % kLignes) * 64;
  const std::string marque = "modif " + std::to_string(n);
  t.replace(ligne, marque.size(), marque);
  return t;
}

std::size_t tailleGzip6(const std::string& texte) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string sortie(deflateBound(&z, texte.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texte.data()));
  z.avail_in = static_cast<uInt>(texte.size());
  z.next_out = reinterpret_cast<Bytef*>(sortie.data());
  z.avail_out = static_cast<uInt>(sortie.size());
  deflate(&z, Z_FINISH);
  const std::size_t taille = z.total_out;
  deflateEnd(&z);
  return taille;
}

sqlite3* ouvrir(const std::string& chemin, history::Historique& h) {
  sqlite3* db = nullptr;
  sqlite3_open(chemin.c_str(), &db);
  store::executer(db, "PRAGMA journal_mode=WAL");
  store::executer(db, "PRAGMA synchronous=NORMAL");
  store::executer(db, "BEGIN");
  h.creerSchema(db);
  store::executer(db, "COMMIT");
  return db;
}

void enregistrer(sqlite3* db, history::Historique& h, const store::Changement& c,
                 bool transaction = true) {
  if (transaction) store::executer(db, "BEGIN");
  h.enregistrer(db, c);
  if (transaction) store::executer(db, "COMMIT");
}

store::Changement changement(store::Sorte sorte, const std::string& chemin, std::string texte,
                             std::int64_t date) {
  store::Changement c;
  c.sorte = sorte;
  c.chemin = chemin;
  c.texte = std::move(texte);
  c.auteur = "alice";
  c.date = date;
  return c;
}

// An article of `n` revisions; returns the sum of the gzip -6 sizes of its texts.
std::size_t ecrireArticle(sqlite3* db, history::Historique& h, const std::string& chemin, int n,
                          const std::string& base = texteInitial()) {
  std::size_t gzip = 0;
  const std::int64_t debut = 1'700'000'000;
  enregistrer(db, h, changement(store::Sorte::kCreationArticle, chemin, base, debut));
  gzip += tailleGzip6(base);
  for (int i = 2; i <= n; ++i) {
    const std::string t = texteEdite(base, i);
    enregistrer(db, h, changement(store::Sorte::kTexte, chemin, t, debut + i));
    gzip += tailleGzip6(t);
  }
  return gzip;
}

// Median microseconds of `f` over `tours` runs (after one warm-up).
double microsecondes(int tours, const std::function<void()>& f) {
  f();
  std::vector<double> mesures;
  for (int i = 0; i < tours; ++i) {
    const auto debut = Horloge::now();
    f();
    mesures.push_back(std::chrono::duration<double, std::micro>(Horloge::now() - debut).count());
  }
  std::sort(mesures.begin(), mesures.end());
  return mesures[mesures.size() / 2];
}

long long tailleFichier(const std::string& chemin) {
  struct stat st {};
  return ::stat(chemin.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

int main() {
  const std::filesystem::path dossier =
      std::filesystem::temp_directory_path() / ("bench_historique." + std::to_string(::getpid()));
  std::filesystem::create_directories(dossier);
  history::Historique h{history::Reglages{0, 36500}};
  const history::Actuel actuel{"", "alice", 0};

  // Revisions.
  const std::string base = (dossier / "wiki.db").string();
  sqlite3* db = ouvrir(base, h);
  ecrireArticle(db, h, "root/dix", 10);
  const std::size_t gzip = ecrireArticle(db, h, "root/dixmille", 10000);
  std::string liste;
  const double h10 = microsecondes(200, [&] { liste = h.historique(db, "root/dix", actuel); });
  const double h10000 =
      microsecondes(50, [&] { liste = h.historique(db, "root/dixmille", actuel); });
  const double c10 = microsecondes(200, [&] { h.texteRevision(db, "root/dix", actuel, "5"); });
  const double c10000 =
      microsecondes(200, [&] { h.texteRevision(db, "root/dixmille", actuel, "5000"); });
  const double d10 = microsecondes(200, [&] { h.difference(db, "root/dix", actuel, "9", "10"); });
  const double d10000 =
      microsecondes(200, [&] { h.difference(db, "root/dixmille", actuel, "9999", "10000"); });
  std::printf("historique  10 revisions: %.1f us (%.2f us/line)\n", h10, h10 / 10);
  std::printf("historique  10000 revisions: %.1f us (%.2f us/line)  ratio per line %.2f\n", h10000,
              h10000 / 10000, (h10000 / 10000) / (h10 / 10));
  std::printf("catRevision 10: %.1f us  10000: %.1f us  ratio %.2f\n", c10, c10000, c10000 / c10);
  std::printf("diff        10: %.1f us  10000: %.1f us  ratio %.2f\n", d10, d10000, d10000 / d10);

  // Size: a database holding the 10,000 edits of one article alone, for a text of
  // repeated lines and for one of words.
  (void)gzip;
  for (const auto& [genre, texte] :
       {std::pair<const char*, std::string>{"lines", texteInitial()}, {"words", texteDeMots()}}) {
    const std::string seule = (dossier / (std::string(genre) + ".db")).string();
    sqlite3* db2 = ouvrir(seule, h);
    const std::size_t somme = ecrireArticle(db2, h, "root/article", 10000, texte);
    store::executer(db2, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db2);
    const long long taille = tailleFichier(seule) + tailleFichier(seule + "-wal");
    std::printf(
        "wiki.db after 10000 edits of a 10 KiB article (%s, %zu bytes): %lld bytes; sum "
        "of gzip -6: %zu bytes; ratio %.2f\n",
        genre, texte.size(), taille, somme,
        static_cast<double>(taille) / static_cast<double>(somme));
  }

  // Recent changes: 10 in one database, 1,000,000 in another (one article's rights).
  const auto modifications = [&](const std::string& nom, int n) {
    sqlite3* d = ouvrir((dossier / nom).string(), h);
    store::executer(d, "BEGIN");
    for (int i = 0; i < n; ++i) {
      enregistrer(d, h,
                  changement(store::Sorte::kDroits, "root/a" + std::to_string(i % 1000), "",
                             1'700'000'000 + i / 100),
                  false);
    }
    store::executer(d, "COMMIT");
    return d;
  };
  sqlite3* m10 = modifications("m10.db", 10);
  sqlite3* m1m = modifications("m1m.db", 1000000);
  // The same request, answered by the same number of lines on both sides.
  const double t10 = microsecondes(500, [&] { h.modifications(m10, 0, 10); });
  const double t1m = microsecondes(500, [&] { h.modifications(m1m, 0, 10); });
  const double t1m50 = microsecondes(500, [&] { h.modifications(m1m, 0, 50); });
  std::printf(
      "modifications (10 lines) 10 changes: %.1f us  1000000 changes: %.1f us  ratio "
      "%.2f; 50 lines at 1000000: %.1f us\n",
      t10, t1m, t1m / t10, t1m50);
  sqlite3_close(m10);
  sqlite3_close(m1m);
  sqlite3_close(db);
  std::filesystem::remove_all(dossier);
  return 0;
}

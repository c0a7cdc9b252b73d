// Backups through the real binary: 52#sauvegarde under a load of writers restores, with
// main --restaurer, to the state served at its instant; damaged archives are refused and
// leave nothing; the oldest archives go beyond sauvegardes_max; automatic backups follow
// sauvegarde_heures; only the administrator backs up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::administrateur;
using wikitest::ClientTest;
using wikitest::ServeurProcessus;

constexpr const char* kEcrite = "Sauvegarde écrite : sauvegardes/wiki-";
constexpr const char* kSeulAdministrateur =
    "Seul l'administrateur du serveur peut effectuer cette opération.";

// The archive's path in the data directory, read from the reply ("" when it is not one).
std::string archiveDe(const std::string& reponse) {
  if (!reponse.starts_with(kEcrite)) return {};
  const std::size_t debut = std::strlen("Sauvegarde écrite : ");
  return reponse.substr(debut, reponse.find(" (") - debut);
}

struct Resultat {
  int statut = -1;
  std::string sortie;
};

// main --restaurer ARCHIVE run in `repertoire`.
Resultat restaurer(const std::string& repertoire, const std::string& archive) {
  int tube[2];
  if (::pipe(tube) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(tube[1], 1);
    ::dup2(tube[1], 2);
    ::close(tube[0]);
    if (::chdir(repertoire.c_str()) != 0) ::_exit(127);
    ::execl(WIKI_BINAIRE_MAIN, "main", "--restaurer", archive.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(tube[1]);
  Resultat r;
  char tampon[4096];
  ssize_t n;
  while ((n = ::read(tube[0], tampon, sizeof tampon)) > 0) r.sortie.append(tampon, n);
  ::close(tube[0]);
  int statut = 0;
  ::waitpid(pid, &statut, 0);
  r.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
  return r;
}

std::vector<std::string> entrees(const std::string& repertoire) {
  std::vector<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(repertoire)) {
    noms.push_back(e.path().filename().string());
  }
  std::sort(noms.begin(), noms.end());
  return noms;
}

// --- Under write load ---------------------------------------------------------------

constexpr int kEcrivains = 5;

// A writer's state after its first `n` operations, as ls and cat show it: operation i
// creates the article a<i> with the text t<i>, but every third one (i = 2, 5, 8…) edits
// the text of a<i-2> to t<i-2>-v2.
std::map<std::string, std::string> etatApres(int n) {
  std::map<std::string, std::string> etat;
  for (int i = 0; i < n; ++i) {
    if (i % 3 == 2) {
      etat["a" + std::to_string(i - 2)] = "t" + std::to_string(i - 2) + "-v2";
    } else {
      etat["a" + std::to_string(i)] = "t" + std::to_string(i);
    }
  }
  return etat;
}

// What the server holds in root/<categorie>, article by article ("<erreur>" texts when
// the listing cannot be read).
std::map<std::string, std::string> etatServi(ClientTest& c, const std::string& categorie) {
  std::map<std::string, std::string> etat;
  const std::string liste = c.requete("04#ls#root/" + categorie);
  std::size_t p = 0;
  while ((p = liste.find("[a | ", p)) != std::string::npos) {
    const std::size_t debut = p + 5;
    const std::size_t fin = liste.find(']', debut);
    const std::string nom = liste.substr(debut, fin - debut);
    etat[nom] = wikitest::lire(c, "root/" + categorie, nom);
    p = fin;
  }
  return etat;
}

struct Ecrivain {
  std::unique_ptr<ClientTest> client;
  std::string nom;
  int confirmees = 0;    // operations whose reply came
  int avantReponse = 0;  // of them, those confirmed before the backup was asked for
  bool echec = false;
  std::string reponse;  // the last reply
};

// One operation of a writer (see etatApres): true when it is confirmed; otherwise the
// reply is kept in `e.reponse`.
bool operer(Ecrivain& e, int i) {
  const std::string categorie = "root/" + e.nom;
  std::string attendu;
  if (i % 3 == 2) {
    const std::string article = "a" + std::to_string(i - 2);
    const std::string avant = "t" + std::to_string(i - 2);
    e.reponse = wikitest::editer(*e.client, categorie, article, avant, avant + "-v2");
    attendu = avant + "|" + article + " bien modifié.";
  } else {
    const std::string article = "a" + std::to_string(i);
    e.reponse = wikitest::creerArticle(*e.client, categorie, article, "t" + std::to_string(i));
    attendu = article + " bien enregistré.";
  }
  return e.reponse == attendu;
}

TEST(Sauvegarde, UnderWriteLoadRestoresTheStateServedAtItsInstant) {
  ServeurProcessus serveur("trace_envois=non\n");
  ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
  std::vector<Ecrivain> ecrivains(kEcrivains);
  for (int k = 0; k < kEcrivains; ++k) {
    Ecrivain& e = ecrivains[k];
    e.nom = "w" + std::to_string(k);
    e.client = wikitest::inscrit(e.nom);
    ASSERT_EQ(e.client->requete("05#mkCat#root#" + e.nom), "Catégorie créée.");
  }
  ASSERT_EQ(ecrivains[0].client->requete("15#mkGrp#club"), "Groupe club bien créé.");
  auto admin = administrateur();
  // Set before the backup is asked for: an operation whose reply came before was confirmed
  // before the backup's instant. (One whose reply comes before the backup's reply is seen
  // here may still have been confirmed after that reply left the server, on another
  // connection: this test cannot order those, the restored state then tells.)
  std::atomic<bool> reponseVue{false};
  std::atomic<bool> arret{false};
  std::atomic<int> operations{0};
  std::atomic<int> finis{0};
  std::vector<std::thread> threads;
  for (Ecrivain& e : ecrivains) {
    threads.emplace_back([&] {
      for (int i = 0; !arret.load(); ++i) {
        // Read before the operation: a reply seen after this point may have come first.
        const bool avant = !reponseVue.load();
        if (!operer(e, i)) {
          e.echec = true;
          break;
        }
        ++e.confirmees;
        if (avant && !reponseVue.load()) e.avantReponse = e.confirmees;
        operations.fetch_add(1);
      }
      finis.fetch_add(1);
    });
  }
  const auto attendre = [&](int n) {
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (operations.load() < n && finis.load() == 0 &&
           std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(5ms);
    }
  };
  // The files then hold part of the state, wiki.db the rest.
  attendre(20);
  EXPECT_EQ(admin->requete("30"), "L'enregistrement des données c'est bien déroulé.");
  attendre(45);
  reponseVue.store(true);
  const std::string reponse = admin->requete("52", 60s);
  attendre(operations.load() + 15);
  arret.store(true);
  for (auto& t : threads) t.join();
  const std::string archive = archiveDe(reponse);
  ASSERT_FALSE(archive.empty()) << reponse;
  for (const Ecrivain& e : ecrivains) ASSERT_FALSE(e.echec) << e.nom << ": " << e.reponse;
  // The clients leave first, so that the port is free for the restored server at once.
  for (Ecrivain& e : ecrivains) e.client.reset();
  admin.reset();
  std::this_thread::sleep_for(200ms);
  serveur.tuer();

  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  const Resultat r = restaurer(repertoire, serveur.chemin(archive));
  ASSERT_EQ(r.statut, 0) << r.sortie;
  EXPECT_TRUE(r.sortie.starts_with("Données restaurées depuis ")) << r.sortie;
  ServeurProcessus restaure("trace_envois=non\n", repertoire);
  ASSERT_TRUE(restaure.demarrer("")) << restaure.sortie() << restaure.erreurs();
  EXPECT_EQ(restaure.sortie().find("Veuillez configurer"), std::string::npos);
  for (Ecrivain& e : ecrivains) {
    ClientTest c;
    ASSERT_TRUE(c.connecter());
    ASSERT_TRUE(c.identifier(e.nom, "pw-" + e.nom)) << e.nom;
    const auto etat = etatServi(c, e.nom);
    // The state after some n operations, every one confirmed before the reply among them.
    int trouve = -1;
    for (int n = e.avantReponse; n <= e.confirmees + 1 && trouve < 0; ++n) {
      if (etatApres(n) == etat) trouve = n;
    }
    EXPECT_GE(trouve, 0) << e.nom << ": " << etat.size() << " articles, " << e.avantReponse
                         << " confirmed before the reply, " << e.confirmees << " in all";
    EXPECT_GE(e.avantReponse, 3) << e.nom;
    // The history came with it: an edited article keeps its first revision.
    if (trouve >= 3) {
      EXPECT_EQ(wikitest::echangeLecture(c, "36#catRevision#root/" + e.nom + "#a0#1"), "t0");
      EXPECT_EQ(wikitest::echangeLecture(c, "36#catRevision#root/" + e.nom + "#a0#2"), "t0-v2");
    }
  }
  auto admin2 = administrateur();
  EXPECT_EQ(admin2->requete("17"), "Groupes : \n      [club]\n      ");
  EXPECT_NE(restaure.lireFichier("Utilisateur/w0").find("15#mkGrp#club"), std::string::npos);
  std::filesystem::remove_all(repertoire);
}

// --- Damaged archives -----------------------------------------------------------------

// A tar member as a raw ustar header (typeflag `sorte`) and its data.
std::string membreTar(const std::string& nom, char sorte, const std::string& donnees,
                      const std::string& lien = "") {
  char b[512] = {};
  std::memcpy(b, nom.data(), std::min<std::size_t>(nom.size(), 100));
  std::snprintf(b + 100, 8, "%07o", 0644);
  std::snprintf(b + 108, 8, "%07o", 0);
  std::snprintf(b + 116, 8, "%07o", 0);
  std::snprintf(b + 124, 12, "%011o", static_cast<unsigned>(donnees.size()));
  std::snprintf(b + 136, 12, "%011o", 0);
  std::memset(b + 148, ' ', 8);
  b[156] = sorte;
  std::memcpy(b + 157, lien.data(), std::min<std::size_t>(lien.size(), 100));
  std::memcpy(b + 257, "ustar", 6);
  std::memcpy(b + 263, "00", 2);
  unsigned somme = 0;
  for (const char c : b) somme += static_cast<unsigned char>(c);
  std::snprintf(b + 148, 8, "%06o", somme);
  std::string m(b, sizeof b);
  m += donnees;
  m.append((512 - donnees.size() % 512) % 512, '\0');
  return m;
}

void ecrireGzip(const std::string& chemin, const std::string& contenu) {
  gzFile f = gzopen(chemin.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, contenu.data(), static_cast<unsigned>(contenu.size()));
  gzclose(f);
}

std::string lireTout(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SauvegardeArchive, DamagedArchivesAreRefusedAndLeaveTheDirectoryEmpty) {
  std::string bonne;
  {
    ServeurProcessus serveur;
    ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
    auto admin = administrateur();
    EXPECT_EQ(admin->requete("05#mkCat#root#cours"), "Catégorie créée.");
    bonne = lireTout(serveur.chemin(archiveDe(admin->requete("52"))));
  }
  ASSERT_GT(bonne.size(), 100u);
  const std::string fin(1024, '\0');
  const std::string essentiels =
      membreTar("infos_serveur", '0', "a\nb\nc\n") + membreTar("wiki.db", '0', "x");
  const std::string dossier = wikitest::creerRepertoireTemporaire();
  struct Cas {
    const char* nom;
    std::string octets;  // the archive file
    bool compresser;     // gzip `octets` first
    const char* raison;
  };
  // A flip in the gzip trailer's CRC-32 of the content: the content is whole, its check is
  // not. (A flip inside the compressed stream may change nothing it decompresses to: deflate
  // has bits that no output depends on. That case is below.)
  std::string retournee = bonne;
  retournee[retournee.size() - 8] ^= 0x10;
  const Cas cas[] = {
      {"truncated", bonne.substr(0, bonne.size() / 2), false, "l'archive est tronquée"},
      {"bit flip in the check", retournee, false,
       "ce n'est pas un fichier gzip valide, ou il est abîmé"},
      {"not gzip", "infos_serveur\n", false,
       "ce n'est pas un fichier gzip valide, ou il est abîmé"},
      {"traversal", essentiels + membreTar("root/../../evil", '0', "x") + fin, true,
       "le membre « root/../../evil » sort du dossier"},
      {"absolute", essentiels + membreTar("/tmp/evil", '0', "x") + fin, true,
       "le membre « /tmp/evil » est un chemin absolu"},
      {"symlink", essentiels + membreTar("root/lien", '2', "", "/etc/passwd") + fin, true,
       "le membre « root/lien » est un lien"},
      {"hard link", essentiels + membreTar("root/lien", '1', "", "infos_serveur") + fin, true,
       "le membre « root/lien » est un lien"},
      {"foreign member", essentiels + membreTar("main", '0', "x") + fin, true,
       "le membre « main » n'a pas sa place dans un dossier de données"},
      {"missing wiki.db", membreTar("infos_serveur", '0', "a\n") + fin, true,
       "il y manque le fichier wiki.db"},
      {"no end blocks", essentiels, true, "l'archive est tronquée"},
  };
  for (const Cas& c : cas) {
    const std::string repertoire = wikitest::creerRepertoireTemporaire();
    const std::string archive = dossier + "/archive.tar.gz";
    if (c.compresser) {
      ecrireGzip(archive, c.octets);
    } else {
      std::ofstream(archive, std::ios::binary | std::ios::trunc) << c.octets;
    }
    const Resultat r = restaurer(repertoire, archive);
    EXPECT_EQ(r.statut, 1) << c.nom;
    if (c.raison != nullptr) {
      EXPECT_EQ(r.sortie,
                std::string("Archive refusée : ") + c.raison + " ; rien n'est restauré.\n")
          << c.nom;
    } else {
      EXPECT_TRUE(r.sortie.starts_with("Archive refusée : ") &&
                  r.sortie.ends_with(" ; rien n'est restauré.\n"))
          << c.nom << ": " << r.sortie;
    }
    EXPECT_TRUE(entrees(repertoire).empty()) << c.nom;
    std::filesystem::remove_all(repertoire);
  }
  // The good archive, in a directory that is not empty, then in an empty one.
  std::ofstream(dossier + "/bonne.tar.gz", std::ios::binary) << bonne;
  const std::string plein = wikitest::creerRepertoireTemporaire();
  std::ofstream(plein + "/parametres") << "x=y\n";
  const Resultat refus = restaurer(plein, dossier + "/bonne.tar.gz");
  EXPECT_EQ(refus.statut, 1);
  EXPECT_EQ(refus.sortie,
            "Le dossier courant n'est pas vide : la restauration se fait dans un dossier vide, "
            "rien n'est restauré.\n");
  EXPECT_EQ(entrees(plein), std::vector<std::string>{"parametres"});
  const std::string vide = wikitest::creerRepertoireTemporaire();
  EXPECT_EQ(restaurer(vide, dossier + "/bonne.tar.gz").statut, 0);
  // No save yet: the tree and the accounts are in wiki.db alone (the attached files'
  // directory is there, empty).
  EXPECT_EQ(entrees(vide), (std::vector<std::string>{"Utilisateur", "fichiers", "infos_serveur",
                                                     "parametres", "wiki.db"}));
  // A flip in the middle of the compressed stream: refused, or the very same content.
  std::string milieu = bonne;
  milieu[milieu.size() / 2] ^= 0x10;
  std::ofstream(dossier + "/milieu.tar.gz", std::ios::binary) << milieu;
  const std::string apres = wikitest::creerRepertoireTemporaire();
  const Resultat r = restaurer(apres, dossier + "/milieu.tar.gz");
  if (r.statut == 0) {
    ASSERT_EQ(entrees(apres), entrees(vide));
    for (const char* f : {"infos_serveur", "parametres", "wiki.db"}) {
      EXPECT_EQ(lireTout(apres + "/" + f), lireTout(vide + "/" + std::string(f))) << f;
    }
  } else {
    EXPECT_TRUE(r.sortie.starts_with("Archive refusée : ")) << r.sortie;
    EXPECT_TRUE(entrees(apres).empty());
  }
  for (const auto& d : {dossier, plein, vide, apres}) std::filesystem::remove_all(d);
}

// --- Rotation, automatic backups, the gate ----------------------------------------------

TEST(Sauvegarde, OnlyTheAdministratorAndTheNewestSauvegardesMaxStay) {
  ServeurProcessus serveur("sauvegardes_max=3\n");
  ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
  auto bob = wikitest::inscrit("bob");
  EXPECT_EQ(bob->requeteBrute("52"), kSeulAdministrateur);
  EXPECT_FALSE(std::filesystem::exists(serveur.chemin("sauvegardes")));
  auto admin = administrateur();
  std::vector<std::string> archives;
  for (int i = 0; i < 5; ++i) {
    archives.push_back(archiveDe(admin->requete("52")));
    ASSERT_FALSE(archives.back().empty());
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(std::filesystem::exists(serveur.chemin(archives[i])), i >= 2) << archives[i];
  }
  EXPECT_EQ(entrees(serveur.chemin("sauvegardes")).size(), 3u);
  // Nothing of the staging is left in the data directory.
  EXPECT_FALSE(std::filesystem::exists(serveur.chemin(".~instantane")));
}

TEST(Sauvegarde, AutomaticBackupsFollowSauvegardeHeures) {
  // 0.0003 hours: about a second between two.
  ServeurProcessus serveur("sauvegarde_heures=0.0003\nsauvegardes_max=2\n");
  ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
  auto bob = wikitest::inscrit("bob");
  EXPECT_EQ(bob->requete("05#mkCat#root#cours"), "Catégorie créée.");
  ASSERT_TRUE(serveur.attendreSortie(kEcrite, 30s, 3)) << serveur.sortie();
  const auto noms = entrees(serveur.chemin("sauvegardes"));
  ASSERT_FALSE(noms.empty());
  EXPECT_LE(noms.size(), 2u);
  bob.reset();
  std::this_thread::sleep_for(200ms);
  serveur.tuer();
  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  ASSERT_EQ(restaurer(repertoire, serveur.chemin("sauvegardes/" + noms.back())).statut, 0);
  ServeurProcessus restaure("sauvegarde_heures=0\n", repertoire);
  ASSERT_TRUE(restaure.demarrer("")) << restaure.sortie() << restaure.erreurs();
  auto bob2 = std::make_unique<ClientTest>();
  ASSERT_TRUE(bob2->connecter());
  ASSERT_TRUE(bob2->identifier("bob", "pw-bob"));
  EXPECT_EQ(bob2->requete("04#ls#root"), "root : [+ | cours]    ");
  std::filesystem::remove_all(repertoire);
}

}  // namespace

// Files attached to categories through the real binary: joindre, fichiers, lireFichier
// and rmFichier, their refusals, bytes of every value, the size limit at its edge, one
// copy per content, the recent changes, what a kill, a save and a restart leave, and the
// files of a category in the trash: back with it, kept while it may come back, gone once
// its kept days are past.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/protocole.h"
#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/repertoiretest.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::ClientTest;
using wikitest::creerArticle;
using wikitest::inscrit;
using wikitest::ServeurProcessus;

constexpr long long kLimite = 4096;
constexpr const char* kInvisible =
    "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible.";
const std::string kParametres = "taille_max_fichier=" + std::to_string(kLimite) + "\n";
constexpr const char* kPng = "\x89PNG\r\n\x1a\n";

// joindre with its whole upload: the final reply, or the refusal that came instead of
// "#t". `envoyes` bytes only are sent when given (a cut upload).
std::string joindre(ClientTest& c, const std::string& chemin, const std::string& nom,
                    const std::string& octets, std::size_t envoyes = std::string::npos) {
  const std::string invitation = c.requete("41#joindre#" + chemin + "#" + nom);
  if (invitation != "#t") return invitation;
  if (!c.envoyer(protocole::messageLongueur(octets.size()))) return "<envoi>";
  std::this_thread::sleep_for(50ms);
  const std::string_view part = std::string_view(octets).substr(0, envoyes);
  for (std::size_t debut = 0; debut < part.size(); debut += 65536) {
    if (!c.envoyer(part.substr(debut, 65536))) return "<envoi>";
  }
  if (envoyes != std::string::npos) return "";
  return c.suivant(60s);
}

std::string lireF(ClientTest& c, const std::string& chemin, const std::string& nom) {
  return wikitest::echangeLecture(c, "43#lireFichier#" + chemin + "#" + nom);
}

std::string liste(ClientTest& c, const std::string& chemin) {
  return wikitest::echangeLecture(c, "42#fichiers#" + chemin);
}

// Every byte value, several times over, zero bytes included.
std::string octetsDeToutesValeurs(std::size_t taille) {
  std::string s(taille, '\0');
  for (std::size_t i = 0; i < taille; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// The names in the contents' directory.
std::vector<std::string> contenus(const ServeurProcessus& serveur) {
  std::vector<std::string> noms;
  DIR* d = ::opendir(serveur.chemin("fichiers").c_str());
  if (d == nullptr) return noms;
  while (const dirent* e = ::readdir(d)) {
    const std::string nom = e->d_name;
    if (nom != "." && nom != "..") noms.push_back(nom);
  }
  ::closedir(d);
  return noms;
}

// A client signed in as `nom` (registered before a restart) on the server now running.
std::unique_ptr<ClientTest> reconnecte(const std::string& nom) {
  auto client = std::make_unique<ClientTest>();
  if (!client->connecter() || !client->identifier(nom, "pw-" + nom)) return nullptr;
  return client;
}

// Makes every trash entry of the wiki.db at `base` older by `jours` days, as that many
// days passing would. Returns false when the database could not be changed.
bool vieillirCorbeille(const std::string& base, int jours) {
  sqlite3* db = nullptr;
  bool fait = sqlite3_open(base.c_str(), &db) == SQLITE_OK;
  if (fait) {
    sqlite3_busy_timeout(db, 10000);
    const std::string sql =
        "UPDATE corbeille SET date = date - " + std::to_string(jours * 86400LL) + ";";
    fait = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(db);
  return fait;
}

class Fichiers : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  ServeurProcessus serveur_{kParametres};
};

TEST_F(Fichiers, UploadListReadReplaceAndRemoveByteExact) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#cours"), "Catégorie créée.");
  EXPECT_EQ(alice->requete("42#fichiers#root/cours"), "Aucun fichier.");
  const std::string binaire = octetsDeToutesValeurs(3000);
  const std::string image = std::string(kPng, 8) + octetsDeToutesValeurs(500);
  EXPECT_EQ(joindre(*alice, "root/cours", "donnees.bin", binaire), "Fichier donnees.bin joint.");
  EXPECT_EQ(joindre(*alice, "root/cours", "photo.png", image), "Fichier photo.png joint.");
  EXPECT_EQ(joindre(*alice, "root/cours", "vide.txt", ""), "Fichier vide.txt joint.");
  EXPECT_EQ(lireF(*alice, "root/cours", "donnees.bin"), binaire);
  EXPECT_EQ(lireF(*alice, "root/cours", "photo.png"), image);
  EXPECT_EQ(lireF(*alice, "root/cours", "vide.txt"), "");
  const std::string d = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  EXPECT_TRUE(std::regex_match(
      liste(*alice, "root/cours"),
      std::regex("donnees.bin \\| 3000 \\| " + d + " \\| alice \\| application/octet-stream\n" +
                 "photo.png \\| 508 \\| " + d + " \\| alice \\| image/png\n" +
                 "vide.txt \\| 0 \\| " + d + " \\| alice \\| text/plain\n")))
      << liste(*alice, "root/cours");

  // A replacement: the new bytes are read, the listing holds the name once.
  EXPECT_EQ(joindre(*alice, "root/cours", "photo.png", "texte, plus une image"),
            "Fichier photo.png joint.");
  EXPECT_EQ(lireF(*alice, "root/cours", "photo.png"), "texte, plus une image");
  EXPECT_NE(liste(*alice, "root/cours").find("photo.png | 21 |"), std::string::npos);

  EXPECT_EQ(alice->requete("44#rmFichier#root/cours#photo.png"), "Fichier photo.png supprimé.");
  EXPECT_EQ(alice->requete("43#lireFichier#root/cours#photo.png"), "Fichier introuvable.");
  EXPECT_EQ(liste(*alice, "root/cours").find("photo.png"), std::string::npos);
  // The request after an upload of bytes of every value is read as a request.
  EXPECT_EQ(alice->requete("05#mkCat#root#apres"), "Catégorie créée.");
}

TEST_F(Fichiers, SameBytesAreStoredOnceAndGoWithTheirLastName) {
  auto alice = inscrit("alice");
  const std::string octets = octetsDeToutesValeurs(2000);
  ASSERT_EQ(joindre(*alice, "root", "a.bin", octets), "Fichier a.bin joint.");
  ASSERT_EQ(joindre(*alice, "root", "b.bin", octets), "Fichier b.bin joint.");
  EXPECT_EQ(contenus(serveur_).size(), 1u);
  ASSERT_EQ(alice->requete("44#rmFichier#root#a.bin"), "Fichier a.bin supprimé.");
  EXPECT_EQ(contenus(serveur_).size(), 1u);
  EXPECT_EQ(lireF(*alice, "root", "b.bin"), octets);
  ASSERT_EQ(alice->requete("44#rmFichier#root#b.bin"), "Fichier b.bin supprimé.");
  EXPECT_TRUE(contenus(serveur_).empty());
}

TEST_F(Fichiers, RefusalsAndTheSizeLimitAtItsEdge) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  ASSERT_EQ(alice->requete("05#mkCat#root#privee"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("06#mdCatD#root#privee#1#1#1#0#0#0#0#0#0"), "Catégorie modifiée.");
  ASSERT_EQ(wikitest::creerArticle(*alice, "root", "article", "x"), "article bien enregistré.");
  // Others may write and read there, not delete.
  ASSERT_EQ(alice->requete("05#mkCat#root#partagee"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("06#mdCatD#root#partagee#1#1#1#1#1#0#1#1#0"), "Catégorie modifiée.");
  ASSERT_EQ(joindre(*alice, "root/partagee", "a.txt", "de alice"), "Fichier a.txt joint.");
  struct Cas {
    ClientTest* client;
    std::string requete;
    std::string reponse;
  };
  const std::string nomLong(300, 'n');
  const Cas cas[] = {
      {alice.get(), "41#joindre#root#sansextension", "Nom invalide."},
      {alice.get(), "41#joindre#root#fin.", "Nom invalide."},
      {alice.get(), "41#joindre#root#../x.png", "Nom invalide."},
      {alice.get(), "41#joindre#root#..",
       "Vous n'avez pas le droit de créer une catégorie avec comme "
       "première lettre un \".\"."},
      {alice.get(), "41#joindre#root#a%2f..%2fb.png", "#t"},
      {alice.get(), "41#joindre#root#" + nomLong + ".png", "Nom invalide."},
      {alice.get(), "41#joindre#root# a.png", kInvisible},
      {alice.get(), "41#joindre#root#a\u200Bb.png", kInvisible},
      {alice.get(), "41#joindre#root/absente#a.png",
       "La catégorie dans laquelle vous êtes n'existe pas."},
      {alice.get(), "41#joindre#root/article#a.png", "Vous vous trouvez dans un fichier :~)??"},
      {bob.get(), "41#joindre#root/privee#a.png",
       "Vous n'avez pas le droit de créer un article dans la catégorie privee."},
      {bob.get(), "42#fichiers#root/privee", "Vous n'avez pas le droit de lire cette catégorie."},
      {bob.get(), "43#lireFichier#root/privee#a.png",
       "Vous n'avez pas le droit de lire cette catégorie."},
      {alice.get(), "43#lireFichier#root#absent.png", "Fichier introuvable."},
      {alice.get(), "44#rmFichier#root#absent.png", "Fichier introuvable."},
      {bob.get(), "44#rmFichier#root/partagee#a.txt",
       "Vous n'avez pas le droit de supprimer a.txt."},
  };
  for (const Cas& c : cas) {
    const std::string reponse = c.client->requete(c.requete);
    EXPECT_EQ(reponse, c.reponse) << c.requete;
    if (reponse == "#t") {
      // A name with "%2f" is a plain name: its upload goes through and stays one name.
      ASSERT_TRUE(c.client->envoyer(protocole::messageLongueur(1)));
      std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(c.client->envoyer("x"));
      EXPECT_EQ(c.client->suivant(), "Fichier a%2f..%2fb.png joint.");
    }
  }
  // A NUL in a name never reaches the server as part of it: the request ends there.
  EXPECT_EQ(alice->requete(std::string("41#joindre#root#a\0b.png", 24)), "Nom invalide.");

  const std::string limite(static_cast<std::size_t>(kLimite), 'a');
  EXPECT_EQ(joindre(*alice, "root", "limite.txt", limite), "Fichier limite.txt joint.");
  EXPECT_EQ(lireF(*alice, "root", "limite.txt"), limite);
  EXPECT_EQ(joindre(*alice, "root", "trop.txt", limite + "b"),
            "Fichier trop volumineux : 4096 octets au plus.");
  EXPECT_EQ(alice->requete("43#lireFichier#root#trop.txt"), "Fichier introuvable.");
  // The refused bytes were read whole: the next request is one.
  EXPECT_EQ(alice->requete("05#mkCat#root#ensuite"), "Catégorie créée.");
}

TEST_F(Fichiers, RecentChangesAndARemovedCategoryTakesItsFiles) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#d"), "Catégorie créée.");
  ASSERT_EQ(joindre(*alice, "root/c", "un.txt", "1"), "Fichier un.txt joint.");
  ASSERT_EQ(joindre(*alice, "root/c/d", "deux.txt", "2"), "Fichier deux.txt joint.");
  ASSERT_EQ(alice->requete("44#rmFichier#root/c#un.txt"), "Fichier un.txt supprimé.");
  const std::string recentes = wikitest::echangeLecture(*alice, "39#modifications#10");
  EXPECT_NE(recentes.find("| alice | fichier joint un.txt | root/c\n"), std::string::npos)
      << recentes;
  EXPECT_NE(recentes.find("| alice | fichier supprimé un.txt | root/c\n"), std::string::npos);
  EXPECT_NE(recentes.find("| alice | fichier joint deux.txt | root/c/d\n"), std::string::npos);
  // A rename moves the files with their category; a removal takes them.
  ASSERT_EQ(alice->requete("07#mdCat#root#c#e"), "Catégorie modifiée.");
  EXPECT_EQ(lireF(*alice, "root/e/d", "deux.txt"), "2");
  ASSERT_EQ(alice->requete("10#rmCat#root#e"), "e est bien supprimé");
  ASSERT_EQ(alice->requete("05#mkCat#root#e"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/e#d"), "Catégorie créée.");
  EXPECT_EQ(alice->requete("42#fichiers#root/e/d"), "Aucun fichier.");
}

// A category removed with files in it and in a sub-category (one of them with two
// versions) comes back from the trash with all of them, byte exact, after a kill and the
// replay, and the restore itself outlives the next kill.
TEST_F(Fichiers, ARestoredCategoryComesBackWithItsFilesAfterAKill) {
  const std::string haut = octetsDeToutesValeurs(3000);
  const std::string ancien = "premiere version";
  const std::string bas = std::string(kPng) + octetsDeToutesValeurs(2000);
  {
    auto alice = inscrit("alice");
    ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
    ASSERT_EQ(alice->requete("05#mkCat#root/c#d"), "Catégorie créée.");
    ASSERT_EQ(joindre(*alice, "root/c", "haut.bin", ancien), "Fichier haut.bin joint.");
    ASSERT_EQ(joindre(*alice, "root/c", "haut.bin", haut), "Fichier haut.bin joint.");
    ASSERT_EQ(joindre(*alice, "root/c/d", "bas.png", bas), "Fichier bas.png joint.");
    ASSERT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
  }
  serveur_.tuer();
  ServeurProcessus encore(kParametres, serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
  {
    auto alice = reconnecte("alice");
    ASSERT_NE(alice, nullptr);
    // Out of sight while in the trash, but kept: the start swept none of them.
    EXPECT_EQ(contenus(encore).size(), 3u);
    ASSERT_EQ(alice->requete("49#retablir#root#c"), "c rétabli.");
    EXPECT_EQ(lireF(*alice, "root/c", "haut.bin"), haut);
    EXPECT_EQ(lireF(*alice, "root/c/d", "bas.png"), bas);
    const std::string lignes = liste(*alice, "root/c/d");
    EXPECT_TRUE(std::regex_match(
        lignes, std::regex(R"(bas\.png \| 2008 \| [-0-9: ]+ \| alice \| image/png\n)")))
        << lignes;
    // Its former version came back too: a removal of the file gives every one back to the
    // disk, and only then.
    ASSERT_EQ(alice->requete("44#rmFichier#root/c#haut.bin"), "Fichier haut.bin supprimé.");
    EXPECT_EQ(contenus(encore).size(), 1u);
  }
  encore.tuer();
  ServeurProcessus apres(kParametres, serveur_.repertoire());
  ASSERT_TRUE(apres.demarrer("")) << apres.sortie() << apres.erreurs();
  auto alice = reconnecte("alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(lireF(*alice, "root/c/d", "bas.png"), bas);
  EXPECT_EQ(alice->requete("43#lireFichier#root/c#haut.bin"), "Fichier introuvable.");
}

// A node of the removed one's name made meanwhile blocks the restore, also when the
// trashed files lie in a sub-category: the new node's files stay its own, and the old ones
// come back once the place is free.
TEST_F(Fichiers, ARestoreOverANewNodeOfTheSameNameIsRefusedAndMixesNoFiles) {
  auto alice = inscrit("alice");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#d"), "Catégorie créée.");
  ASSERT_EQ(joindre(*alice, "root/c/d", "vieux.txt", "ancien"), "Fichier vieux.txt joint.");
  ASSERT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("05#mkCat#root/c#d"), "Catégorie créée.");
  ASSERT_EQ(joindre(*alice, "root/c/d", "neuf.txt", "nouveau"), "Fichier neuf.txt joint.");
  EXPECT_EQ(alice->requete("49#retablir#root#c"), "Un élément de ce nom existe déjà.");
  EXPECT_EQ(alice->requete("43#lireFichier#root/c/d#vieux.txt"), "Fichier introuvable.");
  // Once the new one is renamed away, the old one comes back to the free place.
  ASSERT_EQ(alice->requete("07#mdCat#root#c#autre"), "Catégorie modifiée.");
  ASSERT_EQ(alice->requete("49#retablir#root#c"), "c rétabli.");
  EXPECT_EQ(lireF(*alice, "root/c/d", "vieux.txt"), "ancien");
  EXPECT_EQ(alice->requete("43#lireFichier#root/c/d#neuf.txt"), "Fichier introuvable.");
  EXPECT_EQ(lireF(*alice, "root/autre/d", "neuf.txt"), "nouveau");
}

// One content held by a present file and by a trashed one: the removal of either leaves
// it for the other, through a start's sweep too.
TEST_F(Fichiers, AContentSharedWithATrashedFileOutlivesEitherRemoval) {
  const std::string octets = octetsDeToutesValeurs(2500);
  {
    auto alice = inscrit("alice");
    ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
    ASSERT_EQ(joindre(*alice, "root/c", "copie.bin", octets), "Fichier copie.bin joint.");
    ASSERT_EQ(joindre(*alice, "root", "vivant.bin", octets), "Fichier vivant.bin joint.");
    ASSERT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
    ASSERT_EQ(alice->requete("44#rmFichier#root#vivant.bin"), "Fichier vivant.bin supprimé.");
    EXPECT_EQ(contenus(serveur_).size(), 1u);
  }
  serveur_.tuer();
  ServeurProcessus encore(kParametres, serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
  auto alice = reconnecte("alice");
  ASSERT_NE(alice, nullptr);
  ASSERT_EQ(alice->requete("49#retablir#root#c"), "c rétabli.");
  EXPECT_EQ(lireF(*alice, "root/c", "copie.bin"), octets);
  // The other way round: the present file kept while the trashed one's entry expires.
  ASSERT_EQ(joindre(*alice, "root", "vivant.bin", octets), "Fichier vivant.bin joint.");
  ASSERT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
  ASSERT_TRUE(vieillirCorbeille(encore.chemin("wiki.db"), 31));
  ASSERT_EQ(alice->requete("05#mkCat#root#e"), "Catégorie créée.");
  ASSERT_EQ(alice->requete("10#rmCat#root#e"), "e est bien supprimé");
  EXPECT_EQ(alice->requete("49#retablir#root#c"), "Rien à rétablir sous ce nom.");
  EXPECT_EQ(lireF(*alice, "root", "vivant.bin"), octets);
  EXPECT_EQ(contenus(encore).size(), 1u);
}

// A trashed file's content leaves the disk when its entry is past its kept days: at the
// next removal while the server runs, or at the next start.
TEST_F(Fichiers, TheContentOfAnExpiredTrashEntryIsReclaimed) {
  auto alice = inscrit("alice");
  ASSERT_EQ(joindre(*alice, "root", "reste.txt", "reste"), "Fichier reste.txt joint.");
  const std::vector<std::string> seul = contenus(serveur_);
  ASSERT_EQ(seul.size(), 1u);
  ASSERT_EQ(alice->requete("05#mkCat#root#c"), "Catégorie créée.");
  ASSERT_EQ(joindre(*alice, "root/c", "parti.txt", "parti en marche"), "Fichier parti.txt joint.");
  ASSERT_EQ(alice->requete("10#rmCat#root#c"), "c est bien supprimé");
  ASSERT_TRUE(vieillirCorbeille(serveur_.chemin("wiki.db"), 31));
  ASSERT_EQ(creerArticle(*alice, "root", "a", "texte"), "a bien enregistré.");
  // The removal's reply comes once the expired entry's content is gone.
  ASSERT_EQ(alice->requete("13#rmArt#root#a"), "a est bien supprimé");
  EXPECT_EQ(contenus(serveur_), seul);
  EXPECT_EQ(alice->requete("49#retablir#root#c"), "Rien à rétablir sous ce nom.");

  ASSERT_EQ(alice->requete("05#mkCat#root#e"), "Catégorie créée.");
  ASSERT_EQ(joindre(*alice, "root/e", "parti.txt", "parti a l'arret"), "Fichier parti.txt joint.");
  ASSERT_EQ(alice->requete("10#rmCat#root#e"), "e est bien supprimé");
  EXPECT_EQ(contenus(serveur_).size(), 2u);
  alice.reset();
  serveur_.tuer();
  // Younger than the kept days, it stays through a start.
  {
    ServeurProcessus encore(kParametres, serveur_.repertoire());
    ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
    EXPECT_EQ(contenus(encore).size(), 2u);
    encore.tuer();
  }
  ASSERT_TRUE(vieillirCorbeille(serveur_.chemin("wiki.db"), 31));
  ServeurProcessus apres(kParametres, serveur_.repertoire());
  ASSERT_TRUE(apres.demarrer("")) << apres.sortie() << apres.erreurs();
  EXPECT_EQ(contenus(apres), seul);
  auto encoreAlice = reconnecte("alice");
  ASSERT_NE(encoreAlice, nullptr);
  EXPECT_EQ(encoreAlice->requete("49#retablir#root#e"), "Rien à rétablir sous ce nom.");
  EXPECT_EQ(lireF(*encoreAlice, "root", "reste.txt"), "reste");
}

// The files after a save, and after a kill with no save since the last upload (the replay).
TEST_F(Fichiers, FilesOutliveASaveAndAKill) {
  auto alice = inscrit("alice");
  const std::string octets = octetsDeToutesValeurs(4000);
  ASSERT_EQ(joindre(*alice, "root", "avant.bin", octets), "Fichier avant.bin joint.");
  auto admin = wikitest::administrateur();
  ASSERT_EQ(admin->requete("30"), "L'enregistrement des données c'est bien déroulé.");
  ASSERT_EQ(joindre(*alice, "root", "apres.bin", "apres la sauvegarde"),
            "Fichier apres.bin joint.");
  alice.reset();
  admin.reset();
  serveur_.tuer();

  ServeurProcessus encore(kParametres, serveur_.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
  auto a2 = wikitest::inscrit("bob");
  EXPECT_EQ(lireF(*a2, "root", "avant.bin"), octets);
  EXPECT_EQ(lireF(*a2, "root", "apres.bin"), "apres la sauvegarde");
}

// main --restaurer ARCHIVE in `repertoire`: its exit status.
int restaurer(const std::string& repertoire, const std::string& archive) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(repertoire.c_str()) != 0) ::_exit(127);
    ::execl(WIKI_BINAIRE_MAIN, "main", "--restaurer", archive.c_str(), nullptr);
    ::_exit(127);
  }
  int statut = 0;
  ::waitpid(pid, &statut, 0);
  return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

// A backup holds the attached files: restored elsewhere, they read byte for byte, and a
// file removed after the backup is back; so are the files of a category that was in the
// trash, through a save, at the backup's instant.
TEST_F(Fichiers, ABackupHoldsTheFilesAndARestoreBringsThemBack) {
  auto alice = inscrit("alice");
  const std::string octets = octetsDeToutesValeurs(3500);
  const std::string jete = std::string(kPng) + octetsDeToutesValeurs(1500);
  ASSERT_EQ(joindre(*alice, "root", "garde.bin", octets), "Fichier garde.bin joint.");
  ASSERT_EQ(joindre(*alice, "root", "parti.txt", "retire ensuite"), "Fichier parti.txt joint.");
  ASSERT_EQ(alice->requete("05#mkCat#root#jetee"), "Catégorie créée.");
  ASSERT_EQ(joindre(*alice, "root/jetee", "jete.png", jete), "Fichier jete.png joint.");
  ASSERT_EQ(alice->requete("10#rmCat#root#jetee"), "jetee est bien supprimé");
  auto admin = wikitest::administrateur();
  ASSERT_EQ(admin->requete("30"), "L'enregistrement des données c'est bien déroulé.");
  const std::string reponse = admin->requete("52", 60s);
  ASSERT_TRUE(reponse.starts_with("Sauvegarde écrite : ")) << reponse;
  const std::size_t debut = std::string("Sauvegarde écrite : ").size();
  const std::string archive = reponse.substr(debut, reponse.find(" (") - debut);
  ASSERT_EQ(alice->requete("44#rmFichier#root#parti.txt"), "Fichier parti.txt supprimé.");
  alice.reset();
  admin.reset();
  serveur_.tuer();

  const std::string repertoire = wikitest::creerRepertoireTemporaire();
  ASSERT_EQ(restaurer(repertoire, serveur_.chemin(archive)), 0);
  ServeurProcessus restaure(kParametres, repertoire);
  ASSERT_TRUE(restaure.demarrer("")) << restaure.sortie() << restaure.erreurs();
  auto bob = inscrit("bob");
  EXPECT_EQ(lireF(*bob, "root", "garde.bin"), octets);
  EXPECT_EQ(lireF(*bob, "root", "parti.txt"), "retire ensuite");
  auto admin2 = wikitest::administrateur();
  ASSERT_EQ(admin2->requete("49#retablir#root#jetee"), "jetee rétabli.");
  EXPECT_EQ(lireF(*bob, "root/jetee", "jete.png"), jete);
}

// A kill while an upload is under way leaves the former version, and nothing of the part.
TEST(FichiersCoupure, AKillDuringAnUploadLeavesTheFormerVersion) {
  ServeurProcessus serveur;
  ASSERT_TRUE(serveur.demarrer()) << serveur.sortie();
  auto alice = inscrit("alice");
  ASSERT_EQ(joindre(*alice, "root", "gros.bin", "version 1"), "Fichier gros.bin joint.");
  const std::string gros = octetsDeToutesValeurs(16u << 20);
  ASSERT_EQ(joindre(*alice, "root", "gros.bin", gros, gros.size() / 2), "");
  std::this_thread::sleep_for(300ms);
  alice.reset();
  serveur.tuer();

  ServeurProcessus encore("", serveur.repertoire());
  ASSERT_TRUE(encore.demarrer("")) << encore.sortie() << encore.erreurs();
  auto bob = inscrit("bob");
  EXPECT_EQ(lireF(*bob, "root", "gros.bin"), "version 1");
  // The part is gone: one content is left, the first version's.
  EXPECT_EQ(contenus(encore).size(), 1u);
  // A whole 16 MiB upload then goes through, byte exact.
  EXPECT_EQ(joindre(*bob, "root", "gros.bin", gros), "Fichier gros.bin joint.");
  EXPECT_EQ(lireF(*bob, "root", "gros.bin"), gros);
}

}  // namespace

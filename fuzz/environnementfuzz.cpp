/*
 * Gives the fuzz targets a private directory to run in, the files of a small wiki, and the check
 * that nothing was written around that directory. initialiser comes first: it creates the tree and
 * makes it the current directory, which the relative paths used by vider, ecrire, lire and
 * installerWikiDeBase depend on. A target then typically empties the directory, writes its files,
 * runs the code under test and finishes with estConfine. The working path is the one state kept
 * between these calls, and failed checks end in echec.
 */
#include "fuzz/environnementfuzz.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "accounts/motdepasse.h"
#include "common/sha1.h"
#include "network/filemessages.h"

namespace fuzz {

namespace {

std::string& repertoireTravail() {
  static std::string chemin;
  return chemin;
}

}  // namespace

void initialiser() {
  // Each run hashes the password fields it writes: at the stored cost, a run would take
  // 15 ms per account.
  motdepasse::fixerCoutPourEssais(16, 1);
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  if (const char* tmp = std::getenv("WIKI_FUZZ_TMPDIR"); tmp != nullptr && *tmp != '\0') base = tmp;
  std::string modele = std::string(base) + "/wikifuzz.XXXXXX";
  // mkdtemp replaces the six X in place, so from here on modele holds the name of the directory
  // really created.
  if (::mkdtemp(modele.data()) == nullptr) echec("mkdtemp");
  // Three levels of directories that hold nothing else: a path that climbs out of the
  // working directory by up to three ".." leaves a trace that estConfine sees.
  repertoireTravail() = modele + "/1/2/travail";
  // atexit takes a plain function, which cannot capture, so the path has to be static. An abort
  // runs no exit handler: after a failed check the directory stays on disk.
  static const std::string racine = modele;
  std::atexit([] {
    std::error_code erreur;
    std::filesystem::remove_all(racine, erreur);
  });
  std::filesystem::create_directories(repertoireTravail());
  if (::chdir(repertoireTravail().c_str()) != 0) echec("chdir");
  if (std::getenv("WIKI_FUZZ_CONSOLE") == nullptr) {
    const int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nul >= 0) {
      // Flushed before the descriptor is replaced, or text still buffered would go to /dev/null.
      std::fflush(stdout);
      ::dup2(nul, STDOUT_FILENO);
      ::close(nul);
    }
  }
}

void vider() {
  std::error_code erreur;
  // Only the entries go, never the directory itself, since the process stands in it.
  for (const auto& entree : std::filesystem::directory_iterator(".", erreur)) {
    std::filesystem::remove_all(entree.path(), erreur);
  }
}

void ecrire(const std::string& chemin, std::string_view contenu) {
  const std::filesystem::path p(chemin);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream flux(chemin, std::ios::binary | std::ios::trunc);
  flux.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
}

std::string lire(const std::string& chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  if (!flux) return "<absent>";
  return std::string(std::istreambuf_iterator<char>(flux), std::istreambuf_iterator<char>());
}

std::string digest(std::string_view motDePasse) {
  SHA1 sha;
  sha.Input(motDePasse.data(), static_cast<unsigned>(motDePasse.size()));
  unsigned mots[5];
  sha.Result(mots);
  char texte[64];
  // Words are written without leading zeros, so 0x0000000a gives "a". At most 5 x 8 digits and the
  // terminator fit in texte.
  std::snprintf(texte, sizeof texte, "%x%x%x%x%x", mots[0], mots[1], mots[2], mots[3], mots[4]);
  return texte;
}

void installerWikiDeBase() {
  // Static, so the digests are computed once although targets call this for each input.
  static const std::string infos =
      "utilisateurs#admin#" + digest("secret") + "##0\nutilisateurs\nBannis\n";
  static const std::string utilisateurs =
      "club#bob#" + digest("pw-bob") + "#127.0.0.1#40000\n" + "club#alice#" + digest("pw-alice") +
      "#127.0.0.1#40001\n" + "utilisateurs#carol#" + digest("pw-carol") + "#127.0.0.1#40002\n" +
      "Bannis#dan#" + digest("pw-dan") + "#127.0.0.1#40003\n";
  ecrire("parametres", "adresse_diffusion=127.255.255.255\ndelai_inactivite=1\n");
  ecrire("infos_serveur", infos);
  ecrire("groupes", "club#utilisateurs#bob\n");
  ecrire("utilisateurs", utilisateurs);
  ecrire("root/.root", "admin#1#1#1#1#1#1#1#1#1#\n");
  ecrire("root/cours/.cours", "bob#1#1#1#1#1#1#1#1#1#\n");
  ecrire("root/cours/notes", "bob#1#1#1#0#1#0#0#0#0#\nligne 1\nligne 2\n\n");
  ecrire("root/cours/prive/.prive", "alice#1#1#1#0#0#0#0#0#0#\n");
  ecrire("root/libre", "carol#1#1#1#1#1#1#1#1#1#\nlibre\n");
  ecrire("textes_bannis", "root/libre\n");
  std::filesystem::create_directory("Utilisateur");
}

void supprimerFileMessages() {
  // Without IPC_CREAT, msgget only finds an existing queue; with none it returns -1 and nothing is
  // removed.
  const int file = ::msgget(static_cast<key_t>(FileMessages::cle()), 0);
  if (file >= 0) ::msgctl(file, IPC_RMID, nullptr);
}

bool estConfine() {
  std::filesystem::path niveau = std::filesystem::path(repertoireTravail());
  for (int i = 0; i < 3; ++i) {
    // Visits 2, then 1, then the mkdtemp directory. A file written as "../x" makes two entries in
    // 2, and the check fails.
    niveau = niveau.parent_path();
    int entrees = 0;
    std::error_code erreur;
    for (auto it = std::filesystem::directory_iterator(niveau, erreur);
         !erreur && it != std::filesystem::directory_iterator(); it.increment(erreur)) {
      ++entrees;
    }
    if (erreur || entrees != 1) return false;
  }
  return true;
}

void echec(std::string_view message) {
  std::fprintf(stderr, "== échec de vérification : %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz

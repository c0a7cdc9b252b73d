/*
 * Restores a backup archive into the current directory, which must hold nothing else. The bytes
 * read from the file go through the gzip reader to the tar reader, which hands each member to an
 * extractor that writes below a staging directory. Only once the whole archive has been read and
 * the essential files are present are the top-level entries renamed into place. Errors travel as
 * strings, an empty one meaning success, and the first one ends the work; the staging directory is
 * removed in either case.
 */
#include "server/restauration.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/console.h"

namespace {

// Relative to the working directory, so staging and destination share a file system and a rename
// moves an entry without copying it.
constexpr const char* kDossierRestauration = ".~restauration";
// What a data directory holds: its files, and the directories below which anything may be.
const std::set<std::string> kFichiers = {"infos_serveur", "utilisateurs", "groupes",
                                         "textes_bannis", "parametres",   "wiki.db"};
const std::set<std::string> kDossiers = {"Utilisateur", "root", "fichiers"};
// Without them the server would start as new (the questions of a first start) or serve an
// older state than the backup's.
const char* const kEssentiels[] = {"infos_serveur", "wiki.db"};

std::string raison() { return std::strerror(errno); }

// FTW_DEPTH visits the contents before their directory, which must be empty to be removed;
// FTW_PHYS keeps the walk from following symbolic links out of the tree.
void supprimerArbre(const std::string& chemin) {
  ::nftw(
      chemin.c_str(),
      [](const char* p, const struct stat*, int, FTW*) {
        // What cannot be removed stays; the walk goes on with the rest.
        ::remove(p);
        return 0;
      },
      64, FTW_DEPTH | FTW_PHYS);
}

// Makes `chemin` and its missing parents below the staging directory.
bool creerDossiers(const std::string& chemin) {
  // Each turn takes a longer prefix: for ".~restauration/root/a" it makes ".~restauration", then
  // ".~restauration/root", then the whole path, when no slash is left and `barre` is npos.
  for (std::size_t barre = chemin.find('/');; barre = chemin.find('/', barre + 1)) {
    const std::string partie = chemin.substr(0, barre);
    if (::mkdir(partie.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // EEXIST also comes from a file or a symbolic link of that name; lstat does not follow the
    // link, so only a real directory passes.
    if (::lstat(partie.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // Set by hand because a successful lstat leaves no useful errno for the caller's message.
      errno = ENOTDIR;
      return false;
    }
    if (barre == std::string::npos) return true;
  }
}

// Writes the members into the staging directory.
class Extracteur : public archive::Recepteur {
 public:
  // Closes the file of a member whose extraction stopped halfway.
  ~Extracteur() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Checks a member's place and opens its file; `donnees` then writes to that file and `fin`
  // closes it. The text returned is the reason for a refusal.
  std::string debut(const archive::Membre& m) override {
    const std::string premier = m.chemin.substr(0, m.chemin.find('/'));
    const bool dessous = premier.size() < m.chemin.size();
    const bool repertoire = m.sorte == archive::Membre::Sorte::kRepertoire;
    // For "root/a", `premier` is "root" and `dessous` is true: accepted. "root" itself passes only
    // as a directory, and "wiki.db" only as a file at the top, so "wiki.db/x" is refused.
    const bool permis = kDossiers.contains(premier)
                            ? (dessous || repertoire)
                            : (kFichiers.contains(premier) && !dessous && !repertoire);
    if (!permis) {
      return "le membre « " + m.chemin + " » n'a pas sa place dans un dossier de données";
    }
    const std::string chemin = std::string(kDossierRestauration) + "/" + m.chemin;
    if (repertoire) {
      if (!creerDossiers(chemin)) return "le dossier « " + m.chemin + " » : " + raison();
      return {};
    }
    // A slash is always found, since the staging directory's name was put in front.
    const std::size_t barre = chemin.rfind('/');
    if (!creerDossiers(chemin.substr(0, barre))) {
      return "le dossier de « " + m.chemin + " » : " + raison();
    }
    // O_EXCL makes a second member of the same path fail with EEXIST instead of overwriting the
    // first.
    fd_ = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      if (errno == EEXIST) return "le membre « " + m.chemin + " » est en double";
      return "le fichier « " + m.chemin + " » : " + raison();
    }
    membre_ = m.chemin;
    ++fichiers_;
    return {};
  }

  std::string donnees(const char* octets, std::size_t n) override {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (n > 0) {
      const ssize_t e = ::write(fd_, octets, n);
      if (e < 0 && errno == EINTR) continue;
      if (e < 0) return "l'écriture de « " + membre_ + " » : " + raison();
      octets += e;
      n -= static_cast<std::size_t>(e);
    }
    return {};
  }

  std::string fin() override {
    if (fd_ < 0) return {};
    const int fd = fd_;
    // Cleared before the close, so neither the destructor nor a second call of `fin` closes the
    // descriptor again.
    fd_ = -1;
    // Some file systems report a failed write only at close, so its result counts as a write
    // error.
    if (::close(fd) != 0) return "l'écriture de « " + membre_ + " » : " + raison();
    return {};
  }

  // Counts the files opened, not the directories.
  int fichiers() const { return fichiers_; }

 private:
  int fd_ = -1;
  std::string membre_;
  int fichiers_ = 0;
};

// True when the working directory holds nothing but the archive `fd` itself.
bool dossierVide(int fd) {
  struct stat archive {};
  ::fstat(fd, &archive);
  DIR* dir = ::opendir(".");
  // A directory that cannot be listed counts as not empty, which refuses the restoration.
  if (dir == nullptr) return false;
  bool vide = true;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    // Device and inode identify the archive whatever path it was opened by.
    if (::lstat(e->d_name, &st) == 0 && st.st_dev == archive.st_dev &&
        st.st_ino == archive.st_ino) {
      continue;
    }
    vide = false;
  }
  ::closedir(dir);
  return vide;
}

// Reads the whole archive into the staging directory; the refusal's reason, or nothing.
std::string extraire(int fd, Extracteur& extracteur) {
  archive::LecteurTar tar(extracteur);
  archive::LecteurGzip gzip(tar);
  std::vector<char> tampon(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "sa lecture a échoué (" + raison() + ")";
    if (n == 0) break;
    if (std::string e = gzip.lire(tampon.data(), static_cast<std::size_t>(n)); !e.empty()) {
      return e;
    }
  }
  if (std::string e = gzip.terminer(); !e.empty()) return e;
  // Closes a file still open at the end of the input; does nothing when the last one is already
  // closed.
  if (std::string e = extracteur.fin(); !e.empty()) return e;
  for (const char* essentiel : kEssentiels) {
    struct stat st {};
    if (::lstat((std::string(kDossierRestauration) + "/" + essentiel).c_str(), &st) != 0) {
      return std::string("il y manque le fichier ") + essentiel;
    }
  }
  return {};
}

// Moves what the staging directory holds into the working directory, every byte on disk
// first.
std::string mettreEnPlace() {
  const int dossier = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Flushes the whole file system before the first rename, so that no final name appears while its
  // contents are still only in memory.
  if (dossier < 0 || ::syncfs(dossier) != 0) {
    if (dossier >= 0) ::close(dossier);
    return "syncfs : " + raison();
  }
  // The names are gathered first, because renaming entries away during the readdir loop could
  // disturb the listing.
  std::vector<std::string> noms;
  if (DIR* dir = ::opendir(kDossierRestauration)) {
    while (const dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        noms.emplace_back(e->d_name);
      }
    }
    ::closedir(dir);
  }
  std::string erreur;
  for (const std::string& nom : noms) {
    // One rename moves a whole directory with all that is below it.
    if (::rename((std::string(kDossierRestauration) + "/" + nom).c_str(), nom.c_str()) != 0) {
      erreur = "rename " + nom + " : " + raison();
      break;
    }
  }
  ::fsync(dossier);
  ::close(dossier);
  return erreur;
}

}  // namespace

// Returns the process's exit status: 0 when the data is in place, 1 otherwise, with the reason on
// the console.
int restaurerArchive(const std::string& archive) {
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    console::ligne("L'archive " + archive + " ne peut pas être ouverte (" + raison() +
                   ") : rien n'est restauré.");
    return 1;
  }
  // Must come before the mkdir, as the staging directory would itself make the directory not
  // empty; one left by an interrupted run is refused here too.
  if (!dossierVide(fd)) {
    ::close(fd);
    console::ligne(
        "Le dossier courant n'est pas vide : la restauration se fait dans un dossier vide, rien "
        "n'est restauré.");
    return 1;
  }
  if (::mkdir(kDossierRestauration, 0755) != 0) {
    ::close(fd);
    console::ligne(std::string("Le dossier ") + kDossierRestauration + " ne peut pas être créé (" +
                   raison() + ") : rien n'est restauré.");
    return 1;
  }
  Extracteur extracteur;
  std::string erreur = extraire(fd, extracteur);
  ::close(fd);
  if (erreur.empty()) erreur = mettreEnPlace();
  // Drops the partial extraction after an error, or the emptied directory after a success.
  supprimerArbre(kDossierRestauration);
  if (!erreur.empty()) {
    console::ligne("Archive refusée : " + erreur + " ; rien n'est restauré.");
    return 1;
  }
  console::ligne("Données restaurées depuis " + archive + " : " +
                 std::to_string(extracteur.fichiers()) +
                 " fichier(s). Le serveur peut démarrer dans ce dossier.");
  return 0;
}

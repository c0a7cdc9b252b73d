/*
 * Replaces files by writing a sibling temporary file and renaming it over the target, one at a
 * time or as a batch, with helpers to append, read and clean up. Single rewrites and LotEcritures
 * share ecrireTemporaire, and the temporary path is derived again from the target at each step
 * instead of being stored. The order is what protects the data: contents reach the disk before the
 * rename, and the directory is flushed after it.
 */
#include "common/fichieratomique.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace {

constexpr std::string_view kPrefixeTemporaire = ".~";

// Gives a path that can be opened as a directory: "data/a" gives "data", "/a" gives "/", and a
// bare "a" gives ".".
std::string repertoireDe(const std::string& chemin) {
  const auto barre = chemin.rfind('/');
  if (barre == std::string::npos) return ".";
  if (barre == 0) return "/";
  return chemin.substr(0, barre);
}

// A write may accept only part of the bytes, so the loop advances by what was taken. After false,
// some of the content may already be in the file.
bool ecrireTout(int fd, std::string_view contenu) {
  const char* p = contenu.data();
  std::size_t reste = contenu.size();
  while (reste > 0) {
    const ssize_t n = ::write(fd, p, reste);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    reste -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the temporary file of `chemin`; flushes it when `synchroniser`.
bool ecrireTemporaire(const std::string& chemin, std::string_view contenu, bool synchroniser) {
  const std::string temporaire = cheminTemporaire(chemin);
  const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ecrireTout(fd, contenu);
  // Flushed before the caller renames: otherwise the new name could reach the disk ahead of the
  // contents, and a crash would leave a truncated target.
  if (ok && synchroniser) ok = ::fsync(fd) == 0;
  const int erreur = errno;
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) {
    ::unlink(temporaire.c_str());
    errno = erreur;
  }
  return ok;
}

// Flushes the whole file system that holds `chemin` (one call for a large batch).
void synchroniserSystemeDeFichiers(const std::string& chemin) {
  const int fd = ::open(repertoireDe(chemin).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace

void synchroniserRepertoire(const std::string& repertoire) {
  const int fd = ::open(repertoire.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "data/page" gives "data/.~page". Staying in the same directory keeps the rename within one file
// system, where it is atomic. The name depends only on the target, so two rewrites of one target
// must not overlap.
std::string cheminTemporaire(const std::string& chemin) {
  const auto barre = chemin.rfind('/');
  if (barre == std::string::npos) return std::string(kPrefixeTemporaire) + chemin;
  return chemin.substr(0, barre + 1) + std::string(kPrefixeTemporaire) + chemin.substr(barre + 1);
}

bool estNomTemporaire(std::string_view nom) { return nom.starts_with(kPrefixeTemporaire); }

bool ecrireFichierAtomique(const std::string& chemin, std::string_view contenu) {
  if (!ecrireTemporaire(chemin, contenu, true)) return false;
  const std::string temporaire = cheminTemporaire(chemin);
  if (::rename(temporaire.c_str(), chemin.c_str()) != 0) {
    // The unlink may overwrite errno, so the cause of the failed rename is kept aside.
    const int erreur = errno;
    ::unlink(temporaire.c_str());
    errno = erreur;
    return false;
  }
  synchroniserRepertoire(repertoireDe(chemin));
  return true;
}

bool ajouterAuFichier(const std::string& chemin, std::string_view contenu) {
  const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ecrireTout(fd, contenu);
  const int erreur = errno;
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) errno = erreur;
  return ok;
}

bool lireFichier(const std::string& chemin, std::string& contenu) {
  return lireFichierDans(AT_FDCWD, chemin.c_str(), contenu);
}

bool lireFichierDans(int dossier, const char* nom, std::string& contenu) {
  const int fd = ::openat(dossier, nom, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Filled apart from `contenu`, which stays untouched if a read fails midway.
  std::string lu;
  struct stat etat {};
  // The size only serves to reserve memory; the loop reads until end of file, so a file that grows
  // or reports size 0 is still read whole.
  if (::fstat(fd, &etat) == 0 && etat.st_size > 0)
    lu.reserve(static_cast<std::size_t>(etat.st_size));
  char tampon[65536];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int erreur = errno;
      ::close(fd);
      errno = erreur;
      return false;
    }
    if (n == 0) break;
    lu.append(tampon, static_cast<std::size_t>(n));
  }
  ::close(fd);
  contenu = std::move(lu);
  return true;
}

void supprimerTemporaires(const std::string& repertoire, bool recursif) {
  DIR* dir = ::opendir(repertoire.c_str());
  if (dir == nullptr) return;
  while (const dirent* entree = ::readdir(dir)) {
    const std::string nom = entree->d_name;
    if (nom == "." || nom == "..") continue;
    const std::string chemin = repertoire + "/" + nom;
    bool estRepertoire = entree->d_type == DT_DIR;
    // Some file systems don't report the entry type. lstat doesn't follow links, so a symbolic
    // link to a directory is not descended into.
    if (entree->d_type == DT_UNKNOWN) {
      struct stat st {};
      estRepertoire = ::lstat(chemin.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (estRepertoire) {
      if (recursif) supprimerTemporaires(chemin, true);
    } else if (estNomTemporaire(nom)) {
      ::unlink(chemin.c_str());
    }
  }
  ::closedir(dir);
}

// After valider the list is empty, so this removes only what was never committed.
LotEcritures::~LotEcritures() {
  for (const auto& cible : cibles_) ::unlink(cheminTemporaire(cible).c_str());
}

bool LotEcritures::ajouter(const std::string& chemin, std::string_view contenu) {
  // A small batch flushes each file as it is written: one flush of the whole file system
  // would also wait for everything else the machine has written meanwhile.
  if (!ecrireTemporaire(chemin, contenu, cibles_.size() < kSeuilSynchronisationGlobale)) {
    return false;
  }
  // Recorded only once its temporary file is complete. A target must be added once per batch: a
  // second entry would find its temporary file already renamed, and valider would return false.
  cibles_.push_back(chemin);
  return true;
}

bool LotEcritures::valider() {
  if (cibles_.empty()) return true;
  // Matches the test in ajouter: with 256 files each was flushed on its own, while a 257th was not
  // and needs the global flush before the renames.
  const bool global = cibles_.size() > kSeuilSynchronisationGlobale;
  // Copied because cibles_ is cleared before the second global flush. Only the file system holding
  // this first target is flushed, so a large batch must stay on one file system.
  const std::string temoin = cibles_.front();
  // Files written after the threshold were not flushed one by one.
  if (global) synchroniserSystemeDeFichiers(temoin);
  bool ok = true;
  int erreur = 0;
  // A set, so a directory shared by many targets is flushed once.
  std::set<std::string> repertoires;
  for (const auto& cible : cibles_) {
    const std::string temporaire = cheminTemporaire(cible);
    if (::rename(temporaire.c_str(), cible.c_str()) != 0) {
      erreur = errno;
      ok = false;
      ::unlink(temporaire.c_str());
    }
    if (!global) repertoires.insert(repertoireDe(cible));
  }
  // Emptied so that the destructor has nothing left to unlink and the object can take a new batch.
  cibles_.clear();
  if (global) {
    synchroniserSystemeDeFichiers(temoin);
  } else {
    for (const auto& repertoire : repertoires) synchroniserRepertoire(repertoire);
  }
  if (!ok) errno = erreur;
  return ok;
}

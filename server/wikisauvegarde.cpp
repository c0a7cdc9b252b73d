// Backups (code 52 and the automatic ones): a tar.gz archive of the data directory in
// sauvegardes/, written while the server serves.
//
// The archive is the served state at one instant, taken in two short steps, then written
// with no lock at all:
//   1. Under the shared server lock (no change is made in memory meanwhile) and the save's
//      own mutex (no save rewrites the files), the journal commits what is noted into the
//      WAL and keeps every other commit, save and disk action out (Journal::Instantane).
//      The account files are hard-linked into a staging directory, with their sizes:
//      `utilisateurs` and `groupes` are appended in place under the exclusive lock, so
//      the archive takes each up to the size it had then. The lock is released.
//   2. With no server lock (readers and writers go on; writers' replies wait for the
//      commits, which the journal holds back): the journal's last batch is made durable
//      and its disk actions run; then `textes_bannis` and the tree under `root/` (changed
//      only by saves and by the disk actions, both held back) are linked, each history of
//      `Utilisateur/` under its user's write mutex (histories are appended in place by
//      threads that hold the lock shared) at its size then, and wiki.db is copied by
//      SQLite's online backup; the attached files' contents (`fichiers/`, each written
//      once under its SHA-256, removed only once no committed row names it) are linked
//      too, so every content the copy of wiki.db names is there. The files and the copy hold the
//      same changes: every change confirmed before step 1, and none made after it but the users'
//      histories, a log.
// The staging directory is then archived (gzip through zlib), synced, renamed into
// sauvegardes/ and removed. Data files are always rewritten by rename, so a link is a
// still copy of what the file held.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "common/archive.h"
#include "common/console.h"
#include "common/fichieratomique.h"
#include "files/depot.h"
#include "server/commandes.h"
#include "server/section.h"
#include "server/textes.h"
#include "server/wiki.h"

namespace {

constexpr const char* kRepertoireSauvegardes = "sauvegardes";
// The staging directory of the hard links, in the data directory (a link never crosses
// file systems; sauvegardes/ may be a link to another disk).
constexpr const char* kInstantane = ".~instantane";
constexpr const char* kCopieBase = "wiki.db";

std::string raison() { return std::strerror(errno); }

// A member of the archive-to-be: a directory, or a file linked into the staging directory
// under `lien`, of which the first `taille` bytes go in.
struct Piece {
  std::string membre;
  std::string lien;
  bool repertoire = false;
  std::uint64_t taille = 0;
  std::int64_t date = 0;
};

// Removes the staging directory and the links in it (it holds no sub-directory).
void supprimerInstantane() {
  if (DIR* dir = ::opendir(kInstantane)) {
    while (const dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        ::unlinkat(::dirfd(dir), e->d_name, 0);
      }
    }
    ::closedir(dir);
  }
  ::rmdir(kInstantane);
}

// The staging directory and the members linked into it, in archive order.
class Instantane {
 public:
  Instantane() = default;
  Instantane(const Instantane&) = delete;
  Instantane& operator=(const Instantane&) = delete;
  ~Instantane() {
    if (fd_ >= 0) ::close(fd_);
    supprimerInstantane();
  }

  bool ouvrir(std::string& erreur) {
    supprimerInstantane();
    if (::mkdir(kInstantane, 0700) != 0 ||
        (fd_ = ::open(kInstantane, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
      erreur = std::string("dossier ") + kInstantane + " : " + raison();
      return false;
    }
    return true;
  }

  // Links the file `chemin` of the data directory as a member; a missing file is left
  // out, anything but a regular file too.
  bool lier(const std::string& chemin, std::string& erreur) {
    const std::string lien = std::to_string(pieces_.size());
    if (::linkat(AT_FDCWD, chemin.c_str(), fd_, lien.c_str(), 0) != 0) {
      if (errno == ENOENT) return true;
      erreur = "lien de " + chemin + " : " + raison();
      return false;
    }
    struct stat st {};
    if (::fstatat(fd_, lien.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      ::unlinkat(fd_, lien.c_str(), 0);
      return true;
    }
    pieces_.push_back(
        {chemin, lien, false, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec});
    return true;
  }

  void repertoire(const std::string& chemin) {
    struct stat st {};
    const std::int64_t date = ::stat(chemin.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
    pieces_.push_back({chemin, {}, true, 0, date});
  }

  // The directory `chemin` and everything below it; temporaries of a rewrite left out.
  bool lierArbre(const std::string& chemin, std::string& erreur) {
    DIR* dir = ::opendir(chemin.c_str());
    if (dir == nullptr) {
      if (errno == ENOENT) return true;
      erreur = "lecture de " + chemin + " : " + raison();
      return false;
    }
    repertoire(chemin);
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
      const std::string nom = e->d_name;
      if (nom == "." || nom == ".." || estNomTemporaire(nom)) continue;
      const std::string sous = chemin + "/" + nom;
      bool estRepertoire = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        estRepertoire = ::lstat(sous.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      ok = estRepertoire ? lierArbre(sous, erreur) : lier(sous, erreur);
      if (!ok) break;
    }
    ::closedir(dir);
    return ok;
  }

  // The histories: each file of Utilisateur/ linked while its user's history is not
  // being written (a file of no user is still).
  bool lierHistoriques(const std::unordered_map<std::string, const Utilisateur*>& comptes,
                       std::string& erreur) {
    const std::string dossier = "Utilisateur";
    DIR* dir = ::opendir(dossier.c_str());
    if (dir == nullptr) return errno == ENOENT;
    repertoire(dossier);
    std::vector<std::string> noms;
    while (const dirent* e = ::readdir(dir)) {
      const std::string nom = e->d_name;
      if (nom != "." && nom != ".." && !estNomTemporaire(nom)) noms.push_back(nom);
    }
    ::closedir(dir);
    for (const std::string& nom : noms) {
      bool ok = true;
      const auto lierFichier = [&] { ok = lier(dossier + "/" + nom, erreur); };
      if (const auto c = comptes.find(nom); c != comptes.end()) {
        c->second->pendantEcritureHistorique(lierFichier);
      } else {
        lierFichier();
      }
      if (!ok) return false;
    }
    return true;
  }

  // wiki.db, copied into the staging directory by `copier`.
  void copieBase(const std::function<void(const std::string&)>& copier) {
    const std::string lien = kCopieBase;
    copier(std::string(kInstantane) + "/" + lien);
    struct stat st {};
    if (::fstatat(fd_, lien.c_str(), &st, 0) == 0) {
      pieces_.push_back(
          {kCopieBase, lien, false, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec});
    }
  }

  // Writes every member into `archive`.
  bool archiver(archive::Ecrivain& archive, std::string& erreur) const {
    for (const Piece& p : pieces_) {
      if (p.repertoire) {
        if (!archive.repertoire(p.membre, p.date)) break;
        continue;
      }
      const int source = ::openat(fd_, p.lien.c_str(), O_RDONLY | O_CLOEXEC);
      if (source < 0) {
        erreur = "lecture de " + p.membre + " : " + raison();
        return false;
      }
      const bool ok = archive.fichier(p.membre, source, p.taille, p.date);
      ::close(source);
      if (!ok) break;
    }
    if (!archive.erreur().empty()) {
      erreur = archive.erreur();
      return false;
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::vector<Piece> pieces_;
};

// "wiki-AAAA-MM-JJ-HHMMSS" for the local time `instant`.
std::string racineNom(std::time_t instant) {
  std::tm local{};
  ::localtime_r(&instant, &local);
  char texte[64];
  std::strftime(texte, sizeof texte, "wiki-%Y-%m-%d-%H%M%S", &local);
  return texte;
}

constexpr std::string_view kSuffixe = ".tar.gz";

// The order of an archive's name: its instant, then the number of a second archive of
// the same second ("-2"); nothing for a name that is not an archive's.
std::optional<std::pair<std::string, long>> ordreArchive(const std::string& nom) {
  constexpr std::size_t kRacine = 22;  // "wiki-AAAA-MM-JJ-HHMMSS"
  if (!nom.starts_with("wiki-") || !nom.ends_with(kSuffixe) || nom.size() < kRacine + 7) {
    return std::nullopt;
  }
  const std::string racine = nom.substr(0, kRacine);
  for (std::size_t i = 5; i < kRacine; ++i) {
    const bool tiret = i == 9 || i == 12 || i == 15;
    if (tiret ? racine[i] != '-' : (racine[i] < '0' || racine[i] > '9')) return std::nullopt;
  }
  const std::string reste = nom.substr(kRacine, nom.size() - kRacine - kSuffixe.size());
  if (reste.empty()) return std::make_pair(racine, 0L);
  if (reste.size() < 2 || reste.size() > 6 || reste[0] != '-' ||
      reste.find_first_not_of("0123456789", 1) != std::string::npos) {
    return std::nullopt;
  }
  return std::make_pair(racine, std::stol(reste.substr(1)));
}

// Removes the oldest archives beyond `garder`.
void faireTourner(int garder) {
  DIR* dir = ::opendir(kRepertoireSauvegardes);
  if (dir == nullptr) return;
  std::vector<std::pair<std::pair<std::string, long>, std::string>> archives;
  while (const dirent* e = ::readdir(dir)) {
    if (auto ordre = ordreArchive(e->d_name)) archives.emplace_back(*ordre, e->d_name);
  }
  ::closedir(dir);
  if (archives.size() <= static_cast<std::size_t>(garder)) return;
  std::sort(archives.begin(), archives.end());
  const std::size_t enTrop = archives.size() - static_cast<std::size_t>(garder);
  for (std::size_t i = 0; i < enTrop; ++i) {
    const std::string chemin = std::string(kRepertoireSauvegardes) + "/" + archives[i].second;
    if (::unlink(chemin.c_str()) != 0) console::erreurSysteme("unlink");
  }
  synchroniserRepertoire(kRepertoireSauvegardes);
}

// Writes the archive of `instantane` under its final name; returns that name, or nothing
// with `erreur` set. The temporary file is removed on failure.
std::optional<std::string> ecrireArchive(const Instantane& instantane, std::time_t instant,
                                         std::uint64_t& taille, std::string& erreur) {
  if (::mkdir(kRepertoireSauvegardes, 0755) != 0 && errno != EEXIST) {
    erreur = std::string("dossier ") + kRepertoireSauvegardes + " : " + raison();
    return std::nullopt;
  }
  // An archive cut short by an earlier end of the server.
  supprimerTemporaires(kRepertoireSauvegardes, false);
  const std::string racine = racineNom(instant);
  const std::string temporaire =
      cheminTemporaire(std::string(kRepertoireSauvegardes) + "/" + racine + std::string(kSuffixe));
  const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    erreur = temporaire + " : " + raison();
    return std::nullopt;
  }
  bool ok = true;
  {
    archive::Ecrivain ecrivain(fd);
    ok = instantane.archiver(ecrivain, erreur);
    if (ok && !ecrivain.terminer()) {
      erreur = ecrivain.erreur();
      ok = false;
    }
    taille = ecrivain.octetsEcrits();
  }
  if (ok && ::fsync(fd) != 0) {
    erreur = temporaire + " : " + raison();
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    erreur = temporaire + " : " + raison();
    ok = false;
  }
  // A second archive of the same second takes the next number, after every one left.
  int numero = 1;
  if (DIR* dir = ::opendir(kRepertoireSauvegardes)) {
    while (const dirent* e = ::readdir(dir)) {
      if (const auto ordre = ordreArchive(e->d_name); ordre && ordre->first == racine) {
        numero = std::max(numero, static_cast<int>(std::max(ordre->second, 1L)) + 1);
      }
    }
    ::closedir(dir);
  }
  std::string nom;
  for (; ok; ++numero) {
    nom = racine + (numero == 1 ? std::string() : "-" + std::to_string(numero)) +
          std::string(kSuffixe);
    const std::string chemin = std::string(kRepertoireSauvegardes) + "/" + nom;
    if (::renameat2(AT_FDCWD, temporaire.c_str(), AT_FDCWD, chemin.c_str(), RENAME_NOREPLACE) ==
        0) {
      break;
    }
    if (errno != EEXIST || numero >= 99999) {
      erreur = chemin + " : " + raison();
      ok = false;
    }
  }
  if (!ok) {
    ::unlink(temporaire.c_str());
    return std::nullopt;
  }
  synchroniserRepertoire(kRepertoireSauvegardes);
  return nom;
}

}  // namespace

void Wiki::supprimerInstantaneRestant() { supprimerInstantane(); }

std::string Wiki::ecrireSauvegarde() {
  // One backup at a time: they share the staging directory.
  const MutexLock une(verrouArchives_);
  const auto echec = [](const std::string& pourquoi) {
    return std::string(phrases::kSauvegardeImpossible) + pourquoi + ".";
  };
  Instantane instantane;
  std::string erreur;
  if (!instantane.ouvrir(erreur)) return echec(erreur);
  try {
    // What is pending now commits before the lock is taken: the commit made under it is
    // then, most often, empty.
    journal_->valider(0);
  } catch (const store::ErreurJournal& e) {
    return echec(e.what());
  }
  const std::time_t instant = ::time(nullptr);
  Mutex& enregistrement = verrouEnregistrement();
  std::optional<store::Journal::Instantane> journal;
  std::unordered_map<std::string, const Utilisateur*> comptes;
  bool ok = true;
  {
    Section section(*this, kEnPartage);
    enregistrement.lock();
    journal.emplace(*journal_);
    for (const char* fichier : {"infos_serveur", "utilisateurs", "groupes", "parametres"}) {
      ok = ok && instantane.lier(fichier, erreur);
    }
    // Users are never freed while the server runs; a reboot waits for the save's mutex.
    for (Groupe* g :
         {hierarchieUtilisateur_->getGroupeRoot(), hierarchieUtilisateur_->getGroupeBannis()}) {
      for (const Utilisateur* u : g->tousMesUtilisateursRecursif()) comptes[u->getNom()] = u;
    }
    if (const Utilisateur* admin = hierarchieUtilisateur_->getAdmin()) {
      comptes[admin->getNom()] = admin;
    }
  }
  try {
    journal->rendreDurable();
    ok = ok && instantane.lier("textes_bannis", erreur) &&
         instantane.lierHistoriques(comptes, erreur) && instantane.lierArbre("root", erreur) &&
         instantane.lierArbre(fichiers::Depot::kRepertoireParDefaut, erreur);
    if (ok) {
      instantane.copieBase([&](const std::string& destination) { journal->copier(destination); });
    }
  } catch (const store::ErreurJournal& e) {
    erreur = e.what();
    ok = false;
  }
  // The archive is written with the journal's role still held: no change is confirmed
  // between the instant and the reply, so every change confirmed before the reply is in the
  // archive. Readers do not wait; writers' replies wait for the archive.
  std::uint64_t taille = 0;
  std::optional<std::string> nom;
  if (ok) nom = ecrireArchive(instantane, instant, taille, erreur);
  journal.reset();
  enregistrement.unlock();
  if (!ok || !nom) return echec(erreur);
  faireTourner(parametres_.sauvegardesMax);
  return std::string(phrases::kSauvegardeEcrite) + kRepertoireSauvegardes + "/" + *nom + " (" +
         std::to_string(taille) + std::string(phrases::kOctets);
}

void Wiki::sauvegarde(int slot) {
  const std::string reponse = ecrireSauvegarde();
  console::ligne(reponse);
  Envoyer(slot, reponse);
}

void Wiki::demarrerSauvegardesAutomatiques() {
  if (parametres_.sauvegardeHeures <= 0) return;
  auto& a = sauvegardesAutomatiques_;
  a.thread = std::thread([this] {
    auto& a = sauvegardesAutomatiques_;
    const auto periode = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(parametres_.sauvegardeHeures * 3600.0));
    for (;;) {
      const auto echeance = std::chrono::steady_clock::now() + periode;
      {
        const MutexLock garde(a.verrou);
        // A wake before the time (the end, or a spurious one) waits again.
        while (!a.arret && a.signal.waitUntil(a.verrou, echeance)) {
        }
        if (a.arret) return;
      }
      console::ligne(ecrireSauvegarde());
    }
  });
}

void Wiki::arreterSauvegardesAutomatiques() {
  auto& a = sauvegardesAutomatiques_;
  {
    const MutexLock garde(a.verrou);
    a.arret = true;
  }
  a.signal.signalAll();
  if (a.thread.joinable()) a.thread.join();
}

// The commands this file serves (server/commandes.h).
COMMANDE_PAR_ETAPES(52, w.sauvegarde(s));

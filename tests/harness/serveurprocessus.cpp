/*
 * Runs the built server as a child process in a directory of its own and lets a test feed its
 * input, wait for output and collect its exit code. Reader threads append what the server writes
 * to sortie_ and erreurs_ under verrou_ and signal change_, on which the waiting methods sleep. A
 * run begins with demarrer() or demarrerSurTerminal() and ends with attendreFin() or tuer(), which
 * reap the child and join the readers; the destructor calls tuer() before it removes the
 * directory.
 */
#include "tests/harness/serveurprocessus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/sha1.h"
#include "tests/harness/espaces.h"
#include "tests/harness/repertoiretest.h"

#ifndef WIKI_BINAIRE_MAIN
#error "WIKI_BINAIRE_MAIN must name the built server program"
#endif

namespace wikitest {

std::string digest(const std::string& motDePasse) {
  std::string texte;
  calculerDigestTexte(motDePasse, texte);
  return texte;
}

ServeurProcessus::ServeurProcessus(const std::string& parametresEnPlus,
                                   const std::string& repertoire) {
  if (repertoire.empty()) {
    repertoire_ = creerRepertoireTemporaire();
  } else {
    repertoire_ = repertoire;
    garderRepertoire_ = true;
  }
  // The broadcast address lies in the loopback range, so announcements sent there stay on this
  // machine.
  std::ofstream(chemin("parametres"), std::ios::trunc) << "adresse_diffusion=127.255.255.255\n"
                                                       << parametresEnPlus;
  std::error_code erreur;
  std::filesystem::copy_file(WIKI_BINAIRE_MAIN, chemin("main"),
                             std::filesystem::copy_options::overwrite_existing, erreur);
  ::chmod(chemin("main").c_str(), 0755);
  ::mkdir(chemin("Utilisateur").c_str(), 0755);
}

ServeurProcessus::~ServeurProcessus() {
  tuer();
  if (!garderRepertoire_) supprimerArborescence(repertoire_);
}

// Runs on a reader thread and owns `fd`, which it closes at the end. The read happens outside the
// lock, so a silent server does not block the methods that look at the text. Any error but EINTR
// ends the loop like end of file; a Linux terminal master gives EIO once the other side is closed.
void ServeurProcessus::lireFlux(int fd, std::string* cible) {
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    {
      const MutexLock garde(verrou_);
      cible->append(tampon, static_cast<std::size_t>(n));
    }
    change_.signalAll();
  }
  ::close(fd);
}

bool ServeurProcessus::demarrer(const std::string& entree, bool attendreBanniere,
                                bool nouveauReseau) {
  // Close-on-exec keeps these descriptors out of the server program; the copies that dup2 makes on
  // 0, 1 and 2 lack the flag and survive execl.
  int tubeEntree[2], tubeSortie[2], tubeErreurs[2];
  if (::pipe2(tubeEntree, O_CLOEXEC) != 0 || ::pipe2(tubeSortie, O_CLOEXEC) != 0 ||
      ::pipe2(tubeErreurs, O_CLOEXEC) != 0) {
    return false;
  }
  {
    const MutexLock garde(verrou_);
    // Emptied before the new readers start, so a wait cannot be satisfied by the banner of an
    // earlier run.
    sortie_.clear();
    erreurs_.clear();
  }
  pid_ = ::fork();
  // Parent and child both call setpgid, so the group exists whichever runs first, and tuer() can
  // signal it as a whole.
  if (pid_ == 0) {
    ::setpgid(0, 0);
    if (nouveauReseau) entrerDansDesEspacesIsoles();
    ::dup2(tubeEntree[0], 0);
    ::dup2(tubeSortie[1], 1);
    ::dup2(tubeErreurs[1], 2);
    if (::chdir(repertoire_.c_str()) != 0) ::_exit(127);
    ::execl("./main", "./main", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  ::close(tubeEntree[0]);
  ::close(tubeSortie[1]);
  ::close(tubeErreurs[1]);
  // The parent has just closed the child's ends: if it kept the write ends of the output pipes,
  // the readers would never see end of file and their joins would hang.
  entree_ = tubeEntree[1];
  lecteurSortie_ = std::thread(&ServeurProcessus::lireFlux, this, tubeSortie[0], &sortie_);
  lecteurErreurs_ = std::thread(&ServeurProcessus::lireFlux, this, tubeErreurs[0], &erreurs_);
  ecrireEntree(entree);
  if (!attendreBanniere) return true;
  return attendreSortie(kBanniere, 20s);
}

// Standard error shares the terminal here, so it lands in sortie_ and erreurs_ stays empty.
// Returns without waiting for the banner.
bool ServeurProcessus::demarrerSurTerminal() {
  {
    const MutexLock garde(verrou_);
    sortie_.clear();
    erreurs_.clear();
  }
  int maitre = -1;
  // The child leads a session of its own, so its process group is its pid.
  pid_ = ::forkpty(&maitre, nullptr, nullptr, nullptr);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (::chdir(repertoire_.c_str()) != 0) ::_exit(127);
    ::execl("./main", "./main", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Reading and writing go through one descriptor: the reader thread owns the copy it
  // closes, the writes go to the other.
  entree_ = ::dup(maitre);
  lecteurSortie_ = std::thread(&ServeurProcessus::lireFlux, this, maitre, &sortie_);
  return true;
}

void ServeurProcessus::ecrireEntree(const std::string& texte, bool fermer) {
  if (entree_ < 0) return;
  if (!texte.empty()) {
    [[maybe_unused]] const auto n = ::write(entree_, texte.data(), texte.size());
  }
  if (fermer) {
    ::close(entree_);
    // Marks the input as closed, which makes later calls return at once instead of writing to a
    // descriptor number that may have been reused.
    entree_ = -1;
  }
}

namespace {
int compter(const std::string& botte, const std::string& aiguille) {
  int n = 0;
  // Advancing by one character counts overlapping matches: "aa" occurs twice in "aaa".
  for (auto p = botte.find(aiguille); p != std::string::npos; p = botte.find(aiguille, p + 1)) ++n;
  return n;
}
}  // namespace

bool ServeurProcessus::attendreSortie(const std::string& texte, std::chrono::milliseconds delai,
                                      int occurrences) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  const MutexLock garde(verrou_);
  // Counts over everything since the start, not since the call: to await a second banner, pass 2
  // for `occurrences`.
  while (compter(sortie_, texte) < occurrences) {
    // The text is checked once more on timeout, as it may have arrived just as the wait expired.
    if (!change_.waitUntil(verrou_, limite)) return compter(sortie_, texte) >= occurrences;
  }
  return true;
}

bool ServeurProcessus::attendreErreur(const std::string& texte, std::chrono::milliseconds delai) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  const MutexLock garde(verrou_);
  while (erreurs_.find(texte) == std::string::npos) {
    if (!change_.waitUntil(verrou_, limite)) return erreurs_.find(texte) != std::string::npos;
  }
  return true;
}

std::string ServeurProcessus::sortie() {
  const MutexLock garde(verrou_);
  return sortie_;
}

std::string ServeurProcessus::erreurs() {
  const MutexLock garde(verrou_);
  return erreurs_;
}

int ServeurProcessus::attendreFin(std::chrono::milliseconds delai) {
  // Nothing to wait for and a delay that runs out both give -1; in the second case pid_ is kept,
  // so tuer() can still end the process.
  if (pid_ <= 0) return -1;
  const auto limite = std::chrono::steady_clock::now() + delai;
  for (;;) {
    int statut = 0;
    const pid_t r = ::waitpid(pid_, &statut, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // Joining lets the readers drain the pipes to the end, so sortie() and erreurs() are
      // complete once this returns.
      if (lecteurSortie_.joinable()) lecteurSortie_.join();
      if (lecteurErreurs_.joinable()) lecteurErreurs_.join();
      // Death by a signal is told apart as in a shell: SIGKILL, 9, gives 137.
      return WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
    }
    if (std::chrono::steady_clock::now() > limite) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

void ServeurProcessus::tuer() {
  // A sanitizer report from the server is a failure of the test that ran it.
  for (const char* rapport :
       {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    if (erreurs().find(rapport) != std::string::npos) {
      ADD_FAILURE() << "rapport du serveur :\n" << erreurs();
      break;
    }
  }
  // The negative pid addresses the whole process group, which takes the server's own children
  // along. The kill precedes the joins below because the readers stop only when the writing ends
  // are closed.
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int statut = 0;
    ::waitpid(pid_, &statut, 0);
    pid_ = -1;
  }
  ecrireEntree("", true);
  if (lecteurSortie_.joinable()) lecteurSortie_.join();
  if (lecteurErreurs_.joinable()) lecteurErreurs_.join();
}

// Gives the first child listed for the main thread of the started process, or -1 when there is
// none.
pid_t ServeurProcessus::pidServeur() const {
  if (pid_ <= 0) return -1;
  std::ifstream enfants("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                        "/children");
  pid_t enfant = -1;
  if (enfants >> enfant) return enfant;
  return -1;
}

std::string ServeurProcessus::lireFichier(const std::string& relatif) const {
  std::ifstream flux(chemin(relatif), std::ios::binary);
  // Keeps a missing file distinct from an empty one, which gives "".
  if (!flux) return "<absent>";
  std::ostringstream tout;
  tout << flux.rdbuf();
  return tout.str();
}

}  // namespace wikitest

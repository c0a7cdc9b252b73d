/*
 * Installs the project with cmake and runs the installed server as a child process that tests can
 * feed and observe. The constructor prepares the data directory, then `demarrer` forks the server
 * with a pipe as its input and a log file as its output. `attendreConsole` polls that file through
 * `console`, so the tests follow the server by what it prints. `tuer` ends the process group and
 * closes the pipe, and the destructor calls it before removing the log.
 */
#include "tests/docs/serveurinstalle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/harness/repertoiretest.h"

#ifndef WIKI_CMAKE
#error "WIKI_CMAKE must name the cmake program"
#endif

namespace wikitest {

namespace {

std::string contenu(const std::string& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  std::ostringstream texte;
  texte << fichier.rdbuf();
  return texte.str();
}

// Moves on by one byte after each match, so overlapping occurrences count too: "aa" is found twice
// in "aaa".
int compter(const std::string& botte, const std::string& aiguille) {
  int n = 0;
  for (auto p = botte.find(aiguille); p != std::string::npos; p = botte.find(aiguille, p + 1)) ++n;
  return n;
}

}  // namespace

bool installer(const std::string& prefixe, std::string& journal) {
  const std::string fichierJournal = prefixe + ".journal";
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The log sits beside the prefix, so the prefix's parent directory must already exist for the
    // output to be captured.
    const int fd = ::open(fichierJournal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execl(WIKI_CMAKE, WIKI_CMAKE, "--install", WIKI_REPERTOIRE_CONSTRUCTION, "--prefix",
            prefixe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int statut = 0;
  // A signal can interrupt the wait without the child having ended, so EINTR just waits again.
  while (::waitpid(pid, &statut, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Read only after the child has been reaped, when cmake has finished writing.
  journal = contenu(fichierJournal);
  ::unlink(fichierJournal.c_str());
  return WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
}

// `journal_` is built from the member `repertoire_`, as the parameter has been moved from. This
// relies on `repertoire_` being declared before `journal_` in the class.
ServeurInstalle::ServeurInstalle(std::string programme, std::string repertoire)
    : programme_(std::move(programme)),
      repertoire_(std::move(repertoire)),
      journal_(repertoire_ + ".console") {
  ::mkdir(repertoire_.c_str(), 0755);
  std::ofstream(repertoire_ + "/parametres") << "adresse_diffusion=127.255.255.255\n";
  ::mkdir((repertoire_ + "/Utilisateur").c_str(), 0755);
}

ServeurInstalle::~ServeurInstalle() {
  tuer();
  ::unlink(journal_.c_str());
}

bool ServeurInstalle::demarrer(const std::string& entree) {
  int tube[2];
  // Close-on-exec keeps the pipe's own descriptors out of the server; the copy that dup2 makes on
  // descriptor 0 stays open across exec.
  if (::pipe2(tube, O_CLOEXEC) != 0) return false;
  pid_ = ::fork();
  if (pid_ < 0) return false;
  // Parent and child both call setpgid, so the group exists whichever runs first and `tuer` can
  // signal it.
  if (pid_ == 0) {
    ::setpgid(0, 0);
    // Opened before chdir, so a relative log path still refers to the caller's directory.
    // `programme_` is executed after chdir, so a relative program path would start from the data
    // directory.
    const int sortie = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (sortie < 0 || ::chdir(repertoire_.c_str()) != 0) ::_exit(127);
    ::dup2(tube[0], 0);
    ::dup2(sortie, 1);
    ::dup2(sortie, 2);
    ::execl(programme_.c_str(), programme_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  ::close(tube[0]);
  entree_ = tube[1];
  return ::write(entree_, entree.data(), entree.size()) == static_cast<ssize_t>(entree.size());
}

bool ServeurInstalle::attendreConsole(const std::string& texte, std::chrono::milliseconds delai,
                                      int occurrences) const {
  const auto fin = std::chrono::steady_clock::now() + delai;
  // Counts over the whole log since the start, so asking for 2 occurrences waits for a second
  // banner after a restart. The text is looked for before the clock, so text already present
  // succeeds even with a zero delay.
  while (compter(console(), texte) < occurrences) {
    if (std::chrono::steady_clock::now() > fin) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string ServeurInstalle::console() const { return contenu(journal_); }

void ServeurInstalle::tuer() {
  // The negative pid below addresses the whole group, so processes the server started die too.
  // Resetting `pid_` and `entree_` makes a second call harmless.
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (entree_ >= 0) ::close(entree_);
  entree_ = -1;
}

}  // namespace wikitest

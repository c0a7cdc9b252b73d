/*
 * Runs the client program as a child process and lets a test type to it, wait for its output and
 * collect its exit status. The child is wired to two pipes or to one pseudo-terminal, and a reader
 * thread gathers what it writes into sortie_. That text and the end-of-output flag are shared
 * under verrou_, and change_ wakes the waiting calls when either changes. demarrer has to come
 * first, since the other calls work on the descriptors and process it sets up.
 */
#include "tests/client/clientprocessus.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#ifndef WIKICLIENT
#error "WIKICLIENT must name the built client program"
#endif

namespace wikitest {

// Killing the child first closes its end of the output, which lets the reader finish and the join
// return. On a terminal the single descriptor belongs to lire, which closes it.
ClientProcessus::~ClientProcessus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (entree_ >= 0 && !terminal_) ::close(entree_);
  if (lecteur_.joinable()) lecteur_.join();
}

bool ClientProcessus::demarrer(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environnement, bool terminal) {
  terminal_ = terminal;
  std::vector<std::string> argv = {WIKICLIENT};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointeurs;
  for (auto& a : argv) pointeurs.push_back(a.data());
  pointeurs.push_back(nullptr);
  // The environment is built before fork: the child only calls exec.
  std::vector<std::string> variables = environnement;
  // The given entries stay ahead of the inherited ones, so getenv, which takes the first match,
  // finds the test's value.
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int sortie = -1;
  if (terminal) {
    int maitre = -1;
    pid_ = ::forkpty(&maitre, nullptr, nullptr, nullptr);
    if (pid_ < 0) return false;
    entree_ = sortie = maitre;
  } else {
    int tubeEntree[2], tubeSortie[2];
    // The child's original pipe ends close at execve, while the dup2 copies stay open. Otherwise
    // the child would hold the write end of its own input and never see it end.
    if (::pipe2(tubeEntree, O_CLOEXEC) != 0 || ::pipe2(tubeSortie, O_CLOEXEC) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(tubeEntree[0], 0);
      ::dup2(tubeSortie[1], 1);
      ::dup2(tubeSortie[1], 2);
    } else {
      ::close(tubeEntree[0]);
      ::close(tubeSortie[1]);
      entree_ = tubeEntree[1];
      sortie = tubeSortie[0];
    }
  }
  if (pid_ == 0) {
    ::execve(pointeurs[0], pointeurs.data(), envp.data());
    ::_exit(127);
  }
  lecteur_ = std::thread(&ClientProcessus::lire, this, sortie);
  return pid_ > 0;
}

void ClientProcessus::lire(int fd) {
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    // A pseudo-terminal whose child is gone fails with EIO instead of returning 0, so both results
    // end the loop.
    if (n <= 0) break;
    {
      const MutexLock garde(verrou_);
      sortie_.append(tampon, static_cast<std::size_t>(n));
    }
    change_.signalAll();
  }
  ::close(fd);
  const MutexLock garde(verrou_);
  sortieFermee_ = true;
  change_.signalAll();
}

void ClientProcessus::ecrire(const std::string& texte) {
  if (entree_ >= 0) [[maybe_unused]]
    const auto n = ::write(entree_, texte.data(), texte.size());
}

void ClientProcessus::fermerEntree() {
  if (terminal_) {
    // Control-D ends the input of a terminal at the start of a line. Closing the descriptor would
    // cut the output too.
    ecrire("\x04");
    return;
  }
  if (entree_ >= 0) ::close(entree_);
  entree_ = -1;
}

namespace {

int occurrencesDans(const std::string& botte, const std::string& aiguille) {
  int n = 0;
  for (std::size_t p = botte.find(aiguille); p != std::string::npos;
       p = botte.find(aiguille, p + 1)) {
    ++n;
  }
  return n;
}

}  // namespace

// Counts over the whole output since the start, so text already received satisfies the wait at
// once. Raise occurrences to wait for a repeat.
bool ClientProcessus::attendreSortie(const std::string& texte, std::chrono::milliseconds delai,
                                     int occurrences) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  const MutexLock garde(verrou_);
  while (occurrencesDans(sortie_, texte) < occurrences) {
    if (!change_.waitUntil(verrou_, limite)) return occurrencesDans(sortie_, texte) >= occurrences;
  }
  return true;
}

std::string ClientProcessus::sortie() {
  const MutexLock garde(verrou_);
  return sortie_;
}

int ClientProcessus::attendreFin(std::chrono::milliseconds delai) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  while (std::chrono::steady_clock::now() < limite) {
    int statut = 0;
    const pid_t fini = ::waitpid(pid_, &statut, WNOHANG);
    if (fini == pid_) {
      // The process is reaped: the destructor must not signal a number the system may reuse.
      pid_ = -1;
      // What the client wrote last may still be in the pipe: sortie() gives all of it.
      const MutexLock garde(verrou_);
      while (!sortieFermee_ && change_.waitUntil(verrou_, limite)) {
      }
      // Death by signal gives 128 plus its number, for instance 137 for SIGKILL (9).
      return WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

}  // namespace wikitest

#include "network/superviseur.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "common/console.h"
#include "network/segmentsockets.h"

namespace {

struct EtapeDecompte {
  const char* ligne;
  int pause;  // seconds after the line
};

// The countdown of a restart: 65 seconds in all.
constexpr EtapeDecompte kDecompte[] = {
    {"Le seveur à subit un crash et doit redémarer.", 0},
    {"Veuillez attendre 60sc...", 15},
    {"50sc...", 10},
    {"40sc...", 10},
    {"30sc...", 10},
    {"20sc...", 10},
    {"10sc...", 1},
    {"9sc...", 1},
    {"8sc...", 1},
    {"7sc...", 1},
    {"6sc...", 1},
    {"5sc...", 1},
    {"4sc...", 1},
    {"3sc...", 1},
    {"2sc...", 1},
    {"1sc...", 1},
    {"0sc...", 0},
    {"Je redémarre.", 0},
};

// The program's own file, read before anything can replace it.
std::string programmeCourant() {
  char chemin[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", chemin, sizeof chemin - 1);
  if (n <= 0) return {};
  return std::string(chemin, static_cast<std::size_t>(n));
}

}  // namespace

void nettoyerSegmentEtDecompter() {
  SegmentSockets segment;
  if (segment.attacher("error de shmat dans la main")) {
    const int ordre[] = {segment.entreeEcoute(), segment.entreeUdp()};
    for (int entree : ordre) {
      if (const int fd = segment.lire(entree); fd != 0) ::close(fd);
    }
    for (int entree = 0; entree < segment.places(); ++entree) {
      if (const int fd = segment.lire(entree); fd != 0) ::close(fd);
    }
    segment.detacherEtSupprimer();
  }
  for (const auto& etape : kDecompte) {
    console::ligne(etape.ligne);
    if (etape.pause > 0) std::this_thread::sleep_for(std::chrono::seconds(etape.pause));
  }
}

int lancerSuperviseur(int argc, char** argv, const std::function<int()>& serveur) {
  (void)argc;
  // Read before the wait: once the file is replaced on disk, Linux no longer gives its plain path
  // through this link.
  const std::string programme = programmeCourant();
  const pid_t pid = ::fork();
  if (pid < 0) {
    console::ligne("erreur de fork");
    return 0;
  }
  // The child returns the server's result to the caller and never reaches the restart code below.
  if (pid == 0) return serveur();

  int statut = 0;
  while (::waitpid(pid, &statut, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so it is resumed.
    if (errno == EINTR) continue;
    console::erreurSysteme("Wait erreur");
    return 0;
  }
  // The exit status is not examined: a normal end leads to a restart just as a crash does.
  nettoyerSegmentEtDecompter();
  ::execvp("./main", argv);
  // "./main" cannot be run (started from another directory): run our own file so the
  // server never stays down.
  if (!programme.empty()) ::execv(programme.c_str(), argv);
  // A successful exec does not return, so this is reached only when no program could be started.
  console::erreurSysteme("execvp");
  return 0;
}

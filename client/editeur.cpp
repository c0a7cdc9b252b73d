/*
 * Lets the user edit a text by passing it through a temporary file and a child process. The file
 * is written and closed before the fork, and read back only after the editor has exited with
 * status 0. It is removed on both success and failure once it has been created.
 */
#include "client/editeur.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/console.h"

std::string EditeurExterne::commande() const {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* valeur = std::getenv(variable);
    // A variable that is set but empty counts as unset.
    if (valeur != nullptr && *valeur != '\0') return valeur;
  }
  return "vi";
}

bool EditeurExterne::editer(const std::string& initial, std::string* resultat) {
  const char* dossier = std::getenv("TMPDIR");
  std::string chemin =
      std::string(dossier != nullptr && *dossier ? dossier : "/tmp") + "/wikiclient-XXXXXX";
  const int fd = ::mkstemp(chemin.data());
  if (fd < 0) {
    console::erreurSysteme("mkstemp");
    return false;
  }
  // A short write counts as a failure, so the editor never opens a truncated text.
  const bool ecrit =
      ::write(fd, initial.data(), initial.size()) == static_cast<ssize_t>(initial.size());
  ::close(fd);
  bool reussi = false;
  if (ecrit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The path travels as the shell's first argument, not inside the script, so spaces or quotes
      // in TMPDIR are not interpreted.
      const std::string script = commande() + " \"$1\"";
      ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", chemin.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int statut = 0;
    // A signal can interrupt the wait; it is resumed so that the file is not read while the editor
    // still runs.
    while (pid > 0 && ::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    if (pid > 0 && WIFEXITED(statut) && WEXITSTATUS(statut) == 0) {
      std::ifstream fichier(chemin, std::ios::binary);
      std::ostringstream tout;
      tout << fichier.rdbuf();
      *resultat = tout.str();
      // An emptied file still succeeds: copying nothing marks `tout` as failed, not `fichier`.
      reussi = static_cast<bool>(fichier);
    }
  }
  ::unlink(chemin.c_str());
  return reussi;
}

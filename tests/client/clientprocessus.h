#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/mutex.h"

namespace wikitest {

using namespace std::chrono_literals;

// The built wikiclient run as a child process: its standard input a pipe (or, with
// `terminal`, both ends on a pseudo-terminal), its output captured. The process is
// killed at destruction if still running.
class ClientProcessus {
 public:
  ClientProcessus() = default;
  ~ClientProcessus();
  ClientProcessus(const ClientProcessus&) = delete;
  ClientProcessus& operator=(const ClientProcessus&) = delete;

  // `environnement` entries "NOM=valeur" are added to the inherited environment.
  bool demarrer(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environnement = {}, bool terminal = false);
  void ecrire(const std::string& texte);
  void fermerEntree();
  // Waits until the output holds `texte` `occurrences` times.
  bool attendreSortie(const std::string& texte, std::chrono::milliseconds delai = 10s,
                      int occurrences = 1);
  std::string sortie();
  // The exit status, or -1 when the process has not ended within `delai`.
  int attendreFin(std::chrono::milliseconds delai = 10s);

 private:
  void lire(int fd);

  pid_t pid_ = -1;
  int entree_ = -1;
  bool terminal_ = false;
  Mutex verrou_;
  CondVar change_;  // the output grew or ended (waited on with verrou_)
  std::string sortie_ GUARDED_BY(verrou_);
  bool sortieFermee_ GUARDED_BY(verrou_) = false;  // the reader saw the end of the output
  std::thread lecteur_;
};

}  // namespace wikitest

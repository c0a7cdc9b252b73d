#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace wikitest {

using namespace std::chrono_literals;

// Runs `cmake --install` of the project's build directory into `prefixe`. False when the
// install failed; `journal` then holds its output.
bool installer(const std::string& prefixe, std::string& journal);

// An installed server program run as an operator runs it: from a data directory of its
// own (its working directory), by its installed path, with no `main` in that directory.
// The directory holds `parametres` (the announce goes to a loopback address); standard
// output and error go to a file beside it. The process group is killed at destruction.
class ServeurInstalle {
 public:
  // `programme`: the installed main; `repertoire`: the data directory (created).
  ServeurInstalle(std::string programme, std::string repertoire);
  ~ServeurInstalle();
  ServeurInstalle(const ServeurInstalle&) = delete;
  ServeurInstalle& operator=(const ServeurInstalle&) = delete;

  // Starts the program with `entree` on its standard input (kept open).
  bool demarrer(const std::string& entree);
  // Waits until the console holds `texte` at least `occurrences` times.
  bool attendreConsole(const std::string& texte, std::chrono::milliseconds delai,
                       int occurrences = 1) const;
  std::string console() const;
  void tuer();

 private:
  std::string programme_;
  std::string repertoire_;
  std::string journal_;
  pid_t pid_ = -1;
  int entree_ = -1;
};

}  // namespace wikitest

#include "console.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace console {
namespace {

// One output stream shared by every thread. A piece is appended to the pending text
// under a short lock; the first thread that finds no writer at work becomes the writer
// and writes (and flushes) everything pending, batch after batch, until nothing is left.
// Pieces thus never interleave, keep their order, and reach the stream at once, without
// every thread queueing for the stream's write.
class Flux {
 public:
  explicit Flux(FILE* f) : flux_(f) {}

  void ecrire(std::string_view texte, bool finDeLigne) {
    std::unique_lock<std::mutex> garde(verrou_);
    enAttente_.append(texte);
    if (finDeLigne) enAttente_.push_back('\n');
    if (ecrivain_) return;  // the writer at work takes this piece with its next batch
    ecrivain_ = true;
    while (!enAttente_.empty()) {
      lot_.swap(enAttente_);
      garde.unlock();
      std::fwrite(lot_.data(), 1, lot_.size(), flux_);
      std::fflush(flux_);
      lot_.clear();
      garde.lock();
    }
    ecrivain_ = false;
    vide_.notify_all();
  }

  // Returns once every piece written so far has reached the stream.
  void vider() {
    std::unique_lock<std::mutex> garde(verrou_);
    vide_.wait(garde, [this] { return !ecrivain_ && enAttente_.empty(); });
  }

 private:
  FILE* const flux_;
  std::mutex verrou_;
  std::condition_variable vide_;
  std::string enAttente_;  // guarded by verrou_
  std::string lot_;        // used by the writer at work only
  bool ecrivain_ = false;  // guarded by verrou_
};

Flux& sortie() {
  static Flux f(stdout);
  return f;
}

Flux& erreurs() {
  static Flux f(stderr);
  return f;
}

}  // namespace

void ligne(std::string_view t) { sortie().ecrire(t, true); }

void vider() {
  sortie().vider();
  erreurs().vider();
}

void texte(std::string_view t) { sortie().ecrire(t, false); }

void erreurSysteme(const char* libelle) {
  const int numero = errno;
  std::string message(libelle);
  if (!message.empty()) message += ": ";
  message += std::strerror(numero);
  erreurs().ecrire(message, true);
  errno = numero;
}

}  // namespace console

#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace console {
namespace {

std::mutex& verrouConsole() {
  static std::mutex verrou;
  return verrou;
}

void ecrire(FILE* flux, std::string_view texte, bool finDeLigne) {
  std::lock_guard<std::mutex> garde(verrouConsole());
  std::fwrite(texte.data(), 1, texte.size(), flux);
  if (finDeLigne) std::fputc('\n', flux);
  std::fflush(flux);
}

}  // namespace

void ligne(std::string_view t) { ecrire(stdout, t, true); }

void texte(std::string_view t) { ecrire(stdout, t, false); }

void erreurSysteme(const char* libelle) {
  const int numero = errno;
  std::string message(libelle);
  if (!message.empty()) message += ": ";
  message += std::strerror(numero);
  ecrire(stderr, message, true);
  errno = numero;
}

}  // namespace console

/*
 * Polls the input and the connection together, gathers input bytes in tampon and executes complete
 * lines in order, ending with "quit" unless a command has already ended the session.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "client/boucles.h"

int boucleScript(Session& session, Connexion& connexion, int fd) {
  std::string tampon;
  bool finEntree = false;
  while (!finEntree) {
    pollfd attente[2] = {{fd, POLLIN, 0}, {connexion.descripteur(), POLLIN, 0}};
    if (::poll(attente, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (attente[1].revents != 0) session.montrerArrivees();
    if (attente[0].revents == 0) continue;
    char morceau[4096];
    const ssize_t n = ::read(fd, morceau, sizeof morceau);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      finEntree = true;
      // A last line without a line end gets one here, so the loop below still executes it.
      if (!tampon.empty()) tampon += '\n';
    } else {
      tampon.append(morceau, static_cast<std::size_t>(n));
    }
    std::size_t fin;
    // One read may carry several lines or part of one: "who\nls" executes who and keeps "ls" for
    // the next read.
    while ((fin = tampon.find('\n')) != std::string::npos) {
      const std::string ligne = tampon.substr(0, fin);
      tampon.erase(0, fin + 1);
      if (session.executer(ligne) == Session::Suite::kTerminer) return session.enEchec() ? 1 : 0;
      session.montrerArrivees();
    }
  }
  session.montrerArrivees();
  session.executer("quit");
  return session.enEchec() ? 1 : 0;
}

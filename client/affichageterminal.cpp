#include "client/affichageterminal.h"

#include <editline/readline.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "client/textesclient.h"
#include "common/console.h"

void AffichageTerminal::ligneAuDessus(const std::string& ligne) {
  if (!enSaisie_) {
    console::ligne(ligne);
    return;
  }
  // Back to the start of the line being typed, cleared; libedit draws it again below.
  console::texte("\r\033[K");
  console::ligne(ligne);
  rl_forced_update_display();
}

void AffichageTerminal::arrivee(const Message& message) { ligneAuDessus(ligneArrivee(message)); }

void AffichageTerminal::phrase(std::string_view texte) { ligneAuDessus(std::string(texte)); }

bool AffichageTerminal::motDePasse(std::string_view invite, std::string* motDePasse) {
  console::texte(invite);
  termios avant{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &avant) == 0;
  if (terminal) {
    termios sansEcho = avant;
    sansEcho.c_lflag &= static_cast<tcflag_t>(~ECHO);
    sansEcho.c_lflag |= ICANON;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sansEcho);
  }
  motDePasse->clear();
  bool lu = false;
  char c;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n' || c == '\r') {
      lu = true;
      break;
    }
    *motDePasse += c;
  }
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &avant);
  console::ligne("");
  return lu;
}

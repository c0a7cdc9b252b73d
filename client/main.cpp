// wikiclient: the terminal client of the wiki server.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "client/affichageterminal.h"
#include "client/boucles.h"
#include "client/connexion.h"
#include "client/decouverte.h"
#include "client/editeur.h"
#include "client/options.h"
#include "client/session.h"
#include "common/console.h"

namespace {

int decouvrir(const Options& options) {
  Decouverte decouverte;
  int entendus = 0;
  const bool ecoute = decouverte.ecouter(options.port, options.diffusion,
                                         std::chrono::seconds(options.secondesDecouverte),
                                         [&entendus](const std::string& adresse) {
                                           console::ligne(adresse);
                                           ++entendus;
                                         });
  return ecoute && entendus > 0 ? 0 : 1;
}

// Opens the script before connecting, so a wrong file name fails without contacting the server.
int dialoguer(const Options& options) {
  int entree = STDIN_FILENO;
  if (!options.script.empty()) {
    entree = ::open(options.script.c_str(), O_RDONLY | O_CLOEXEC);
    if (entree < 0) {
      console::ligne("Impossible d'ouvrir le script " + options.script + ".");
      return 1;
    }
  }
  Connexion connexion;
  std::string erreur;
  if (!connexion.ouvrir(options.hote, options.port, &erreur)) {
    console::ligne(erreur);
    return 1;
  }
  // --script turns interactive mode off even when standard input is a terminal.
  const bool interactif = options.script.empty() && ::isatty(STDIN_FILENO);
  // The connection, both displays and the editor are declared before the session that is built on
  // them, so they are destroyed after it.
  AffichageTerminal terminal;
  AffichageLignes lignes;
  EditeurExterne editeur;
  // The cast gives the two branches a common type, so the choice binds a reference to the existing
  // display.
  Session session(connexion, interactif ? static_cast<Affichage&>(terminal) : lignes, editeur,
                  !interactif, std::chrono::seconds(options.delaiReponse));
  if (interactif) return boucleInteractive(session, connexion, terminal);
  return boucleScript(session, connexion, entree);
}

// The line editor reads typed characters through the locale: in the "C" locale it drops
// every byte of an accented letter. The wire is UTF-8, so the client reads UTF-8, from the
// environment's locale when it is one, otherwise from C.UTF-8.
void lireEnUtf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    return;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  lireEnUtf8();
  const Options options = lireOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.mode) {
    case Options::Mode::kAide:
      console::texte(texteAide());
      return 0;
    case Options::Mode::kErreur:
      console::ligne(options.erreur);
      return 2;
    case Options::Mode::kDecouverte:
      return decouvrir(options);
    case Options::Mode::kSession:
      break;
  }
  return dialoguer(options);
}

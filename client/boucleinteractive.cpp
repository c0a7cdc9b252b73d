/*
 * Runs the prompt: one poll waits on both standard input and the server, so messages can appear
 * while a line is being typed. libedit hands a finished line to surLigne, which only stores it in
 * etat; the loop then removes the handler, executes the line and installs the handler again with a
 * fresh prompt. Completion takes its candidates from the command table or the session. History is
 * read before the first prompt and written back on the way out.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libedit's readline interface needs stdio declared first.
#include <editline/readline.h>

#include "client/affichageterminal.h"
#include "client/boucles.h"
#include "client/commandesclient.h"
#include "client/textesclient.h"
#include "common/console.h"

namespace {

constexpr int kTailleHistorique = 1000;
constexpr const char* kFichierHistorique = "/.wikiclient_history";

// State shared with libedit's callbacks, which take no user pointer.
struct Etat {
  Session* session = nullptr;
  bool ligneRecue = false;
  bool finEntree = false;
  std::string ligne;
  std::vector<std::string> candidats;
  std::size_t prochainCandidat = 0;
};
Etat etat;

void surLigne(char* ligne) {
  etat.ligneRecue = true;
  if (ligne == nullptr) {
    etat.finEntree = true;
  } else {
    etat.ligne = ligne;
    std::free(ligne);
  }
}

// libedit calls this with rang 0 to start a search, then again until it returns null, so
// prochainCandidat carries the position between calls. libedit frees the matches, hence the
// strdup.
char* candidatSuivant(const char* debut, int rang) {
  if (rang == 0) etat.prochainCandidat = 0;
  while (etat.prochainCandidat < etat.candidats.size()) {
    const std::string& c = etat.candidats[etat.prochainCandidat++];
    if (c.starts_with(debut)) return ::strdup(c.c_str());
  }
  return nullptr;
}

// First word: the command words; after "cd": the sub-categories; otherwise every name
// of the current category.
char** completer(const char* texte, int debut, int) {
  // Stops libedit from falling back to file names when nothing matches.
  rl_attempted_completion_over = 1;
  const std::string avant(rl_line_buffer, static_cast<std::size_t>(debut));
  const std::size_t premier = avant.find_first_not_of(" \t");
  if (premier == std::string::npos) {
    etat.candidats = motsCommencantPar("");
  } else {
    // For "cd co" with debut 3, avant is "cd " and mot is "cd", so nomsCourants gets true.
    const std::string mot = avant.substr(premier, avant.find_first_of(" \t", premier) - premier);
    etat.candidats = etat.session->nomsCourants(mot == "cd");
  }
  return rl_completion_matches(texte, candidatSuivant);
}

std::string fichierHistorique() {
  const char* maison = std::getenv("HOME");
  return maison == nullptr ? std::string() : std::string(maison) + kFichierHistorique;
}

}  // namespace

int boucleInteractive(Session& session, Connexion& connexion, AffichageTerminal& affichage) {
  etat.session = &session;
  rl_readline_name = "wikiclient";
  rl_attempted_completion_function = completer;
  const std::string historique = fichierHistorique();
  using_history();
  stifle_history(kTailleHistorique);
  if (!historique.empty()) read_history(historique.c_str());

  std::string invite = session.invite();
  rl_callback_handler_install(invite.c_str(), surLigne);
  affichage.setEnSaisie(true);
  bool terminer = false;
  while (!terminer) {
    pollfd attente[2] = {{STDIN_FILENO, POLLIN, 0}, {connexion.descripteur(), POLLIN, 0}};
    if (::poll(attente, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (attente[1].revents != 0) session.montrerArrivees();
    if (attente[0].revents != 0) rl_callback_read_char();
    if (!etat.ligneRecue) continue;
    etat.ligneRecue = false;
    rl_callback_handler_remove();
    // With the handler removed there is no typed line to redraw, so output from the command must
    // go straight to the console.
    affichage.setEnSaisie(false);
    if (etat.finEntree) {
      console::ligne("");
      session.executer("quit");
      break;
    }
    if (etat.ligne.find_first_not_of(" \t") != std::string::npos) add_history(etat.ligne.c_str());
    terminer = session.executer(etat.ligne) == Session::Suite::kTerminer;
    // Connexion may already hold messages it has read; poll looks only at the socket and would not
    // report them.
    session.montrerArrivees();
    if (terminer) break;
    invite = session.invite();
    rl_callback_handler_install(invite.c_str(), surLigne);
    affichage.setEnSaisie(true);
  }
  if (!historique.empty()) write_history(historique.c_str());
  return session.enEchec() ? 1 : 0;
}

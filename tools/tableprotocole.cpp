// Prints the Markdown table of the protocol's commands from the protocol's command table,
// so that docs/protocol.md cannot drift from the code (a test compares the two).
#include <cstdio>
#include <string>

#include "protocol/commandes.h"

namespace {

std::string code(int c) { return (c < 10 ? "0" : "") + std::to_string(c); }

const char* administrateur(protocole::Porte p) {
  switch (p) {
    case protocole::Porte::kNon:
      return "no";
    case protocole::Porte::kRefusNotice:
      return "yes (refusal with \"99#\")";
    case protocole::Porte::kRefus:
      return "yes";
  }
  return "";
}

const char* verrou(protocole::ModeVerrou v) {
  switch (v) {
    case protocole::ModeVerrou::kPartage:
      return "read";
    case protocole::ModeVerrou::kExclusif:
      return "write";
    case protocole::ModeVerrou::kParEtapes:
    case protocole::ModeVerrou::kEnLot:  // batches are the server's own affair
      return "in steps";
  }
  return "";
}

}  // namespace

int main() {
  std::printf(
      "| Code | Command | Fields from | Fields read | Administrator only | Server lock | What it "
      "does |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const protocole::Commande& c : protocole::tableServeur()) {
    const std::string depuis = c.champsDepuis < 0 ? "–" : std::to_string(c.champsDepuis);
    const std::string lus = c.champsDepuis < 0 ? "–"
                            : c.champsLus < 0  ? "one per \"#\""
                                               : std::to_string(c.champsLus);
    std::printf("| %s | `%s` | %s | %s | %s | %s | %s |\n", code(c.code).c_str(), c.nom,
                depuis.c_str(), lus.c_str(), administrateur(c.porte), verrou(c.verrou),
                c.description);
  }
  return 0;
}

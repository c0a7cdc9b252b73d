// Prints the Markdown table of the protocol's commands from the server's command table,
// so that docs/protocol.md cannot drift from the code (a test compares the two).
#include <cstdio>
#include <string>

#include "server/commandes.h"

namespace {

std::string code(int c) { return (c < 10 ? "0" : "") + std::to_string(c); }

const char* administrateur(Commande::Administrateur a) {
  switch (a) {
    case Commande::Administrateur::kNon:
      return "no";
    case Commande::Administrateur::kRefusNotice:
      return "yes (refusal with \"99#\")";
    case Commande::Administrateur::kRefus:
      return "yes";
  }
  return "";
}

const char* verrou(Wiki::ModeVerrou v) {
  switch (v) {
    case Wiki::ModeVerrou::kPartage:
      return "read";
    case Wiki::ModeVerrou::kExclusif:
      return "write";
    case Wiki::ModeVerrou::kParEtapes:
    case Wiki::ModeVerrou::kEnLot:  // batches are the server's own affair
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
  for (const Commande* c = debutTable(); c != finTable(); ++c) {
    const std::string depuis = c->champsDepuis < 0 ? "–" : std::to_string(c->champsDepuis);
    const std::string lus = c->champsDepuis < 0 ? "–"
                            : c->champsLus < 0  ? "one per \"#\""
                                                : std::to_string(c->champsLus);
    std::printf("| %s | `%s` | %s | %s | %s | %s | %s |\n", code(c->code).c_str(), c->nom,
                depuis.c_str(), lus.c_str(), administrateur(c->administrateur), verrou(c->verrou),
                c->description);
  }
  return 0;
}

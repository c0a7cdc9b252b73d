#include <csignal>
#include <memory>

#include "common/console.h"
#include "network/superviseur.h"
#include "search/lecteurs.h"
#include "server/textes.h"
#include "server/wiki.h"

int main(int argc, char** argv) {
  // A send to a vanished peer must never end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return lancerSuperviseur(argc, argv, [] {
    search::reglerProcessus();
    // The threads answering clients only hand their console lines over.
    console::ecrireEnArrierePlan();
    // Exec returns only when the listening socket could not be set up; the reboot
    // command ends the process itself after releasing what the server owns.
    auto wiki = std::make_unique<Wiki>(Wiki::kPort);
    wiki->envoieUdp(textes::kAnnonce);
    return wiki->Exec();
  });
}

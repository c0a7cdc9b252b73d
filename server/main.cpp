#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string_view>

#include "accounts/hierarchieutilisateur.h"
#include "common/console.h"
#include "network/superviseur.h"
#include "search/lecteurs.h"
#include "server/premierdemarrage.h"
#include "server/restauration.h"
#include "server/textes.h"
#include "server/wiki.h"

int main(int argc, char** argv) {
  // A send to a vanished peer must never end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // "main --restaurer ARCHIVE": a data directory made from a backup here, then the end.
  if (argc == 3 && std::string_view(argv[1]) == "--restaurer") {
    const int statut = restaurerArchive(argv[2]);
    console::vider();
    return statut;
  }
  return lancerSuperviseur(argc, argv, [] {
    search::reglerProcessus();
    // The threads answering clients only hand their console lines over.
    console::ecrireEnArrierePlan();
    // A first start asks its questions on the console; without the four answers the
    // server is not configured and its process ends with status 1.
    std::unique_ptr<Wiki> wiki;
    try {
      wiki = std::make_unique<Wiki>(
          Wiki::kPort, [] { return premierdemarrage::demander(std::cin, STDIN_FILENO); });
    } catch (const ConfigurationAbsente&) {
      console::vider();
      return 1;
    }
    // Exec returns only when the listening socket could not be set up; the reboot
    // command ends the process itself after releasing what the server owns.
    wiki->annonce().diffuser();
    return wiki->Exec();
  });
}

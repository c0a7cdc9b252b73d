#include <csignal>

#include "superviseur.h"
#include "textes.h"
#include "wiki.h"

int main(int argc, char** argv) {
  // A send to a vanished peer must never end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return lancerSuperviseur(argc, argv, [] {
    // The reboot command ends the process after releasing what the server owns; the
    // object itself is never destroyed otherwise.
    auto* wiki = new Wiki(Wiki::kPort);
    wiki->envoieUdp(textes::kAnnonce);
    return wiki->Exec();
  });
}

#include "web/demandes.h"

#include "protocol/codes.h"
#include "protocol/requetes.h"

namespace {

constexpr std::string_view kFinDeLigne =
    "Les noms et les messages ne peuvent contenir ni « # » ni retour à la ligne.";

}  // namespace

Demande construireDemande(int code, const std::vector<std::string>& champs) {
  // A line end would reach the server inside a name or a message, where no page shows it
  // as it is: refused here as "#" is by the protocol's builder.
  for (const std::string& champ : champs) {
    if (champ.find_first_of("\r\n") != std::string::npos)
      return Demande{{}, std::string(kFinDeLigne)};
  }
  const protocole::Requete requete = protocole::construire(code, champs);
  if (!requete.valide()) return Demande{{}, requete.raison()};
  return Demande{requete.texte(), {}};
}

std::size_t tailleMaxMessage(const std::string& destinataire) {
  return protocole::octetsDisponibles(codes::kEnvoyerMessage, {destinataire, std::string()}, 1);
}

#include "protocol/phrases.h"

#include <algorithm>

#include "protocol/commandes.h"
#include "protocol/protocole.h"

namespace phrases {

Sorte sorteDe(int code, std::string_view reponse) {
  if (reponse.starts_with(protocole::kMarqueNotice) ||
      reponse.starts_with(protocole::kMarqueMessage)) {
    return Sorte::kAvis;
  }
  const protocole::Commande* commande = protocole::commandeServeur(code);
  const bool succes =
      commande != nullptr &&
      std::any_of(commande->succes.begin(), commande->succes.end(),
                  [&](const protocole::FormeSucces& f) { return f.reconnait(reponse); });
  return succes ? Sorte::kSucces : Sorte::kRefus;
}

bool estSucces(int code, std::string_view reponse) {
  return sorteDe(code, reponse) == Sorte::kSucces;
}

std::string avisSuivi(std::string_view auteur, std::string_view action, std::string_view chemin) {
  std::string avis(kAvisSuivi);
  avis.append(auteur).append(" a ").append(action).append(" ").append(chemin).append(".");
  return avis;
}

std::string actionRenomme(std::string_view nouveauNom) {
  return std::string(kActionRenomme).append(nouveauNom);
}

std::string actionDeplace(std::string_view nouveauChemin) {
  return std::string(kActionDeplace).append(nouveauChemin);
}

std::string actionRestaure(int revision) {
  return std::string(kActionRestaure).append(std::to_string(revision)).append(kDe);
}

std::string actionJoint(std::string_view fichier) {
  return std::string(kActionJoint).append(fichier).append(kA);
}

std::string avisAutresChangements(long long nombre) {
  return std::string(kAvisSuivi).append(std::to_string(nombre)).append(kAutresChangements);
}

}  // namespace phrases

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

}  // namespace phrases

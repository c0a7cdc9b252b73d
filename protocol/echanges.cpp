#include "protocol/echanges.h"

#include <algorithm>
#include <cstdlib>

#include "protocol/protocole.h"

namespace echanges {

bool estInvitation(std::string_view reponse, std::string* reste) {
  if (!reponse.starts_with(protocole::kInvitationTexte)) return false;
  *reste = std::string(reponse.substr(protocole::kInvitationTexte.size()));
  return true;
}

bool longueurAnnoncee(std::string_view reponse, std::size_t* longueur) {
  if (!protocole::estLongueur(reponse)) return false;
  *longueur = std::strtoull(std::string(reponse).c_str(), nullptr, 10);
  return true;
}

std::vector<std::string> messagesTeleversement(std::string_view texte) {
  std::vector<std::string> messages = {protocole::messageLongueur(texte.size())};
  for (std::string_view morceau : protocole::morceauxDeTexte(texte)) {
    messages.emplace_back(morceau);
  }
  return messages;
}

bool retirerOctetsNuls(std::string* texte) { return std::erase(*texte, '\0') > 0; }

}  // namespace echanges

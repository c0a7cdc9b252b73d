#include "protocol/commandes.h"

#include <algorithm>
#include <array>

#include "protocol/tablecommandes.h"

namespace protocole {

std::span<const Commande> tableServeur() { return lignes::kCommandes; }

const Commande* commandeServeur(int code) {
  // A request's code is two digits: one slot per possible code, filled once.
  static const std::array<const Commande*, 100> index = [] {
    std::array<const Commande*, 100> i{};
    for (const Commande& c : tableServeur()) i[static_cast<std::size_t>(c.code)] = &c;
    return i;
  }();
  if (code < 0 || code >= static_cast<int>(index.size())) return nullptr;
  return index[static_cast<std::size_t>(code)];
}

bool FormeSucces::reconnait(std::string_view reponse) const {
  if (entiere) return reponse == avant;
  if (!sauf.empty() && reponse.starts_with(sauf)) return false;
  if (reponse.size() <= avant.size() + milieu.size() + apres.size()) return false;
  if (!reponse.starts_with(avant) || !reponse.ends_with(apres)) return false;
  const std::string_view nomme =
      reponse.substr(avant.size(), reponse.size() - avant.size() - apres.size());
  return nomme.find(milieu) != std::string_view::npos;
}

Champs lireChamps(const Commande& commande, std::string_view requete) {
  if (commande.champsDepuis < 0) return {};
  const std::size_t longueur = requete.size();
  const auto nombre =
      commande.champsLus == kChampsParDiese
          ? static_cast<std::size_t>(std::count(requete.begin(), requete.end(), '#'))
          : static_cast<std::size_t>(commande.champsLus);
  Champs champs;
  champs.reserve(nombre);
  std::size_t p = static_cast<std::size_t>(commande.champsDepuis);
  for (std::size_t i = 0; i < nombre; ++i) {
    const std::size_t debut = p < longueur ? p : longueur;
    std::size_t fin = requete.find('#', debut);
    if (fin == std::string_view::npos) fin = longueur;
    champs.emplace_back(requete.substr(debut, fin - debut));
    p = fin + 1;
  }
  return champs;
}

}  // namespace protocole

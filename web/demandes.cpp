#include "web/demandes.h"

#include "client/codes.h"
#include "client/protocole.h"

namespace {

constexpr std::string_view kSeparateurOuFinDeLigne =
    "Les noms et les messages ne peuvent contenir ni « # » ni retour à la ligne.";
constexpr std::string_view kOctetNul = "La demande contient un octet nul : elle n'est pas envoyée.";
constexpr std::string_view kNomTropLong = "Le nom est trop long.";
constexpr std::string_view kMotsTropLongs = "Les mots cherchés sont trop longs.";

bool estTexteLibre(int code, std::size_t champ) {
  return (code == codes::kEnvoyerMessage && champ == 1) || (code == codes::kChercher && champ == 1);
}

}  // namespace

Demande construireDemande(int code, const std::vector<std::string>& champs) {
  Demande d;
  const protocole::CommandeServeur* commande = protocole::commandeServeur(code);
  if (commande == nullptr) {
    d.refus = "Cette commande n'existe pas.";
    return d;
  }
  for (const std::string& champ : champs) {
    if (champ.find('\0') != std::string::npos) {
      d.refus = kOctetNul;
      return d;
    }
    if (champ.find_first_of("#\r\n") != std::string::npos) {
      d.refus = kSeparateurOuFinDeLigne;
      return d;
    }
  }
  d.texte = protocole::construireRequete(*commande, champs);
  if (d.texte.size() <= protocole::kTailleMaxRequete) return d;
  // Too long: the sentence names the field the person can shorten.
  std::size_t plusLong = 0;
  for (std::size_t i = 1; i < champs.size(); ++i) {
    if (champs[i].size() > champs[plusLong].size()) plusLong = i;
  }
  if (code == codes::kEnvoyerMessage && !champs.empty()) {
    d.refus = "Le message est trop long : " + std::to_string(tailleMaxMessage(champs[0])) +
              " caractères au plus.";
  } else if (estTexteLibre(code, plusLong)) {
    d.refus = kMotsTropLongs;
  } else {
    d.refus = kNomTropLong;
  }
  d.texte.clear();
  return d;
}

std::size_t tailleMaxMessage(const std::string& destinataire) {
  const std::string vide = protocole::construireRequete(
      *protocole::commandeServeur(codes::kEnvoyerMessage), {destinataire, std::string()});
  return vide.size() >= protocole::kTailleMaxRequete ? 0
                                                     : protocole::kTailleMaxRequete - vide.size();
}

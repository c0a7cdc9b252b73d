// Field extraction: any text, start position and count, against the rule the protocol
// gives (count -1 is one field per "#" of the whole text; each field runs to the next "#"
// or the end; a field the text does not reach is empty), and every command's field
// reading, as the dispatcher cuts it, on any request.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/environnementfuzz.h"
#include "protocol/commandes.h"
#include "server/commandes.h"

namespace {

std::vector<std::string> reference(int debut, int nombre, char separateur,
                                   const std::string& texte) {
  if (nombre == -1) {
    nombre = 0;
    for (char c : texte) nombre += c == separateur ? 1 : 0;
  }
  std::vector<std::string> champs;
  std::size_t p = static_cast<std::size_t>(debut);
  for (int i = 0; i < nombre; ++i) {
    std::string champ;
    while (p < texte.size() && texte[p] != separateur) champ += texte[p++];
    champs.push_back(champ);
    ++p;
  }
  return champs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  if (taille < 3) return 0;
  const int debut = donnees[0] % 48;
  const int nombre = static_cast<int>(donnees[1] % 24) - 1;
  // The dispatcher reads a request up to its first zero byte, as the server's read gives it.
  std::string texte(reinterpret_cast<const char*>(donnees) + 3, taille - 3);
  texte = texte.substr(0, texte.find('\0'));
  protocole::Commande ligne{};
  ligne.champsDepuis = debut;
  ligne.champsLus = nombre == -1 ? protocole::kChampsParDiese : nombre;
  FUZZ_VERIFIER(protocole::lireChamps(ligne, texte) == reference(debut, nombre, '#', texte),
                "lireChamps differs from the rule");
  const Commande* commande = trouverCommande(codeDeRequete(texte.c_str()));
  if (commande != nullptr) {
    const auto lus = protocole::lireChamps(*commande, texte);
    if (commande->champsDepuis >= 0) {
      FUZZ_VERIFIER(lus == reference(commande->champsDepuis, commande->champsLus, '#', texte),
                    "lireChamps differs from the command table");
    } else {
      FUZZ_VERIFIER(lus.empty(), "fields read for a command without fields");
    }
  }
  return 0;
}

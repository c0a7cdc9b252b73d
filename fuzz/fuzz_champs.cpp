// Field extraction: any text, start position, count and separator, against the rule the
// protocol gives (count -1 is one field per separator of the whole text; each field runs
// to the next separator or the end; a field the text does not reach is empty), and every
// command's field reading on any request.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/environnementfuzz.h"
#include "server/commandes.h"
#include "server/wiki.h"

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

Wiki* wiki() {
  static std::unique_ptr<Wiki> instance = [] {
    fuzz::vider();
    fuzz::installerWikiDeBase();
    return std::make_unique<Wiki>(Wiki::kPort);
  }();
  return instance.get();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  wiki();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  if (taille < 3) return 0;
  const int debut = donnees[0] % 48;
  const int nombre = static_cast<int>(donnees[1] % 24) - 1;
  const char separateur = static_cast<char>(donnees[2]);
  // The handlers read a request as a C text: up to its first zero byte.
  std::string texte(reinterpret_cast<const char*>(donnees) + 3, taille - 3);
  texte = texte.substr(0, texte.find('\0'));
  const auto champs = wiki()->extractionDonnees(debut, nombre, separateur, texte.c_str());
  FUZZ_VERIFIER(champs == reference(debut, nombre, separateur, texte),
                "extractionDonnees differs from the rule");
  const Commande* commande = trouverCommande(codeDeRequete(texte.c_str()));
  const auto lus = wiki()->lireChamps(texte.c_str());
  if (commande != nullptr && commande->champsDepuis >= 0) {
    FUZZ_VERIFIER(lus == reference(commande->champsDepuis, commande->champsLus, '#', texte),
                  "lireChamps differs from the command table");
  } else {
    FUZZ_VERIFIER(lus.empty(), "fields read for a command without fields");
  }
  return 0;
}

// The requests wikiweb sends, checked before they leave: each fits one read of the server
// (1024 bytes) or is refused with a sentence that says which field to shorten.
#include "web/demandes.h"

#include <gtest/gtest.h>

#include "protocol/codes.h"

namespace {

using std::string;

TEST(Demande, FitsOneReadOrIsRefusedWithItsReason) {
  // "04 ls#" + path: 1024 bytes in all at most.
  const string chemin1018 = "root/" + string(1018 - 5, 'a');
  struct Cas {
    int code;
    std::vector<string> champs;
    string refus;  // empty: sent
  };
  const string kNom = "Le nom est trop long.";
  const std::vector<Cas> cas = {
      {codes::kLs, {chemin1018}, ""},
      {codes::kLs, {chemin1018 + "a"}, kNom},
      {codes::kMkCat, {"root", string(1024 - 14, 'g')}, ""},
      {codes::kMkCat, {"root", string(1024 - 14 + 1, 'g')}, kNom},
      {codes::kMkGrp, {string(1024 - 9, 'g')}, ""},
      {codes::kMkGrp, {string(1024 - 9 + 1, 'g')}, kNom},
      {codes::kIdentification, {string(1024 - 4 - 40, 'n'), string(40, 'f')}, ""},
      {codes::kIdentification, {string(1024 - 4 - 40 + 1, 'n'), string(40, 'f')}, kNom},
      {codes::kChercher, {"root", string(1024 - 12 - 5, 'm')}, ""},
      {codes::kChercher,
       {"root", string(1024 - 12 - 5 + 1, 'm')},
       "La recherche est trop longue : 1007 caractères au plus."},
      // A message shares the read with the recipient's name: the figure is what is left.
      {codes::kEnvoyerMessage, {"bob", string(1024 - 12, 'x')}, ""},
      {codes::kEnvoyerMessage,
       {"bob", string(1024 - 12 + 1, 'x')},
       "Le message est trop long : 1012 caractères au plus."},
      {codes::kEnvoyerMessage,
       {"bob", string(5000, 'x')},
       "Le message est trop long : 1012 caractères au plus."},
      {codes::kEnvoyerMessage,
       {"alice", string(2000, 'x')},
       "Le message est trop long : 1010 caractères au plus."},
      // What would cut a request into fields or commands never travels, whatever its length.
      {codes::kMkCat,
       {"root", string("a\0b", 3)},
       "Le nom contient un octet nul, que le serveur ne sait pas recevoir."},
      {codes::kMkCat,
       {"root", "a#15xxxxxxxg"},
       "Argument refusé : « # » sépare les champs des requêtes et ne peut pas figurer dans un "
       "nom."},
      {codes::kEnvoyerMessage,
       {"bob", "a#15xxxxxxxg"},
       "Message refusé : il contient « # », où le serveur couperait le texte."},
      {codes::kEnvoyerMessage,
       {"bob", "a\n00"},
       "Les noms et les messages ne peuvent contenir ni « # » ni retour à la ligne."},
  };
  for (const Cas& c : cas) {
    const Demande d = construireDemande(c.code, c.champs);
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.champs.back().size()));
    EXPECT_EQ(d.refus, c.refus);
    if (c.refus.empty()) {
      EXPECT_LE(d.texte.size(), 1024u);
      EXPECT_TRUE(d.texte.ends_with(c.champs.back()));
    } else {
      EXPECT_TRUE(d.texte.empty());
    }
  }
  EXPECT_EQ(tailleMaxMessage("bob"), 1012u);
  EXPECT_EQ(tailleMaxMessage(string(1100, 'b')), 0u);
}

}  // namespace

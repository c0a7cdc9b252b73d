/*
 * Checks construire(), which turns a command code and its fields into a request, or into a refusal
 * whose raison() is the sentence shown to the user. The tests read the result in that order:
 * valide() first, then texte() or raison(). They cover the length limit field by field, lengths
 * counted in bytes, the two bytes a field may not hold, and the exact text of accepted requests.
 * octetsDisponibles() is checked beside them, as it gives the room left for one field before the
 * request is built.
 */
#include "protocol/requetes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/codes.h"

namespace {

using protocole::construire;

// The count is of repetitions, not bytes: fois(506, "é") is 1012 bytes long, and a count of 0
// gives an empty text.
std::string fois(std::size_t n, std::string_view motif = "a") {
  std::string texte;
  for (std::size_t i = 0; i < n; ++i) texte += motif;
  return texte;
}

// For each command kind, one field grown around the longest it may be: the builder takes
// every length up to that one, as a request of at most one server read, and refuses the
// next ones with the sentence that names the field. The longest lengths are worked out by
// hand from the layouts ("05#mkCa#root#" is 14 bytes before the name, and so on).
TEST(Requetes, LongueursAutourDeLaLimite) {
  using Champs = std::function<std::vector<std::string>(std::size_t)>;
  const struct {
    const char* quoi;
    int code;
    Champs champs;
    // The limit is 1024 bytes less everything around the field: "04#ls#" takes 6, which leaves
    // 1018 for the path.
    std::size_t plusLong;
    std::string refus;
  } cas[] = {
      {"ls: a path", codes::kLs, [](std::size_t n) { return std::vector{fois(n)}; }, 1018,
       "Le nom est trop long."},
      {"mkCat: a name", codes::kMkCat,
       [](std::size_t n) {
         return std::vector<std::string>{"root", fois(n)};
       },
       1010, "Le nom est trop long."},
      {"mkCat: a path", codes::kMkCat,
       [](std::size_t n) {
         // What follows the field counts too: "05#mkCat#" is 9 bytes and "#td" is 3, so 1012
         // remain.
         return std::vector<std::string>{fois(n), "td"};
       },
       1012, "Le nom est trop long."},
      {"cat: a name", codes::kCat,
       [](std::size_t n) {
         return std::vector<std::string>{"root/cours", fois(n)};
       },
       1006, "Le nom est trop long."},
      {"mdArt: a new name, per #", codes::kMdArt,
       [](std::size_t n) {
         return std::vector<std::string>{"root", "notes", fois(n)};
       },
       1004, "Le nom est trop long."},
      {"login: a name beside its digest", codes::kIdentification,
       [](std::size_t n) {
         // "00#", the "#" between the fields and the 40 characters of the digest take 44 bytes,
         // leaving 980.
         return std::vector<std::string>{fois(n), fois(40, "f")};
       },
       980, "Le nom est trop long."},
      {"mkGrp: a group's name", codes::kMkGrp, [](std::size_t n) { return std::vector{fois(n)}; },
       1015, "Le nom est trop long."},
      {"send: a message", codes::kEnvoyerMessage,
       [](std::size_t n) {
         return std::vector<std::string>{"bob", fois(n)};
       },
       1012, "Le message est trop long : 1012 caractères au plus."},
      {"send: a message to a longer name", codes::kEnvoyerMessage,
       [](std::size_t n) {
         // "22#send#", 100 bytes of name and a "#" make 109, so 915 remain; the figure in the
         // refusal has to follow the recipient's length.
         return std::vector<std::string>{fois(100, "b"), fois(n)};
       },
       915, "Le message est trop long : 915 caractères au plus."},
      {"send: a recipient that leaves no room", codes::kEnvoyerMessage,
       [](std::size_t n) {
         // With an empty message the name may reach 1015 bytes, and beyond that the refusal names
         // the recipient, since shortening the message could not help.
         return std::vector<std::string>{fois(n), ""};
       },
       1015, "Le nom est trop long."},
      {"chercher: the words", codes::kChercher,
       [](std::size_t n) {
         return std::vector<std::string>{"root", fois(n)};
       },
       1007, "La recherche est trop longue : 1007 caractères au plus."},
      {"catRevision: a number", codes::kCatRevision,
       [](std::size_t n) {
         return std::vector<std::string>{"root", "notes", fois(n, "7")};
       },
       998, "Le nombre est trop long."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.quoi);
    for (std::size_t n : {c.plusLong - 1, c.plusLong, c.plusLong + 1, c.plusLong + 2000}) {
      SCOPED_TRACE(n);
      const protocole::Requete requete = construire(c.code, c.champs(n));
      if (n <= c.plusLong) {
        ASSERT_TRUE(requete.valide()) << requete.raison();
        EXPECT_LE(requete.texte().size(), protocole::kTailleMaxRequete);
        // The longest length must fill the request exactly and the one below must not, which shows
        // that the limit is neither too high nor too low.
        EXPECT_EQ(requete.texte().size() == protocole::kTailleMaxRequete, n == c.plusLong);
      } else {
        ASSERT_FALSE(requete.valide());
        EXPECT_EQ(requete.raison(), c.refus);
      }
    }
  }
}

// A figure counts bytes of UTF-8: 1012 bytes are 506 "é".
TEST(Requetes, UnMessageSeCompteEnOctets) {
  EXPECT_TRUE(construire(codes::kEnvoyerMessage, {"bob", fois(506, "é")}).valide());
  EXPECT_EQ(construire(codes::kEnvoyerMessage, {"bob", fois(507, "é")}).raison(),
            "Le message est trop long : 1012 caractères au plus.");
  // The last argument is the position of the field asked about. What that field already holds is
  // not deducted: "déjà écrit" still leaves 1012, whereas two more bytes in the recipient leave
  // 1010.
  EXPECT_EQ(protocole::octetsDisponibles(codes::kEnvoyerMessage, {"bob", "déjà écrit"}, 1), 1012u);
  EXPECT_EQ(protocole::octetsDisponibles(codes::kEnvoyerMessage, {"bobby", ""}, 1), 1010u);
  // A recipient that fills the request leaves no room, and is what gets named.
  EXPECT_EQ(protocole::octetsDisponibles(codes::kEnvoyerMessage, {fois(1015), ""}, 1), 0u);
  EXPECT_EQ(construire(codes::kEnvoyerMessage, {fois(1015), "x"}).raison(),
            "Le nom est trop long.");
}

// A zero byte would end the server's read of the request, a "#" would cut the field.
TEST(Requetes, OctetNulEtSeparateur) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, where a plain literal would be cut at the first one. The
  // sentence depends on the field as well as the byte: a "#" in the message and a "#" in its
  // recipient get different reasons. Code 99 belongs to no command and is refused before fields
  // matter.
  const struct {
    int code;
    std::vector<std::string> champs;
    const char* raison;
  } cas[] = {
      {codes::kMkCat,
       {"root", "a\0b"s},
       "Le nom contient un octet nul, que le serveur ne sait pas recevoir."},
      {codes::kEnvoyerMessage,
       {"bob", "salut\0"s},
       "Le message contient un octet nul, que le serveur ne sait pas recevoir."},
      {codes::kChercher,
       {"root", "\0"s},
       "La recherche contient un octet nul, que le serveur ne sait pas recevoir."},
      {codes::kEnvoyerMessage,
       {"bob", "a#b"},
       "Message refusé : il contient « # », où le serveur couperait le texte."},
      {codes::kMkCat,
       {"root", "a#b"},
       "Argument refusé : « # » sépare les champs des requêtes et ne peut pas figurer dans un "
       "nom."},
      {codes::kEnvoyerMessage,
       {"b#b", "salut"},
       "Argument refusé : « # » sépare les champs des requêtes et ne peut pas figurer dans un "
       "nom."},
      {99, {}, "Commande inconnue du serveur."},
  };
  for (const auto& c : cas) {
    const protocole::Requete requete = construire(c.code, c.champs);
    EXPECT_FALSE(requete.valide()) << c.raison;
    EXPECT_EQ(requete.raison(), c.raison);
  }
}

TEST(Requetes, UneRequeteAccepteeEstCelleDeLaTable) {
  const protocole::Requete requete = construire(codes::kEnvoyerMessage, {"bob", "bonjour à toi"});
  ASSERT_TRUE(requete.valide());
  EXPECT_EQ(requete.texte(), "22#send#bob#bonjour à toi");
  // A command without fields ends at its word, with no "#" after it.
  EXPECT_EQ(construire(codes::kDeconnexion, {}).texte(), "86#quit");
}

}  // namespace

/*
 * Checks a command's fields, builds the request, and returns either its text or a sentence saying
 * why it was refused. construire looks for zero bytes and "#" field by field, then measures the
 * whole request; only when that is too long does raisonTropLong choose the sentence. That choice
 * and octetsDisponibles share one computation, disponibles, so the room announced to a person
 * matches the limit applied on sending.
 */
#include "protocol/requetes.h"

#include <algorithm>

namespace protocole {

namespace {

// The sentences that refuse a field, by what it holds. "{}" stands for the figure.
struct Refus {
  const char* tropLong;
  const char* octetNul;
};

// Only the tropLong sentences of the free texts (message and search) hold "{}" and must go through
// avecChiffre; the others can be shown as they stand. A name takes the sentences after the switch.
Refus refusDe(Genre genre) {
  switch (genre) {
    case Genre::kMessage:
      return {"Le message est trop long : {} caractères au plus.",
              "Le message contient un octet nul, que le serveur ne sait pas recevoir."};
    case Genre::kRecherche:
      return {"La recherche est trop longue : {} caractères au plus.",
              "La recherche contient un octet nul, que le serveur ne sait pas recevoir."};
    case Genre::kNombre:
      return {"Le nombre est trop long.",
              "Le nombre contient un octet nul, que le serveur ne sait pas recevoir."};
    case Genre::kDroit:
      return {"Les droits sont trop longs.",
              "Les droits contiennent un octet nul, que le serveur ne sait pas recevoir."};
    case Genre::kOption:
      return {"L'option est trop longue.",
              "L'option contient un octet nul, que le serveur ne sait pas recevoir."};
    case Genre::kMotDePasse:
      return {"Le mot de passe est trop long.",
              "Le mot de passe contient un octet nul, que le serveur ne sait pas recevoir."};
    case Genre::kNom:
      break;
  }
  return {"Le nom est trop long.",
          "Le nom contient un octet nul, que le serveur ne sait pas recevoir."};
}

constexpr const char* kDieseDansMessage =
    "Message refusé : il contient « # », où le serveur couperait le texte.";
constexpr const char* kDieseDansArgument =
    "Argument refusé : « # » sépare les champs des requêtes et ne peut pas figurer dans un nom.";
constexpr const char* kCommandeInconnue = "Commande inconnue du serveur.";

bool estTexteLibre(Genre genre) { return genre == Genre::kMessage || genre == Genre::kRecherche; }

std::string avecChiffre(const char* phrase, std::size_t chiffre) {
  std::string texte(phrase);
  const std::size_t place = texte.find("{}");
  if (place != std::string::npos) texte.replace(place, 2, std::to_string(chiffre));
  return texte;
}

// Measures the room by building the request with the field emptied, so the prefix and the
// separators are counted. With a 10-byte prefix, another field of 20 bytes and one "#", reste is
// 31 and 993 bytes remain. champs is taken by value because the field is cleared; indice must be
// within it.
std::size_t disponibles(const Commande& commande, std::vector<std::string> champs,
                        std::size_t indice) {
  champs[indice].clear();
  const std::size_t reste = construireRequete(commande, champs).size();
  return reste >= kTailleMaxRequete ? 0 : kTailleMaxRequete - reste;
}

// Why a request too long for the server's read is refused: a free text is refused with
// the room the other fields leave it; otherwise the plusLong field is named.
std::string raisonTropLong(const Commande& commande, const std::vector<std::string>& champs) {
  std::size_t plusLong = 0;
  for (std::size_t i = 0; i < champs.size(); ++i) {
    const Genre genre = commande.genre(i);
    if (estTexteLibre(genre)) {
      // Zero room means the other fields alone fill the request, so shortening this text would not
      // help and the search for the longest field goes on.
      const std::size_t place = disponibles(commande, champs, i);
      if (place > 0 && champs[i].size() > place) return avecChiffre(refusDe(genre).tropLong, place);
    }
    if (champs[i].size() > champs[plusLong].size()) plusLong = i;
  }
  // On equal lengths the first field is kept. Replacing a free text's kind below also keeps a raw
  // "{}" out of the sentence, since no figure is filled in here.
  Genre genre = commande.genre(plusLong);
  // The free text has room for itself: the other fields are what is too long.
  if (estTexteLibre(genre)) genre = Genre::kNom;
  return refusDe(genre).tropLong;
}

}  // namespace

Requete Requete::acceptee(std::string texte) {
  Requete requete;
  requete.valide_ = true;
  requete.texte_ = std::move(texte);
  return requete;
}

Requete Requete::refusee(std::string raison) {
  Requete requete;
  requete.raison_ = std::move(raison);
  return requete;
}

// Field faults are reported before length, and the first faulty field decides the sentence. A
// request of exactly kTailleMaxRequete bytes is accepted.
Requete construire(int code, const std::vector<std::string>& champs) {
  const Commande* commande = commandeServeur(code);
  if (commande == nullptr) return Requete::refusee(kCommandeInconnue);
  for (std::size_t i = 0; i < champs.size(); ++i) {
    const Genre genre = commande->genre(i);
    if (champs[i].find('\0') != std::string::npos) {
      return Requete::refusee(refusDe(genre).octetNul);
    }
    if (contientSeparateur(champs[i])) {
      // A search holding "#" gets the argument sentence, although it counts as free text when
      // lengths are refused.
      return Requete::refusee(genre == Genre::kMessage ? kDieseDansMessage : kDieseDansArgument);
    }
  }
  std::string texte = construireRequete(*commande, champs);
  if (texte.size() > kTailleMaxRequete) return Requete::refusee(raisonTropLong(*commande, champs));
  return Requete::acceptee(std::move(texte));
}

std::size_t octetsDisponibles(int code, const std::vector<std::string>& champs,
                              std::size_t indice) {
  const Commande* commande = commandeServeur(code);
  // An unknown code or an index past the fields yields zero, which also protects the unchecked
  // indexing in disponibles.
  if (commande == nullptr || indice >= champs.size()) return 0;
  return disponibles(*commande, champs, indice);
}

}  // namespace protocole

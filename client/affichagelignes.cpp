#include "client/affichagelignes.h"

#include "client/textesclient.h"
#include "common/console.h"

void AffichageLignes::reponse(std::string_view texte) {
  // A text that ends its own line is not given a second line end.
  if (texte.ends_with('\n')) {
    console::texte(texte);
  } else {
    console::ligne(texte);
  }
}

std::string AffichageLignes::ligneArrivee(const Message& message) {
  // The server marker is the default, so a genre that neither test below matches still gets one.
  std::string_view marque = textesclient::kMarqueServeur;
  if (message.genre == Message::Genre::kMessage) marque = textesclient::kMarqueMessage;
  if (message.genre == Message::Genre::kNotice) marque = textesclient::kMarqueNotice;
  return std::string(marque) + std::string(sansMarque(message));
}

void AffichageLignes::arrivee(const Message& message) { console::ligne(ligneArrivee(message)); }

void AffichageLignes::phrase(std::string_view texte) { console::ligne(texte); }

bool AffichageLignes::motDePasse(std::string_view, std::string*) { return false; }

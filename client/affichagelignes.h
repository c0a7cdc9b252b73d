#pragma once

#include "client/session.h"

// Everything on standard output, one item per line, each line flushed: the display of
// script use, and the base of the terminal's.
class AffichageLignes : public Affichage {
 public:
  void reponse(std::string_view texte) override;
  void arrivee(const Message& message) override;
  void phrase(std::string_view texte) override;
  // Scripts give passwords as arguments: there is nobody to ask.
  bool motDePasse(std::string_view invite, std::string* motDePasse) override;

  // The line shown for a message that arrived unprompted: "[message] ", "[avis] " or
  // "[serveur] " (an unmarked text no command waited for), then its text.
  static std::string ligneArrivee(const Message& message);
};

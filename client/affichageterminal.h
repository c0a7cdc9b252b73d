#pragma once

#include <string>

#include "client/affichagelignes.h"

// The terminal display: while a line is being typed, a message that arrives (or the news
// that the server left) is written above it, and the prompt and the typed text are drawn
// again below. Passwords are read from the terminal with its echo off.
class AffichageTerminal : public AffichageLignes {
 public:
  void arrivee(const Message& message) override;
  void phrase(std::string_view texte) override;
  bool motDePasse(std::string_view invite, std::string* motDePasse) override;
  // Set while libedit holds the line being typed.
  virtual void setEnSaisie(bool enSaisie) { enSaisie_ = enSaisie; }

 private:
  // Writes a line above the line being typed, or as is when none is.
  virtual void ligneAuDessus(const std::string& ligne);

  bool enSaisie_ = false;
};

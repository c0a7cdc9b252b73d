#pragma once

#include <string>
#include <string_view>
#include <vector>

// The commands a user types: one word each, named as the server's handlers name them.
struct CommandeClient {
  const char* mot;
  int argumentsMin;
  int argumentsMax;
  // When true, the last argument is the rest of the line as typed (a message).
  bool resteDeLigne;
  const char* usage;
  const char* aide;
};

// Every command, in the order `help` lists them.
const std::vector<CommandeClient>& commandesClient();
// The command of a word (exact), or null.
const CommandeClient* commandeClient(std::string_view mot);
// The command word closest to `mot` (fewest edits), for "did you mean".
std::string motLePlusProche(std::string_view mot);
// The words of the command table that start with `debut`.
std::vector<std::string> motsCommencantPar(std::string_view debut);

// A typed line cut into its words: blanks separate them, double quotes keep blanks inside
// one word. With `resteApres` = n >= 1, everything after the first n words is one last
// word, as typed (blanks at its ends removed). `*erreur` is set for an unclosed quote.
std::vector<std::string> decouperLigne(const std::string& ligne, int resteApres,
                                       std::string* erreur);

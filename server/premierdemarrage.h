#pragma once

#include <istream>
#include <optional>
#include <string_view>

#include "accounts/hierarchieutilisateur.h"

// The first start's dialogue on the console, run by the program for the user registry.
namespace premierdemarrage {

inline constexpr std::string_view kNomAvecDiese =
    "Un nom ne peut pas contenir le caractère #, veuillez en choisir un autre.";
inline constexpr std::string_view kEntreeTerminee =
    "L'entrée standard s'est terminée avant les quatre réponses : le serveur n'est pas "
    "configuré et s'arrête.";

// Asks the four questions on the console and reads one word for each from `entree`; a
// name holding "#" (the separator of the data files' fields) is asked for again. When
// `terminal` is a terminal, the password is read with its echo off, and a line end
// follows it. Nothing, and the console says `kEntreeTerminee`, when `entree` ends before
// the four answers.
std::optional<ReponsesConfiguration> demander(std::istream& entree, int terminal);

}  // namespace premierdemarrage

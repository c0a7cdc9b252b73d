#pragma once

#include <string_view>

#include "protocol/phrases.h"

// Texts of the server that more than one place uses (console lines; the replies are the
// protocol library's).
namespace textes {

inline constexpr std::string_view kBanniere =
    "Le serveur est correctement initialisé. Il est accessible sur votre réseaux par le port : ";
inline constexpr const char* kAnnonce = "Salut !!";
// The reply sentences, said once in the protocol library.
using phrases::kArgumentsInsuffisants;
using phrases::kBanni;
using phrases::kDejaEnAttente;
using phrases::kEchecEcriture;
using phrases::kEchecIdentification;
using phrases::kGroupeInexistant;
using phrases::kNomInvisible;
using phrases::kNomPris;
using phrases::kPasIdentifie;
using phrases::kSeulAdministrateur;

inline constexpr std::string_view kReprise = "Reprise de wiki.db : ";
inline constexpr std::string_view kRepriseFin = " changement(s) appliqué(s).";

}  // namespace textes

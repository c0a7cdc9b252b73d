#pragma once

#include <string_view>

// Texts of the server that more than one place uses (replies, notices, console lines).
namespace textes {

inline constexpr std::string_view kBanniere =
    "Le serveur est correctement initialisé. Il est accessible sur votre réseaux par le port : ";
inline constexpr const char* kAnnonce = "Salut !!";
inline constexpr std::string_view kPasIdentifie = "Vous n'êtes pas identifié !!";
inline constexpr std::string_view kBanni = "Vous êtes bannis !!";
inline constexpr std::string_view kSeulAdministrateur =
    "Seul l'administrateur du serveur peut effectuer cette opération.";
inline constexpr std::string_view kArgumentsInsuffisants = "Arguments insuffisants.";
inline constexpr std::string_view kEchecIdentification = "f";

}  // namespace textes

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

// The reply of a change whose record could not be written to wiki.db.
inline constexpr std::string_view kEchecEcriture =
    "Erreur serveur : le changement n'a pas pu être enregistré, il sera perdu au redémarrage.";
inline constexpr std::string_view kReprise = "Reprise de wiki.db : ";
inline constexpr std::string_view kRepriseFin = " changement(s) appliqué(s).";

// A group name that no group of the root group has (rmGrp, mdGrp, rjGrp).
inline constexpr std::string_view kGroupeInexistant = "Ce groupe n'existe pas.";
// mkGrp and rjGrp by a user who already stands on a waiting list.
inline constexpr std::string_view kDejaEnAttente =
    "Vous êtes déjà en attente de validation pour entrer dans un autre groupe.";

// The backup's reply (code 52, and the console line of an automatic one): the archive's
// path and size follow, or the reason of the failure.
inline constexpr std::string_view kSauvegardeEcrite = "Sauvegarde écrite : ";
inline constexpr std::string_view kSauvegardeImpossible = "Sauvegarde impossible : ";

}  // namespace textes

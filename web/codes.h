#pragma once

#include <string_view>

#include "protocol/codes.h"

// The sentences of the server's replies that change what a page shows, beside the command
// codes of the client library.
namespace codes {

inline constexpr std::string_view kSeulAdministrateur =
    "Seul l'administrateur du serveur peut effectuer cette opération.";
inline constexpr std::string_view kEntrerArticle = "f#Vous ne pouvez pas entrer dans un article.";
inline constexpr std::string_view kEntrerCategorie =
    "Pour entrer dans une catégorie veuillez entrer la commande cd.";
inline constexpr std::string_view kArticleNonTrouve = "Article non trouvé.";
inline constexpr std::string_view kEnCoursDeModification =
    "est actuellement en cours de modification";
inline constexpr std::string_view kServeurComplet = "Le serveur est complet";
inline constexpr std::string_view kRevisionIntrouvable = "Révision introuvable.";
inline constexpr std::string_view kAucuneDifference = "Aucune différence.";
inline constexpr std::string_view kChercherDansFichier =
    "Vous ne pouvez pas chercher dans un fichier.";
inline constexpr char kSucces = 't';

}  // namespace codes

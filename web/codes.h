#pragma once

#include <string_view>

// The server's command codes used by the web front end, and the sentences of its replies
// that change what a page shows.
namespace codes {

enum Code {
  kIdentification = 0,
  kInscription = 1,
  kWho = 3,
  kLs = 4,
  kMkCat = 5,
  kMdCatD = 6,
  kMdCat = 7,
  kFind = 8,
  kFindR = 9,
  kRmCat = 10,
  kMkArt = 11,
  kMdArt = 12,
  kRmArt = 13,
  kMdArtD = 14,
  kMkGrp = 15,
  kRmGrp = 16,
  kLsGroupe = 17,
  kMdGrp = 18,
  kRjGrp = 19,
  kLsMonGroupe = 20,
  kAccepter = 21,
  kEnvoyerMessage = 22,
  kLsDroit = 23,
  kCat = 24,
  kQuitGrp = 25,
  kUQuitGrp = 26,
  kCrash = 27,
  kReboot = 28,
  kBannir = 29,
  kEnregistrer = 30,
  kBannirArticle = 31,
  kLsTextes = 32,
  kDebanTextes = 33,
  kDebanUti = 34,
  kHistorique = 35,
  kCatRevision = 36,
  kDiff = 37,
  kRestaurer = 38,
  kModifications = 39,
  kChercher = 40,
};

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

#pragma once

#include <string_view>

#include "protocol/codes.h"
#include "protocol/phrases.h"
#include "protocol/protocole.h"

// The sentences of the server's replies that change what a page shows (the protocol
// library's), beside the command codes.
namespace codes {

using phrases::kAucuneDifference;
using phrases::kChercherDansFichier;
using phrases::kRevisionIntrouvable;
using phrases::kSeulAdministrateur;
inline constexpr std::string_view kEntrerArticle = phrases::kLsDansArticle;
inline constexpr std::string_view kEntrerCategorie = phrases::kCatDansCategorie;
inline constexpr std::string_view kArticleNonTrouve = phrases::kArticleIntrouvable;
// The words of the refusal of an article being edited, without the name before them and
// the end of the sentence, which differ from one refusal to another.
inline constexpr std::string_view kEnCoursDeModification =
    phrases::kEnCoursDeModification.substr(1, phrases::kEnCoursDeModification.size() - 2);
// The "server full" notice without its marker.
inline constexpr std::string_view kServeurComplet =
    phrases::kServeurComplet.substr(protocole::kMarqueNotice.size());
inline constexpr char kSucces = phrases::kIdentifie;

}  // namespace codes

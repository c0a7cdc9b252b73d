#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/html.h"
#include "web/sessionweb.h"

// The pieces every page shares: the frame (top bar with the user's name and group, the
// outcome of the last command, the live messages), forms carrying the anti-forgery token,
// and the error pages.
namespace pages {

inline constexpr std::string_view kChampJeton = "jeton";
inline constexpr std::string_view kChampRetour = "retour";
inline constexpr std::string_view kPrefixeWiki = "/wiki/";

// The whole page around `contenu`; takes the session's pending outcomes. `ici` is the
// page's own address, where marking messages read comes back to.
std::string cadre(SessionWeb* session, std::string_view titre, const Html& contenu,
                  std::string_view ici = "/messages");

// "<form method=post action=... id=...>" with the token and the return address.
// `attributs` are the program's own (id, class); no return field when `retour` is empty.
Html debutFormulaire(const SessionWeb& session, std::string_view action, const Html& attributs,
                     std::string_view retour);
Html debutFormulaire(const SessionWeb& session, std::string_view action, Fragment attributs,
                     std::string_view retour);
Html champCache(std::string_view nom, std::string_view valeur);

// An error page: title and reason.
std::string erreur(SessionWeb* session, std::string_view titre, std::string_view raison);

// A reply of the wiki server (to command `code`) as a browser shows it: the protocol's
// sentence for a person, a listing's "f#" mark dropped; a reply the table does not know,
// as it is.
std::string dire(int code, std::string_view reponse);
// The outcome the next page shows for that reply: worded, and judged a success or a
// refusal, by the same table.
void avisDuServeur(SessionWeb& session, int code, std::string_view reponse);

// The breadcrumbs of a node path.
Html filAriane(const std::vector<std::string>& noms);

// The node path joined with "/", as requests carry it.
std::string cheminProtocole(const std::vector<std::string>& noms, std::size_t combien);

}  // namespace pages

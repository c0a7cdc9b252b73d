#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/application.h"
#include "web/formulaire.h"
#include "web/html.h"
#include "web/sessionweb.h"

// The attached files in wikiweb: the section of a category page (its files with size,
// date and owner, a small view of the images, a remove button each, the upload form), the
// answer that serves a file, and the reading of the upload form's body.
namespace vuefichiers {

// The address prefix of a file's own answer: /fichier/<category path>/<name>.
inline constexpr std::string_view kPrefixeFichier = "/fichier/";
// The upload form's POST: /joindre/<category path>, the one route whose body may be as
// large as a file (ServeurWeb reads its headers first for that).
inline constexpr std::string_view kPrefixeJoindre = "/joindre/";

// The section of the category `noms` (root first), from the reply of `fichiers` (42):
// its lines, or the single reply that came instead ("Aucun fichier.", a refusal). `ici`
// is the page's address, where the forms come back to.
Html section(const SessionWeb& session, const std::vector<std::string>& noms, bool lu,
             const std::string& reponse, std::string_view ici);

// A file's answer: the four image types inline with their type (found from the bytes),
// everything else as an attachment of type application/octet-stream; always the file
// route's sandbox headers (Reponse::fichier).
Reponse reponseFichier(std::string octets, std::string_view nom);

// The upload form's body: its fields (the file's part aside) and the file's bytes, a view
// into `corps`; nullopt when the body is not a multipart/form-data one with a file part.
struct Envoi {
  Champs champs;
  std::string_view octets;
  std::string nomFichier;  // the name the browser gave the file, its last path name
};
std::optional<Envoi> lireEnvoi(std::string_view typeContenu, std::string_view corps);

}  // namespace vuefichiers

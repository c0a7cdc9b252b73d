#pragma once

#include <md4c.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the web's renderer and the server's table of links both read of an article's
// Markdown, said once so the two never disagree: the dialect md4c parses, the text it is
// given, how a `[[...]]` target names a page, and the targets of a text (those in code
// spans and code blocks are text, as md4c reads them).
namespace liens {

inline constexpr unsigned kDialecte = MD_DIALECT_GITHUB | MD_FLAG_NOHTML | MD_FLAG_WIKILINKS;
inline constexpr std::string_view kRemplacement = "\xEF\xBF\xBD";  // U+FFFD

// The text md4c is given for `source`: long runs of lines cut where md4c's cost would
// grow with their product (see the .cpp), and a final line end.
std::string texteAnalysable(std::string_view source);

// A code point as UTF-8 (U+FFFD for one that is not a character).
void ajouterUtf8(std::uint32_t point, std::string* sortie);
// A numeric character reference ("&#233;", "&#xE9;") as UTF-8; nothing for a named one.
std::optional<std::string> decoderNumerique(std::string_view entite);
// The `i`th piece of an attribute md4c reports.
std::string_view morceau(const MD_ATTRIBUTE& a, int i);
// An attribute's value as plain text, named references left as they are written.
std::string texteAttribut(const MD_ATTRIBUTE& a);

// The names, root first, that a page link's target leads to from an article of
// `categorie` (its category's names, root first; empty: the target's names as written),
// or nothing for a target that names no page. A target with "/" is a path from the root
// (with or without the root's name); one without, a name in `categorie`.
std::optional<std::vector<std::string>> noms(std::string_view cible,
                                             const std::vector<std::string>& categorie);

// A page an article's text links to: its node path ("root/cours/notes") and whether the
// target was a name in the article's own category (it then follows the article when the
// article moves).
struct Lien {
  std::string chemin;
  bool relatif = false;
  bool operator==(const Lien&) const = default;
};

// The pages `source` links to from an article of `categorie`, in the order of the text,
// each once per way it is written (by a name in the category, by a path); none when md4c gives up
// on the text (the web then shows it as it is).
std::vector<Lien> extraire(std::string_view source, const std::vector<std::string>& categorie);

}  // namespace liens

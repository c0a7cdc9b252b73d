#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parsers of what a browser sends: forms and query strings, cookies, node paths in
// addresses. They take any bytes and never throw.

// The fields of an application/x-www-form-urlencoded body or of a query string ("+" is a
// space, "%XX" a byte). A field given twice keeps its first value. nullopt when a "%" is
// not followed by two hexadecimal digits.
using Champs = std::map<std::string, std::string>;
std::optional<Champs> decoderFormulaire(std::string_view corps);

// "%XX" decoded (and "+" as a space when `plusEstEspace`); nullopt on a bad escape.
std::optional<std::string> decoderPourcent(std::string_view texte, bool plusEstEspace);

// Every byte but unreserved ones (letters, digits, "-._~") written "%XX".
std::string encoderPourcent(std::string_view texte);

// The value of the cookie `nom` in a Cookie header ("a=1; b=2"), or nullopt.
std::optional<std::string> valeurCookie(std::string_view entete, std::string_view nom);

// A node path in an address, after its prefix ("root/cours/notes"): one percent-encoded
// name per segment, a single trailing "/" allowed. nullopt when a segment is empty, "."
// or "..", or decodes to something holding "/", "#", a zero byte, a line end, or is
// badly encoded: such an address names nothing.
std::optional<std::vector<std::string>> decoderChemin(std::string_view chemin);

// The address of a node: "/wiki/" (or another prefix) then each name percent-encoded.
std::string adresseNoeud(std::string_view prefixe, const std::vector<std::string>& noms);

// True when `retour` is a path of this site made of visible ASCII characters ("/..." but
// not "//..." nor "/\\..."), safe to redirect to.
bool estAdresseLocale(std::string_view retour);

// True when a name or field can travel in a request: no "#", zero byte or line end.
bool estChampSur(std::string_view champ);

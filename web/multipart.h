#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parser of a multipart/form-data body (an upload form). It takes any bytes, never
// throws, and copies nothing: the parts' contents are views into the body.
namespace multipart {

struct Partie {
  std::string nom;                     // the form field's name
  std::optional<std::string> fichier;  // the file name the browser gave, when a file
  std::string_view contenu;            // the bytes, exactly as sent
};

// The boundary of a Content-Type "multipart/form-data; boundary=..." (quoted or not, 1 to
// 70 characters), or nullopt when the type is another or the boundary is missing or bad.
std::optional<std::string> frontiere(std::string_view typeContenu);

// The parts of `corps` cut at `frontiere`, in order; nullopt when the body is not a whole
// multipart body (no final boundary, a part without its headers' end, more than
// `partiesMax` parts, a header line longer than 1,000 bytes).
std::optional<std::vector<Partie>> decoder(std::string_view corps, std::string_view frontiere,
                                           std::size_t partiesMax = 16);

// The first part named `nom`, or null.
const Partie* trouver(const std::vector<Partie>& parties, std::string_view nom);

}  // namespace multipart

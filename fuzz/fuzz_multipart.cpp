// The upload form's multipart/form-data parser on any bytes: the first line of the input
// is the Content-Type, the rest the body. Every part's content is a view inside the body
// that neither holds the boundary's delimiter nor overlaps another part, parts come in
// the body's order, and a body built again from the parts parses to the same parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/multipart.h"

namespace {

void verifier(bool condition) {
  if (!condition) __builtin_trap();
}

std::string echapperGuillemets(const std::string& t) {
  std::string s;
  for (const char c : t) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);
  const std::size_t ligne = entree.find('\n');
  const std::string_view type = entree.substr(0, ligne);
  const std::string_view corps = ligne == std::string_view::npos ? "" : entree.substr(ligne + 1);
  const auto f = multipart::frontiere(type);
  if (!f) {
    multipart::decoder(corps, "x");
    return 0;
  }
  verifier(!f->empty() && f->size() <= 70);
  const auto parties = multipart::decoder(corps, *f);
  if (!parties) return 0;
  verifier(parties->size() <= 16);
  const std::string delimiteur = "\r\n--" + *f;
  const char* precedente = corps.data();
  for (const multipart::Partie& p : *parties) {
    verifier(p.contenu.data() >= precedente);
    verifier(p.contenu.data() + p.contenu.size() <= corps.data() + corps.size());
    verifier(p.contenu.find(delimiteur) == std::string_view::npos);
    precedente = p.contenu.data() + p.contenu.size();
  }
  // Built again: the same names, file names and contents.
  std::string refait;
  for (const multipart::Partie& p : *parties) {
    refait += "--" + *f + "\r\nContent-Disposition: form-data; name=\"" +
              echapperGuillemets(p.nom) + "\"";
    if (p.fichier) refait += "; filename=\"" + echapperGuillemets(*p.fichier) + "\"";
    refait += "\r\n\r\n";
    refait += p.contenu;
    refait += "\r\n";
  }
  refait += "--" + *f + "--\r\n";
  const bool entetesCourts = [&] {
    for (const auto& p : *parties) {
      if (p.nom.size() + (p.fichier ? p.fichier->size() : 0) > 400) return false;
      if (p.nom.find_first_of("\r\n") != std::string::npos) return false;
      if (p.fichier && p.fichier->find_first_of("\r\n") != std::string::npos) return false;
    }
    return true;
  }();
  if (!entetesCourts) return 0;
  const auto encore = multipart::decoder(refait, *f);
  verifier(encore.has_value() && encore->size() == parties->size());
  for (std::size_t i = 0; i < parties->size(); ++i) {
    verifier((*encore)[i].nom == (*parties)[i].nom);
    verifier((*encore)[i].fichier == (*parties)[i].fichier);
    verifier((*encore)[i].contenu == (*parties)[i].contenu);
  }
  return 0;
}

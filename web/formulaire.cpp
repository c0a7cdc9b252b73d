/*
 * Percent decoding and encoding sit at the centre: the form and path readers cut the text at its
 * separators first and decode each piece afterwards, so an encoded "&" or "/" never acts as a
 * separator. The cookie reader cuts the same way but returns the value undecoded. Input is walked
 * as views that shrink from the front, and one bad escape refuses the whole form or path. No state
 * is shared between calls.
 */
#include "web/formulaire.h"

#include <algorithm>

namespace {

// Both cases are accepted; -1 marks a character that is no digit, which the decoder turns into a
// refusal.
int chiffreHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view sansEspaces(std::string_view texte) {
  while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t')) texte.remove_prefix(1);
  while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t')) texte.remove_suffix(1);
  return texte;
}

}  // namespace

std::optional<std::string> decoderPourcent(std::string_view texte, bool plusEstEspace) {
  std::string sortie;
  sortie.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    if (c == '+' && plusEstEspace) {
      sortie += ' ';
    } else if (c == '%') {
      // Both digits must exist before they are read: "%4" has size 2, so 0 + 2 >= 2 refuses it,
      // while "%41" has size 3 and passes.
      if (i + 2 >= texte.size()) return std::nullopt;
      const int fort = chiffreHexa(texte[i + 1]);
      const int faible = chiffreHexa(texte[i + 2]);
      if (fort < 0 || faible < 0) return std::nullopt;
      sortie += static_cast<char>(fort * 16 + faible);
      i += 2;
    } else {
      sortie += c;
    }
  }
  return sortie;
}

std::optional<Champs> decoderFormulaire(std::string_view corps) {
  Champs champs;
  while (!corps.empty()) {
    const std::size_t fin = corps.find('&');
    const std::string_view paire = corps.substr(0, fin);
    // Moves past the "&" only once the pair is taken. Without a separator the view becomes empty,
    // which ends the loop.
    corps = fin == std::string_view::npos ? std::string_view() : corps.substr(fin + 1);
    if (paire.empty()) continue;
    const std::size_t egal = paire.find('=');
    auto nom = decoderPourcent(paire.substr(0, egal), true);
    auto valeur = decoderPourcent(
        egal == std::string_view::npos ? std::string_view() : paire.substr(egal + 1), true);
    if (!nom || !valeur) return std::nullopt;
    // emplace leaves an existing key alone, hence the first value wins.
    champs.emplace(std::move(*nom), std::move(*valeur));
  }
  return champs;
}

std::string encoderPourcent(std::string_view texte) {
  static constexpr char kHexa[] = "0123456789ABCDEF";
  std::string sortie;
  // Unsigned, so that the shift below indexes the digit table with 0 to 15 even for bytes above
  // 0x7f: 0xC3 gives "%C3".
  for (unsigned char c : texte) {
    const bool libre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (libre) {
      sortie += static_cast<char>(c);
    } else {
      sortie += '%';
      sortie += kHexa[c >> 4];
      sortie += kHexa[c & 15];
    }
  }
  return sortie;
}

std::optional<std::string> valeurCookie(std::string_view entete, std::string_view nom) {
  while (!entete.empty()) {
    const std::size_t fin = entete.find(';');
    const std::string_view paire = sansEspaces(entete.substr(0, fin));
    entete = fin == std::string_view::npos ? std::string_view() : entete.substr(fin + 1);
    const std::size_t egal = paire.find('=');
    if (egal == std::string_view::npos) continue;
    if (sansEspaces(paire.substr(0, egal)) == nom) {
      return std::string(sansEspaces(paire.substr(egal + 1)));
    }
  }
  return std::nullopt;
}

bool estChampSur(std::string_view champ) {
  // The explicit length 4 keeps the zero byte in the set; a view made from the bare literal would
  // stop after "#".
  return champ.find_first_of(std::string_view("#\0\n\r", 4)) == std::string_view::npos;
}

std::optional<std::vector<std::string>> decoderChemin(std::string_view chemin) {
  if (chemin.ends_with('/')) chemin.remove_suffix(1);
  std::vector<std::string> noms;
  if (chemin.empty()) return std::nullopt;
  for (;;) {
    const std::size_t fin = chemin.find('/');
    auto nom = decoderPourcent(chemin.substr(0, fin), false);
    // Checked after decoding, so "%2E%2E" is refused as ".." and "a%2Fb" for its slash.
    if (!nom || nom->empty() || *nom == "." || *nom == ".." ||
        nom->find('/') != std::string::npos || !estChampSur(*nom)) {
      return std::nullopt;
    }
    noms.push_back(std::move(*nom));
    if (fin == std::string_view::npos) break;
    chemin.remove_prefix(fin + 1);
  }
  return noms;
}

std::string adresseNoeud(std::string_view prefixe, const std::vector<std::string>& noms) {
  std::string adresse(prefixe);
  for (std::size_t i = 0; i < noms.size(); ++i) {
    // Slashes go between names only, the prefix bringing its own: "/wiki/" with "root" and "a b"
    // gives "/wiki/root/a%20b".
    if (i > 0) adresse += '/';
    adresse += encoderPourcent(noms[i]);
  }
  return adresse;
}

bool estAdresseLocale(std::string_view retour) {
  if (!retour.starts_with('/') || retour.starts_with("//") || retour.starts_with("/\\")) {
    return false;
  }
  // Visible ASCII only: a browser drops tabs and line ends from an address ("/\t/x" is
  // "//x", another site) and reads a backslash as a slash.
  return std::all_of(retour.begin(), retour.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

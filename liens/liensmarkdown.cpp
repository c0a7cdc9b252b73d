// The Markdown reading shared by the web's renderer and the server's table of links.
#include "liens/liensmarkdown.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace liens {

namespace {

// A name that can travel in a request: no "#", zero byte or line end.
bool estNomSur(std::string_view nom) {
  return nom.find_first_of(std::string_view("#\0\n\r", 4)) == std::string_view::npos;
}

// md4c 0.4.8 looks up the line of each bracket pair from the first line of its paragraph
// (or table): one with many lines and many pairs costs their product, seconds for a few
// hundred KiB. When the text's runs of lines would cost more than kBudgetSuites, every run
// is cut every kLignesParMorceau lines: a line holding only the next line's quote marks (a
// paragraph break, inside the same quotes), or for a table a blank line then its header
// again (a new table, alike). Below the budget, the text is parsed as written.
constexpr std::uint64_t kBudgetSuites = std::uint64_t{16} * 1024 * 1024;
constexpr std::size_t kLignesParMorceau = 128;

struct Ligne {
  std::string_view texte;  // with its line end
  bool coupe;              // a blank line, a quote's blank line or a line of fenced code
};

std::vector<Ligne> lignesDe(std::string_view source) {
  std::vector<Ligne> lignes;
  char cloture = 0;  // the fence's character while inside fenced code
  std::size_t longueurCloture = 0;
  while (!source.empty()) {
    const std::size_t fin = source.find('\n');
    const std::string_view ligne =
        source.substr(0, fin == std::string_view::npos ? source.size() : fin + 1);
    source.remove_prefix(ligne.size());
    const std::size_t debut = ligne.find_first_not_of(" \t>\r\n");
    const std::size_t indentation = ligne.find_first_not_of(' ');
    std::size_t fence = 0;
    if (debut != std::string_view::npos && indentation <= 3 &&
        (ligne[debut] == '`' || ligne[debut] == '~')) {
      fence = ligne.find_first_not_of(ligne[debut], debut);
      fence = (fence == std::string_view::npos ? ligne.size() : fence) - debut;
    }
    if (cloture != 0) {
      if (fence >= longueurCloture && ligne[debut] == cloture) cloture = 0;
      lignes.push_back({ligne, true});
    } else if (fence >= 3) {
      cloture = ligne[debut];
      longueurCloture = fence;
      lignes.push_back({ligne, true});
    } else {
      lignes.push_back({ligne, debut == std::string_view::npos});
    }
  }
  return lignes;
}

bool estLigneDeSeparation(std::string_view ligne) {
  return ligne.find('-') != std::string_view::npos &&
         ligne.find_first_not_of("|-: \t\r\n") == std::string_view::npos;
}

std::optional<std::string> couperLesLonguesSuites(std::string_view source) {
  if (source.size() < kLignesParMorceau * 2) return std::nullopt;
  const std::vector<Ligne> lignes = lignesDe(source);
  std::uint64_t prix = 0;
  std::uint64_t longueur = 0;
  std::uint64_t paires = 0;
  for (const Ligne& l : lignes) {
    if (l.coupe) {
      prix += longueur * paires;
      longueur = paires = 0;
    } else {
      ++longueur;
      paires += static_cast<std::uint64_t>(std::count(l.texte.begin(), l.texte.end(), ']'));
    }
  }
  prix += longueur * paires;
  if (prix <= kBudgetSuites) return std::nullopt;
  std::string coupe;
  coupe.reserve(source.size() + source.size() / 8);
  std::size_t dansSuite = 0;
  for (std::size_t i = 0; i < lignes.size(); ++i) {
    const Ligne& l = lignes[i];
    dansSuite = l.coupe ? 0 : dansSuite + 1;
    if (dansSuite > kLignesParMorceau && dansSuite % kLignesParMorceau == 1) {
      const std::size_t premier = i - (dansSuite - 1);
      const bool tableau = premier + 1 < lignes.size() && !lignes[premier + 1].coupe &&
                           lignes[premier].texte.find('|') != std::string_view::npos &&
                           estLigneDeSeparation(lignes[premier + 1].texte);
      if (!coupe.empty() && coupe.back() != '\n') coupe += '\n';
      if (tableau) {
        coupe += '\n';
        coupe.append(lignes[premier].texte);
        if (coupe.back() != '\n') coupe += '\n';
        coupe.append(lignes[premier + 1].texte);
        if (coupe.back() != '\n') coupe += '\n';
      } else {
        const std::size_t marques = l.texte.find_first_not_of(" \t>");
        coupe.append(l.texte.substr(0, marques == std::string_view::npos ? 0 : marques));
        coupe += '\n';
      }
    }
    coupe.append(l.texte);
  }
  return coupe;
}

}  // namespace

std::string texteAnalysable(std::string_view source) {
  // md4c 0.4.8 can read a byte past the end of a text that ends without a line end (and
  // report it as text): it parses a copy that ends with one, then the string's zero.
  std::optional<std::string> texte = couperLesLonguesSuites(source);
  if (!texte) texte.emplace(source);
  if (texte->empty() || texte->back() != '\n') *texte += '\n';
  return std::move(*texte);
}

void ajouterUtf8(std::uint32_t point, std::string* sortie) {
  if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    sortie->append(kRemplacement);
  } else if (point < 0x80) {
    *sortie += static_cast<char>(point);
  } else if (point < 0x800) {
    *sortie += static_cast<char>(0xC0 | (point >> 6));
    *sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *sortie += static_cast<char>(0xE0 | (point >> 12));
    *sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *sortie += static_cast<char>(0xF0 | (point >> 18));
    *sortie += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    *sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *sortie += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::optional<std::string> decoderNumerique(std::string_view entite) {
  if (entite.size() < 4 || entite[1] != '#') return std::nullopt;
  const bool hexa = entite[2] == 'x' || entite[2] == 'X';
  std::uint32_t point = 0;
  for (char c : entite.substr(hexa ? 3 : 2, entite.size() - (hexa ? 4 : 3))) {
    std::uint32_t chiffre = 0;
    if (c >= '0' && c <= '9') {
      chiffre = static_cast<std::uint32_t>(c - '0');
    } else if (hexa && c >= 'a' && c <= 'f') {
      chiffre = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hexa && c >= 'A' && c <= 'F') {
      chiffre = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    point = std::min<std::uint32_t>(point * (hexa ? 16 : 10) + chiffre, 0x110000);
  }
  std::string sortie;
  ajouterUtf8(point, &sortie);
  return sortie;
}

std::string_view morceau(const MD_ATTRIBUTE& a, int i) {
  return std::string_view(a.text + a.substr_offsets[i],
                          a.substr_offsets[i + 1] - a.substr_offsets[i]);
}

// An attribute's value as plain text, named references left as they are written.
std::string texteAttribut(const MD_ATTRIBUTE& a) {
  std::string texte;
  for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
    const std::string_view m = morceau(a, i);
    if (a.substr_types[i] == MD_TEXT_NULLCHAR) {
      texte.append(kRemplacement);
    } else if (auto decode =
                   a.substr_types[i] == MD_TEXT_ENTITY ? decoderNumerique(m) : std::nullopt) {
      texte += *decode;
    } else {
      texte.append(m);
    }
  }
  return texte;
}

std::optional<std::vector<std::string>> noms(std::string_view cible,
                                             const std::vector<std::string>& categorie) {
  const bool depuisRacine = cible.find('/') != std::string_view::npos;
  if (cible.starts_with('/')) cible.remove_prefix(1);
  std::vector<std::string> noms;
  for (;;) {
    const std::size_t fin = cible.find('/');
    const std::string_view nom = cible.substr(0, fin);
    if (nom.empty() || nom == "." || nom == ".." || !estNomSur(nom)) return std::nullopt;
    noms.emplace_back(nom);
    if (fin == std::string_view::npos) break;
    cible.remove_prefix(fin + 1);
  }
  if (categorie.empty()) return noms;
  std::vector<std::string> depuis;
  if (!depuisRacine) {
    depuis = categorie;
  } else if (noms.front() != categorie.front()) {
    depuis.push_back(categorie.front());
  }
  depuis.insert(depuis.end(), noms.begin(), noms.end());
  return depuis;
}

namespace {

// Collects the page links of one parse; every other event is ignored.
struct Collecte {
  const std::vector<std::string>& categorie;
  std::vector<Lien> liens;
  std::unordered_set<std::string> vus;

  static int bloc(MD_BLOCKTYPE, void*, void*) { return 0; }
  static int texte(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }
  static int sortirSpan(MD_SPANTYPE, void*, void*) { return 0; }
  static int entrerSpan(MD_SPANTYPE genre, void* detail, void* moi) {
    if (genre != MD_SPAN_WIKILINK) return 0;
    auto& c = *static_cast<Collecte*>(moi);
    const std::string cible = texteAttribut(static_cast<MD_SPAN_WIKILINK_DETAIL*>(detail)->target);
    auto chemin = noms(cible, c.categorie);
    if (!chemin) return 0;
    std::string joint;
    for (const std::string& nom : *chemin) joint += (joint.empty() ? "" : "/") + nom;
    const bool relatif = !c.categorie.empty() && cible.find('/') == std::string::npos;
    if (!c.vus.insert(joint + (relatif ? "\n1" : "\n0")).second) return 0;
    c.liens.push_back({std::move(joint), relatif});
    return 0;
  }
};

}  // namespace

std::vector<Lien> extraire(std::string_view source, const std::vector<std::string>& categorie) {
  if (source.find("[[") == std::string_view::npos) return {};
  const std::string texte = texteAnalysable(source);
  Collecte collecte{categorie, {}, {}};
  const MD_PARSER analyseur = {0,
                               kDialecte,
                               &Collecte::bloc,
                               &Collecte::bloc,
                               &Collecte::entrerSpan,
                               &Collecte::sortirSpan,
                               &Collecte::texte,
                               nullptr,
                               nullptr};
  if (md_parse(texte.data(), static_cast<MD_SIZE>(texte.size()), &analyseur, &collecte) != 0) {
    return {};
  }
  return std::move(collecte.liens);
}

}  // namespace liens

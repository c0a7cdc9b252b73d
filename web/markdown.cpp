// Html::markdown: an article's Markdown parsed by md4c and written here, callback by
// callback, so that every byte of the output is either the program's own markup or the
// text escaped. Links between pages are resolved at each reading (the caller knows which
// pages exist), on top of a rendering kept per thread.
#include <md4c.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "web/formulaire.h"
#include "web/html.h"

namespace {

constexpr unsigned kDialecte = MD_DIALECT_GITHUB | MD_FLAG_NOHTML | MD_FLAG_WIKILINKS;
constexpr std::size_t kTitresPourSommaire = 4;
constexpr std::string_view kPrefixeAncre = "titre-";
constexpr std::size_t kSlugMax = 80;
constexpr std::string_view kRemplacement = "\xEF\xBF\xBD";  // U+FFFD
// The renderings kept per thread, and the largest text kept.
constexpr std::size_t kRendusMax = 64;
constexpr std::size_t kSourceGardeeMax = std::size_t{64} * 1024;

// A rendering whose page links are not yet resolved: before the text of each such link,
// a hole that takes the link's opening tag, the one for a page that exists or the one
// for a missing page.
struct Cible {
  std::vector<std::string> noms;
  std::string present;
  std::string absent;
};
struct Trou {
  std::size_t position;
  std::size_t cible;
};
struct Gabarit {
  std::string html;
  std::vector<Trou> trous;
  std::vector<Cible> cibles;
};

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

// A numeric character reference ("&#233;", "&#xE9;") as UTF-8; nothing for a named one.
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

// A named reference as md4c reports one: "&", letters and digits, ";". The browser
// decodes it to one character (or shows it as written when it knows no such name), so it
// can go out as it is.
bool estEntiteNommee(std::string_view entite) {
  if (entite.size() < 3 || entite.front() != '&' || entite.back() != ';') return false;
  return std::all_of(entite.begin() + 1, entite.end() - 1, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A piece of text as the page shows it: escaped, numeric references decoded, named ones
// kept, zero bytes replaced.
void ecrireTexte(MD_TEXTTYPE genre, std::string_view texte, std::string* sortie) {
  if (genre == MD_TEXT_NULLCHAR) {
    sortie->append(kRemplacement);
  } else if (genre == MD_TEXT_ENTITY) {
    if (auto decode = decoderNumerique(texte)) {
      echapperDans(*decode, sortie);
    } else if (estEntiteNommee(texte)) {
      sortie->append(texte);
    } else {
      echapperDans(texte, sortie);
    }
  } else {
    echapperDans(texte, sortie);
  }
}

std::string_view morceau(const MD_ATTRIBUTE& a, int i) {
  return std::string_view(a.text + a.substr_offsets[i],
                          a.substr_offsets[i + 1] - a.substr_offsets[i]);
}

// An attribute's value as an attribute of the page, between quotes.
void ecrireAttribut(const MD_ATTRIBUTE& a, std::string* sortie) {
  for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
    ecrireTexte(static_cast<MD_TEXTTYPE>(a.substr_types[i]), morceau(a, i), sortie);
  }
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

bool memeSchema(std::string_view schema, std::string_view attendu) {
  return schema.size() == attendu.size() &&
         std::equal(schema.begin(), schema.end(), attendu.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// Whether a link's address may go out: relative ("page", "/wiki/x", "#ancre", "?q") or of
// an allowed scheme. The scheme is what the browser reads before the first ":" that comes
// before any "/", "?" or "#"; it must be one of `schemas` exactly, so that whitespace,
// control characters ("java\tscript:") and references ("javascript&colon;",
// "&#106;avascript:", once decoded) never pass. A named reference before the end of the
// scheme blanks the address, since the browser would decode it.
bool adresseSure(const MD_ATTRIBUTE& a, std::initializer_list<std::string_view> schemas) {
  std::string schema;
  for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
    std::string_view m = morceau(a, i);
    std::optional<std::string> decode;
    if (a.substr_types[i] == MD_TEXT_ENTITY) {
      decode = decoderNumerique(m);
      if (!decode) return false;
      m = *decode;
    } else if (a.substr_types[i] == MD_TEXT_NULLCHAR) {
      m = kRemplacement;
    }
    const std::size_t fin = m.find_first_of(":/?#");
    if (fin == std::string_view::npos) {
      schema.append(m);
      continue;
    }
    if (m[fin] != ':') return true;
    schema.append(m.substr(0, fin));
    return std::any_of(schemas.begin(), schemas.end(),
                       [&](std::string_view s) { return memeSchema(schema, s); });
  }
  return true;
}

// The address of an attached file that a link or an image names: "nom.ext" is a file of
// the article's category `categorie`, "chemin/nom.ext" one of the category at that path
// from the root (with or without the root's name). Only a plain relative address whose
// last name has an extension is one (no scheme, no "/", "?", "#" or "." first, no
// reference, no empty, "." or ".." name); nullopt otherwise. The file's own route checks
// the reader's right when the browser asks for it.
std::optional<std::string> adresseFichier(const MD_ATTRIBUTE& a,
                                          const std::vector<std::string>& categorie) {
  std::string texte;
  for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
    if (a.substr_types[i] != MD_TEXT_NORMAL) return std::nullopt;
    texte.append(morceau(a, i));
  }
  if (texte.empty() || categorie.empty() || texte.find_first_of(":?#\\ ") != std::string::npos ||
      texte.front() == '/' || texte.front() == '.') {
    return std::nullopt;
  }
  std::vector<std::string> noms;
  for (std::size_t debut = 0;;) {
    const std::size_t barre = texte.find('/', debut);
    const std::string nom = texte.substr(debut, barre == std::string::npos ? barre : barre - debut);
    const std::optional<std::string> decode = decoderPourcent(nom, false);
    if (!decode || decode->empty() || *decode == "." || *decode == ".." || !estChampSur(*decode) ||
        decode->find('/') != std::string::npos) {
      return std::nullopt;
    }
    noms.push_back(*decode);
    if (barre == std::string::npos) break;
    debut = barre + 1;
  }
  const std::size_t point = noms.back().rfind('.');
  if (point == std::string::npos || point == 0 || point + 1 == noms.back().size()) {
    return std::nullopt;
  }
  std::vector<std::string> chemin;
  if (noms.size() == 1) {
    chemin = categorie;
  } else if (noms.front() != categorie.front()) {
    chemin.push_back(categorie.front());
  }
  chemin.insert(chemin.end(), noms.begin(), noms.end());
  return adresseNoeud("/fichier/", chemin);
}

// The slug of a heading: lower-case letters and digits, French accents taken off,
// letters of other scripts kept, every other run of characters one "-".
std::string slug(std::string_view texte) {
  // U+00C0 to U+00FF, without their accents (× and ÷ separate).
  static constexpr std::string_view kLatin1[64] = {
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
  std::string sortie;
  bool tiret = false;
  auto ajouter = [&](std::string_view morceau) {
    if (morceau.empty()) {
      tiret = true;
      return;
    }
    if (tiret && !sortie.empty()) sortie += '-';
    tiret = false;
    sortie.append(morceau);
  };
  for (std::size_t i = 0; i < texte.size() && sortie.size() < kSlugMax;) {
    const unsigned char c = static_cast<unsigned char>(texte[i]);
    if (c < 0x80) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      const char minuscule = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ajouter(alnum || minuscule != static_cast<char>(c) ? std::string_view(&minuscule, 1) : "");
      ++i;
      continue;
    }
    const std::size_t longueur = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool valide = longueur > 1 && c < 0xF8 && i + longueur <= texte.size();
    std::uint32_t point = c & (0x7F >> longueur);
    for (std::size_t k = 1; valide && k < longueur; ++k) {
      const unsigned char suite = static_cast<unsigned char>(texte[i + k]);
      valide = (suite & 0xC0) == 0x80;
      point = (point << 6) | (suite & 0x3F);
    }
    if (!valide) {
      ajouter("");
      ++i;
      continue;
    }
    if (point >= 0xC0 && point <= 0xFF) {
      ajouter(kLatin1[point - 0xC0]);
    } else if (point == 0x152 || point == 0x153) {
      ajouter("oe");
    } else if (point == 0x178) {
      ajouter("y");
    } else if (point < 0xC0 || longueur == 4 || (point >= 0x2000 && point <= 0x2BFF) ||
               (point >= 0x3000 && point <= 0x303F) || point >= 0xFE00) {
      ajouter("");  // Latin-1 signs, punctuation, symbols, arrows, emoji
    } else {
      ajouter(texte.substr(i, longueur));
    }
    i += longueur;
  }
  return sortie;
}

struct Titre {
  unsigned niveau;
  std::string id;
  std::string texte;  // escaped, without markup
  std::size_t position;
};

// The renderer of one text: md4c's callbacks write into the template.
class Rendeur {
 public:
  explicit Rendeur(const std::vector<std::string>& categorie) : categorie_(categorie) {}

  // False when md4c gave up (out of memory).
  bool rendre(std::string_view source) {
    const MD_PARSER analyseur = {0,
                                 kDialecte,
                                 &Rendeur::entrerBloc,
                                 &Rendeur::sortirBloc,
                                 &Rendeur::entrerSpan,
                                 &Rendeur::sortirSpan,
                                 &Rendeur::texte,
                                 nullptr,
                                 nullptr};
    gabarit_.html.reserve(source.size() + source.size() / 4);
    debut_ = reinterpret_cast<std::uintptr_t>(source.data());
    fin_ = debut_ + source.size();
    if (md_parse(source.data(), static_cast<MD_SIZE>(source.size()), &analyseur, this) != 0)
      return false;
    poserSommaire();
    return true;
  }

  Gabarit gabarit() && { return std::move(gabarit_); }

 private:
  static Rendeur& de(void* moi) { return *static_cast<Rendeur*>(moi); }
  static int entrerBloc(MD_BLOCKTYPE genre, void* detail, void* moi) {
    de(moi).entrer(genre, detail);
    return 0;
  }
  static int sortirBloc(MD_BLOCKTYPE genre, void* detail, void* moi) {
    de(moi).sortir(genre, detail);
    return 0;
  }
  static int entrerSpan(MD_SPANTYPE genre, void* detail, void* moi) {
    de(moi).entrer(genre, detail);
    return 0;
  }
  static int sortirSpan(MD_SPANTYPE genre, void* detail, void* moi) {
    de(moi).sortir(genre, detail);
    return 0;
  }
  static int texte(MD_TEXTTYPE genre, const MD_CHAR* texte, MD_SIZE taille, void* moi) {
    // A piece of the text that md4c reports past its end (see gabaritDe) is cut there.
    Rendeur& r = de(moi);
    const auto adresse = reinterpret_cast<std::uintptr_t>(texte);
    if (adresse >= r.debut_ && adresse <= r.fin_ && adresse + taille > r.fin_)
      taille = static_cast<MD_SIZE>(r.fin_ - adresse);
    r.ecrire(genre, std::string_view(texte, taille));
    return 0;
  }

  // Inside a heading, its HTML is written apart until its id is known.
  std::string& sortie() { return dansTitre_ ? titre_ : gabarit_.html; }
  void ecrire(std::string_view markup) { sortie().append(markup); }

  void entrer(MD_BLOCKTYPE genre, void* detail) {
    if (profondeur_++ == 1 && !premierBlocVu_) {
      premierBlocVu_ = true;
      ouvreParTitre_ =
          genre == MD_BLOCK_H && static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level == 1;
    }
    switch (genre) {
      case MD_BLOCK_QUOTE:
        ecrire("<blockquote>\n");
        break;
      case MD_BLOCK_UL:
        ecrire("<ul>\n");
        break;
      case MD_BLOCK_OL: {
        const unsigned debut = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
        if (debut == 1) {
          ecrire("<ol>\n");
        } else {
          ecrire("<ol start=\"" + std::to_string(debut) + "\">\n");
        }
        break;
      }
      case MD_BLOCK_LI: {
        const auto* li = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
        if (!li->is_task) {
          ecrire("<li>");
        } else if (li->task_mark == ' ') {
          ecrire("<li class=\"tache\"><input type=\"checkbox\" disabled> ");
        } else {
          ecrire("<li class=\"tache\"><input type=\"checkbox\" disabled checked> ");
        }
        break;
      }
      case MD_BLOCK_HR:
        ecrire("<hr>\n");
        break;
      case MD_BLOCK_H:
        dansTitre_ = true;
        titre_.clear();
        titreTexte_.clear();
        titreBrut_.clear();
        trousTitre_.clear();
        break;
      case MD_BLOCK_CODE: {
        const auto* code = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail);
        ecrire("<pre><code");
        if (code->lang.size > 0) {
          ecrire(" class=\"language-");
          ecrireAttribut(code->lang, &sortie());
          ecrire("\"");
        }
        ecrire(">");
        break;
      }
      case MD_BLOCK_P:
        ecrire("<p>");
        break;
      case MD_BLOCK_TABLE:
        ecrire("<table>\n");
        break;
      case MD_BLOCK_THEAD:
        ecrire("<thead>\n");
        break;
      case MD_BLOCK_TBODY:
        ecrire("<tbody>\n");
        break;
      case MD_BLOCK_TR:
        ecrire("<tr>\n");
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: {
        ecrire(genre == MD_BLOCK_TH ? "<th" : "<td");
        switch (static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align) {
          case MD_ALIGN_LEFT:
            ecrire(" align=\"left\"");
            break;
          case MD_ALIGN_CENTER:
            ecrire(" align=\"center\"");
            break;
          case MD_ALIGN_RIGHT:
            ecrire(" align=\"right\"");
            break;
          default:
            break;
        }
        ecrire(">");
        break;
      }
      default:  // the document; raw HTML blocks are off
        break;
    }
  }

  void sortir(MD_BLOCKTYPE genre, void* detail) {
    --profondeur_;
    switch (genre) {
      case MD_BLOCK_QUOTE:
        ecrire("</blockquote>\n");
        break;
      case MD_BLOCK_UL:
        ecrire("</ul>\n");
        break;
      case MD_BLOCK_OL:
        ecrire("</ol>\n");
        break;
      case MD_BLOCK_LI:
        ecrire("</li>\n");
        break;
      case MD_BLOCK_H:
        fermerTitre(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
      case MD_BLOCK_CODE:
        ecrire("</code></pre>\n");
        break;
      case MD_BLOCK_P:
        ecrire("</p>\n");
        break;
      case MD_BLOCK_TABLE:
        ecrire("</table>\n");
        break;
      case MD_BLOCK_THEAD:
        ecrire("</thead>\n");
        break;
      case MD_BLOCK_TBODY:
        ecrire("</tbody>\n");
        break;
      case MD_BLOCK_TR:
        ecrire("</tr>\n");
        break;
      case MD_BLOCK_TH:
        ecrire("</th>\n");
        break;
      case MD_BLOCK_TD:
        ecrire("</td>\n");
        break;
      default:
        break;
    }
  }

  void entrer(MD_SPANTYPE genre, void* detail) {
    if (image_ > 0) {  // inside an image's description, only its text counts
      if (genre == MD_SPAN_IMG) ++image_;
      return;
    }
    switch (genre) {
      case MD_SPAN_EM:
        ecrire("<em>");
        break;
      case MD_SPAN_STRONG:
        ecrire("<strong>");
        break;
      case MD_SPAN_DEL:
        ecrire("<del>");
        break;
      case MD_SPAN_CODE:
        ecrire("<code>");
        break;
      case MD_SPAN_U:
        ecrire("<u>");
        break;
      case MD_SPAN_A: {
        const auto* a = static_cast<const MD_SPAN_A_DETAIL*>(detail);
        ecrire("<a href=\"");
        if (const auto fichier = adresseFichier(a->href, categorie_)) {
          echapperDans(*fichier, &sortie());
        } else if (adresseSure(a->href, {"http", "https", "mailto"})) {
          ecrireAttribut(a->href, &sortie());
        }
        ecrire("\"");
        ecrireTitre(a->title);
        ecrire(">");
        break;
      }
      case MD_SPAN_IMG: {
        const auto* img = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
        ecrire("<img src=\"");
        if (const auto fichier = adresseFichier(img->src, categorie_)) {
          echapperDans(*fichier, &sortie());
        } else if (adresseSure(img->src, {"http", "https"})) {
          ecrireAttribut(img->src, &sortie());
        }
        ecrire("\" alt=\"");
        titreImage_.clear();
        if (img->title.size > 0) ecrireAttribut(img->title, &titreImage_);
        ++image_;
        break;
      }
      case MD_SPAN_WIKILINK:
        entrerLienPage(static_cast<const MD_SPAN_WIKILINK_DETAIL*>(detail)->target);
        break;
      default:  // LaTeX spans are off
        break;
    }
  }

  void sortir(MD_SPANTYPE genre, void*) {
    if (image_ > 0) {
      if (genre == MD_SPAN_IMG && --image_ == 0) {
        ecrire("\"");
        if (!titreImage_.empty()) {
          ecrire(" title=\"");
          ecrire(titreImage_);
          ecrire("\"");
        }
        ecrire(">");
      }
      return;
    }
    switch (genre) {
      case MD_SPAN_EM:
        ecrire("</em>");
        break;
      case MD_SPAN_STRONG:
        ecrire("</strong>");
        break;
      case MD_SPAN_DEL:
        ecrire("</del>");
        break;
      case MD_SPAN_CODE:
        ecrire("</code>");
        break;
      case MD_SPAN_U:
        ecrire("</u>");
        break;
      case MD_SPAN_A:
        ecrire("</a>");
        break;
      case MD_SPAN_WIKILINK:
        // md4c 0.4.8 can leave a page link it never entered, on mangled text.
        if (liensOuverts_.empty()) break;
        if (liensOuverts_.back()) ecrire("</a>");
        liensOuverts_.pop_back();
        break;
      default:
        break;
    }
  }

  void ecrire(MD_TEXTTYPE genre, std::string_view texte) {
    if (genre == MD_TEXT_BR) {
      ecrire(image_ > 0 ? " " : "<br>\n");
    } else if (genre == MD_TEXT_SOFTBR) {
      ecrire(image_ > 0 ? " " : "\n");
    } else {
      ecrireTexte(genre, texte, &sortie());
    }
    if (!dansTitre_) return;
    // The heading's text alone, for the contents and the slug (a named reference separates).
    if (genre == MD_TEXT_BR || genre == MD_TEXT_SOFTBR) {
      titreTexte_ += ' ';
    } else {
      ecrireTexte(genre, texte, &titreTexte_);
    }
    if (genre == MD_TEXT_NORMAL || genre == MD_TEXT_CODE) {
      titreBrut_.append(texte);
    } else {
      titreBrut_ += genre == MD_TEXT_ENTITY ? decoderNumerique(texte).value_or(" ") : " ";
    }
  }

  void ecrireTitre(const MD_ATTRIBUTE& titre) {
    if (titre.size == 0) return;
    ecrire(" title=\"");
    ecrireAttribut(titre, &sortie());
    ecrire("\"");
  }

  // The names a page link leads to, or nothing for a target that names no page.
  std::optional<std::vector<std::string>> noms(std::string_view cible) const {
    const bool depuisRacine = cible.find('/') != std::string_view::npos;
    if (cible.starts_with('/')) cible.remove_prefix(1);
    std::vector<std::string> noms;
    for (;;) {
      const std::size_t fin = cible.find('/');
      const std::string_view nom = cible.substr(0, fin);
      if (nom.empty() || nom == "." || nom == ".." || !estChampSur(nom)) return std::nullopt;
      noms.emplace_back(nom);
      if (fin == std::string_view::npos) break;
      cible.remove_prefix(fin + 1);
    }
    if (categorie_.empty()) return noms;
    std::vector<std::string> depuis;
    if (!depuisRacine) {
      depuis = categorie_;
    } else if (noms.front() != categorie_.front()) {
      depuis.push_back(categorie_.front());
    }
    depuis.insert(depuis.end(), noms.begin(), noms.end());
    return depuis;
  }

  void entrerLienPage(const MD_ATTRIBUTE& attribut) {
    auto chemin = noms(texteAttribut(attribut));
    liensOuverts_.push_back(chemin.has_value());
    if (!chemin) return;  // its text stays, as text
    std::string cle;
    for (const std::string& nom : *chemin) cle += nom + '/';
    auto [trouve, nouvelle] = indexCibles_.try_emplace(std::move(cle), gabarit_.cibles.size());
    if (nouvelle) {
      Cible c;
      c.present = "<a href=\"" + echapper(adresseNoeud("/wiki/", *chemin)) + "\">";
      std::vector<std::string> categorie(chemin->begin(), chemin->end() - 1);
      c.absent = "<a class=\"lien-absent\" title=\"Page à créer\" href=\"" +
                 echapper(adresseNoeud("/nouvel-article/", categorie) +
                          "?nom=" + encoderPourcent(chemin->back())) +
                 "\">";
      c.noms = std::move(*chemin);
      gabarit_.cibles.push_back(std::move(c));
    }
    (dansTitre_ ? trousTitre_ : gabarit_.trous).push_back(Trou{sortie().size(), trouve->second});
  }

  std::string idUnique(std::string base) {
    base = base.empty() ? std::string(kPrefixeAncre.substr(0, kPrefixeAncre.size() - 1))
                        : std::string(kPrefixeAncre) + base;
    if (ids_.insert(base).second) return base;
    std::size_t& suivant = suffixes_.try_emplace(base, 2).first->second;
    for (;; ++suivant) {
      std::string id = base + '-' + std::to_string(suivant);
      if (ids_.insert(id).second) {
        ++suivant;
        return id;
      }
    }
  }

  void fermerTitre(unsigned niveau) {
    dansTitre_ = false;
    std::string& html = gabarit_.html;
    Titre t{niveau, idUnique(slug(titreBrut_)), titreTexte_, html.size()};
    const char chiffre = static_cast<char>('0' + niveau);
    html += "<h";
    html += chiffre;
    html += " id=\"" + t.id + "\">";
    for (const Trou& trou : trousTitre_)
      gabarit_.trous.push_back(Trou{html.size() + trou.position, trou.cible});
    html += titre_;
    html += "</h";
    html += chiffre;
    html += ">\n";
    titres_.push_back(std::move(t));
  }

  // From four headings on, the table of contents: before the first heading, or after the
  // title's lead when the text opens with its title (then left out of the contents).
  void poserSommaire() {
    if (titres_.size() < kTitresPourSommaire) return;
    const std::size_t premier = ouvreParTitre_ && titres_.front().position == 0 ? 1 : 0;
    std::string nav =
        "<nav id=\"sommaire\" aria-label=\"Sommaire\"><details open><summary>"
        "Sommaire</summary>";
    std::vector<unsigned> niveaux;
    for (std::size_t i = premier; i < titres_.size(); ++i) {
      const Titre& t = titres_[i];
      if (niveaux.empty() || t.niveau > niveaux.back()) {
        nav += "<ol><li>";
        niveaux.push_back(t.niveau);
      } else {
        nav += "</li>";
        while (niveaux.size() > 1 && niveaux[niveaux.size() - 2] >= t.niveau) {
          nav += "</ol></li>";
          niveaux.pop_back();
        }
        niveaux.back() = t.niveau;
        nav += "<li>";
      }
      nav += "<a href=\"#" + t.id + "\">" + t.texte + "</a>";
    }
    nav += "</li>";
    for (std::size_t i = 1; i < niveaux.size(); ++i) nav += "</ol></li>";
    nav += "</ol></details></nav>\n";
    const std::size_t position = titres_[premier].position;
    gabarit_.html.insert(position, nav);
    for (Trou& trou : gabarit_.trous)
      if (trou.position >= position) trou.position += nav.size();
  }

  const std::vector<std::string>& categorie_;
  std::uintptr_t debut_ = 0;  // the text parsed
  std::uintptr_t fin_ = 0;
  Gabarit gabarit_;
  std::unordered_map<std::string, std::size_t> indexCibles_;
  std::vector<bool> liensOuverts_;
  int profondeur_ = 0;
  bool premierBlocVu_ = false;
  bool ouvreParTitre_ = false;
  int image_ = 0;
  std::string titreImage_;
  bool dansTitre_ = false;
  std::string titre_;
  std::string titreTexte_;
  std::string titreBrut_;
  std::vector<Trou> trousTitre_;
  std::vector<Titre> titres_;
  std::unordered_set<std::string> ids_;
  std::unordered_map<std::string, std::size_t> suffixes_;
};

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

Gabarit gabaritDe(std::string_view source, const std::vector<std::string>& categorie) {
  Rendeur rendeur(categorie);
  // md4c 0.4.8 can read a byte past the end of a text that ends without a line end (and
  // report it as text): it parses a copy that ends with one, then the string's zero.
  std::optional<std::string> texte = couperLesLonguesSuites(source);
  if (!texte) texte.emplace(source);
  if (texte->empty() || texte->back() != '\n') *texte += '\n';
  if (rendeur.rendre(*texte)) return std::move(rendeur).gabarit();
  Gabarit brut;  // md4c gave up: the text as it is
  brut.html = "<pre>" + echapper(source) + "</pre>\n";
  return brut;
}

// The template of a text, kept per thread (so no lock) by its category and its text,
// checked against both whole: an unchanged article is parsed once per thread.
const Gabarit& gabaritGarde(std::string_view source, const std::vector<std::string>& categorie,
                            Gabarit* local) {
  struct Garde {
    std::string cle;
    Gabarit gabarit;
  };
  thread_local std::unordered_map<std::size_t, Garde> gardes;
  if (source.size() > kSourceGardeeMax) return *local = gabaritDe(source, categorie);
  std::string cle;
  for (const std::string& nom : categorie) cle += nom + '/';
  cle += '\0';
  cle += source;
  const std::size_t h = std::hash<std::string>()(cle);
  const auto trouve = gardes.find(h);
  if (trouve != gardes.end() && trouve->second.cle == cle) return trouve->second.gabarit;
  if (gardes.size() >= kRendusMax) gardes.clear();
  Garde& g = gardes[h];
  g.gabarit = gabaritDe(source, categorie);
  g.cle = std::move(cle);
  return g.gabarit;
}

}  // namespace

RenduArticle Html::markdown(std::string_view source, const std::vector<std::string>& categorie,
                            const Resolveur& existe) {
  Gabarit local;
  const Gabarit& g = gabaritGarde(source, categorie, &local);
  RenduArticle rendu;
  std::vector<bool> presentes;
  presentes.reserve(g.cibles.size());
  rendu.liens.reserve(g.cibles.size());
  std::size_t taille = g.html.size();
  for (const Cible& c : g.cibles) {
    presentes.push_back(!existe || existe(c.noms));
    std::string chemin;
    for (const std::string& nom : c.noms) chemin += (chemin.empty() ? "" : "/") + nom;
    rendu.liens.push_back(std::move(chemin));
  }
  for (const Trou& trou : g.trous) taille += g.cibles[trou.cible].absent.size();
  std::string html;
  html.reserve(taille);
  std::size_t depuis = 0;
  for (const Trou& trou : g.trous) {
    html.append(g.html, depuis, trou.position - depuis);
    const Cible& c = g.cibles[trou.cible];
    html += presentes[trou.cible] ? c.present : c.absent;
    depuis = trou.position;
  }
  html.append(g.html, depuis);
  rendu.html = Html(std::move(html));
  return rendu;
}

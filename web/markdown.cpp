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

#include "liens/liensmarkdown.h"
#include "web/formulaire.h"
#include "web/html.h"

namespace {

using liens::decoderNumerique;
using liens::kDialecte;
using liens::kRemplacement;
using liens::morceau;
using liens::texteAttribut;
constexpr std::size_t kTitresPourSommaire = 4;
constexpr std::string_view kPrefixeAncre = "titre-";
constexpr std::size_t kSlugMax = 80;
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

// An attribute's value as an attribute of the page, between quotes.
void ecrireAttribut(const MD_ATTRIBUTE& a, std::string* sortie) {
  for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
    ecrireTexte(static_cast<MD_TEXTTYPE>(a.substr_types[i]), morceau(a, i), sortie);
  }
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

  void entrerLienPage(const MD_ATTRIBUTE& attribut) {
    auto chemin = liens::noms(texteAttribut(attribut), categorie_);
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

Gabarit gabaritDe(std::string_view source, const std::vector<std::string>& categorie) {
  Rendeur rendeur(categorie);
  if (rendeur.rendre(liens::texteAnalysable(source))) return std::move(rendeur).gabarit();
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

std::vector<std::vector<std::string>> Html::pagesLiees(std::string_view source,
                                                       const std::vector<std::string>& categorie) {
  Gabarit local;
  const Gabarit& g = gabaritGarde(source, categorie, &local);
  std::vector<std::vector<std::string>> pages;
  pages.reserve(g.cibles.size());
  for (const Cible& c : g.cibles) pages.push_back(c.noms);
  return pages;
}

// The article renderer on any text: every tag and attribute of the page it writes is one of
// its own, every attribute value is quoted and holds no markup, every address is http,
// https, mailto or relative, the ids are unique, the page links name valid paths, and a
// second rendering (from the kept one) is the same. Its seeds are the inputs that cost a
// Markdown parser most (deep nesting, long runs of |, *, _, [, backticks, [[).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "web/html.h"

namespace {

void verifier(bool condition, const char* quoi) {
  if (!condition) {
    __builtin_trap();
  }
  (void)quoi;
}

const std::set<std::string_view> kBalises = {
    "a",     "blockquote", "br", "code",  "del", "details", "em",      "h1",
    "h2",    "h3",         "h4", "h5",    "h6",  "hr",      "img",     "input",
    "li",    "nav",        "ol", "p",     "pre", "strong",  "summary", "table",
    "tbody", "td",         "th", "thead", "tr",  "u",       "ul"};
const std::set<std::string_view> kAttributs = {
    "align", "alt",  "aria-label", "checked", "class", "disabled", "href",
    "id",    "open", "src",        "start",   "title", "type"};

// The value as the browser reads it when it holds only the renderer's escapes, and where
// the first other (named) reference starts in it, which an address's scheme may not hold.
std::string sansEchappements(std::string_view valeur, std::size_t* autre) {
  static const std::pair<std::string_view, char> kEntites[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string texte;
  *autre = std::string::npos;
  for (std::size_t i = 0; i < valeur.size(); ++i) {
    bool remplace = false;
    for (const auto& [entite, c] : kEntites) {
      if (valeur.substr(i).starts_with(entite)) {
        texte += c;
        i += entite.size() - 1;
        remplace = true;
        break;
      }
    }
    if (remplace) continue;
    if (valeur[i] == '&' && *autre == std::string::npos) *autre = texte.size();
    texte += valeur[i];
  }
  return texte;
}

bool adresseSure(std::string_view valeur) {
  std::size_t autre = 0;
  const std::string adresse = sansEchappements(valeur, &autre);
  const std::size_t fin = adresse.find_first_of(":/?#");
  if (autre != std::string::npos && (fin == std::string::npos || autre < fin)) return false;
  if (fin == std::string::npos || adresse[fin] != ':') return true;
  std::string schema = adresse.substr(0, fin);
  std::transform(schema.begin(), schema.end(), schema.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return schema == "http" || schema == "https" || schema == "mailto";
}

bool estNom(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Text between tags: no markup character, each "&" a reference.
void verifierTexte(std::string_view texte) {
  verifier(texte.find_first_of(">\"'") == std::string_view::npos, "texte échappé");
  for (std::size_t i = texte.find('&'); i != std::string_view::npos; i = texte.find('&', i + 1)) {
    std::size_t j = i + 1;
    if (j < texte.size() && texte[j] == '#') ++j;
    const std::size_t debut = j;
    while (j < texte.size() && std::isalnum(static_cast<unsigned char>(texte[j]))) ++j;
    verifier(j > debut && j < texte.size() && texte[j] == ';', "une référence entière");
  }
}

void verifierPage(const std::string& html) {
  std::set<std::string> ids;
  std::size_t i = 0;
  for (std::size_t debut = html.find('<'); debut != std::string::npos; debut = html.find('<', i)) {
    verifierTexte(std::string_view(html).substr(i, debut - i));
    std::size_t k = debut + 1;
    if (k < html.size() && html[k] == '/') ++k;
    const std::size_t nom = k;
    while (k < html.size() && estNom(html[k])) ++k;
    verifier(kBalises.count(std::string_view(html).substr(nom, k - nom)) == 1, "balise connue");
    while (k < html.size() && html[k] != '>') {
      verifier(html[k] == ' ', "attributs séparés");
      const std::size_t attribut = ++k;
      while (k < html.size() && estNom(html[k])) ++k;
      const std::string_view nomAttribut = std::string_view(html).substr(attribut, k - attribut);
      verifier(kAttributs.count(nomAttribut) == 1, "attribut connu");
      if (k < html.size() && html[k] == '=') {
        verifier(k + 1 < html.size() && html[k + 1] == '"', "valeur entre guillemets");
        const std::size_t fin = html.find('"', k + 2);
        verifier(fin != std::string::npos, "valeur fermée");
        const std::string_view valeur = std::string_view(html).substr(k + 2, fin - k - 2);
        verifier(valeur.find_first_of("<>'") == std::string_view::npos, "valeur échappée");
        if (nomAttribut == "href" || nomAttribut == "src")
          verifier(adresseSure(valeur), "adresse sûre");
        if (nomAttribut == "id") verifier(ids.insert(std::string(valeur)).second, "id unique");
        k = fin + 1;
      }
    }
    verifier(k < html.size(), "balise fermée");
    i = k + 1;
  }
  verifierTexte(std::string_view(html).substr(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);
  const std::vector<std::string> categorie = {"root", "cours"};
  // Every other page exists, so that both kinds of link are written.
  const Resolveur existe = [](const std::vector<std::string>& noms) {
    return noms.back().size() % 2 == 0;
  };
  const RenduArticle rendu = Html::markdown(entree, categorie, existe);
  verifierPage(rendu.html.str());
  for (const std::string& lien : rendu.liens) {
    verifier(lien.starts_with("root/"), "un chemin depuis la racine");
    verifier(lien.find("//") == std::string::npos && !lien.ends_with('/'), "aucun nom vide");
    verifier(lien.find("/./") == std::string::npos && lien.find("/../") == std::string::npos &&
                 !lien.ends_with("/.") && !lien.ends_with("/.."),
             "ni . ni ..");
  }
  const RenduArticle encore = Html::markdown(entree, categorie, existe);
  verifier(encore.html.str() == rendu.html.str() && encore.liens == rendu.liens,
           "le rendu gardé est le même");
  // The pages a page asks about before rendering are those the rendering links to.
  const std::vector<std::vector<std::string>> pages = Html::pagesLiees(entree, categorie);
  verifier(pages.size() == rendu.liens.size(), "les mêmes pages liées");
  for (std::size_t i = 0; i < pages.size() && i < rendu.liens.size(); ++i) {
    std::string chemin;
    for (const std::string& nom : pages[i]) chemin += (chemin.empty() ? "" : "/") + nom;
    verifier(chemin == rendu.liens[i], "les mêmes pages liées, dans l'ordre");
  }
  return 0;
}

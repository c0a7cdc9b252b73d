#include "web/pagesliees.h"

#include <map>

#include "protocol/phrases.h"
#include "web/codes.h"
#include "web/pages.h"
#include "web/reponses.h"

namespace pagesliees {

namespace {

constexpr std::string_view kCategorieAbsente = "f#La catégorie ";

std::string joindre(const std::vector<std::string>& noms, std::size_t combien) {
  return pages::cheminProtocole(noms, combien);
}

}  // namespace

Tache<std::unordered_set<std::string>> absentes(SessionWeb& s,
                                                std::vector<std::vector<std::string>> pages) {
  // The pages by category: one listing answers for all the links into it.
  std::map<std::string, std::vector<std::size_t>> parCategorie;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The root alone is always there.
    if (pages[i].size() >= 2) parCategorie[joindre(pages[i], pages[i].size() - 1)].push_back(i);
  }
  std::unordered_set<std::string> manquantes;
  std::size_t demandees = 0;
  // (Iterators, not a range-for: GCC 12 miscompiles some of them in coroutines.)
  for (auto it = parCategorie.begin(); it != parCategorie.end() && demandees < kCategoriesMax;
       ++it, ++demandees) {
    const std::string categorie = it->first;
    const Resultat ls = co_await s.commande(codes::kLs, std::vector<std::string>(1, categorie));
    if (!ls.ok()) continue;  // not asked (too long a path...) or no answer: left unmarked
    const auto elements = reponses::lireListe(ls.texte);
    if (!elements) {
      // Only a category that is not there says its pages are not either.
      const bool categorieAbsente =
          ls.texte.starts_with(kCategorieAbsente) && ls.texte.ends_with(phrases::kNExistePas);
      if (!categorieAbsente) continue;
      for (std::size_t k = 0; k < it->second.size(); ++k) {
        const auto& page = pages[it->second[k]];
        manquantes.insert(joindre(page, page.size()));
      }
      continue;
    }
    std::unordered_set<std::string> presents;
    for (std::size_t k = 0; k < elements->size(); ++k) {
      const reponses::Element& e = (*elements)[k];
      presents.insert(e.nom);
      s.noterGenre(categorie + "/" + e.nom,
                   e.marque == '+' ? SessionWeb::Genre::kCategorie : SessionWeb::Genre::kArticle);
    }
    for (std::size_t k = 0; k < it->second.size(); ++k) {
      const auto& page = pages[it->second[k]];
      if (!presents.contains(page.back())) manquantes.insert(joindre(page, page.size()));
    }
  }
  co_return manquantes;
}

Tache<Html> rendre(SessionWeb& s, const std::string& texte,
                   const std::vector<std::string>& categorie) {
  const std::unordered_set<std::string> manquantes =
      co_await absentes(s, Html::pagesLiees(texte, categorie));
  const Resolveur existe = [&manquantes](const std::vector<std::string>& noms) {
    return !manquantes.contains(joindre(noms, noms.size()));
  };
  co_return Html::markdown(texte, categorie, existe).html;
}

Tache<Sources> sources(SessionWeb& s, const std::vector<std::string>& noms) {
  Sources sources;
  bool lu = false;
  std::vector<std::string> champs = {joindre(noms, noms.size() - 1), noms.back()};
  const Resultat r = co_await s.lireTexte(codes::kLiens, std::move(champs), &lu);
  if (!r.ok()) {
    sources.texte = "Les pages qui mènent ici n'ont pas pu être lues.";
    co_return sources;
  }
  if (!lu) {
    // "Aucune page ne mène ici." is a list, empty; anything else the server's refusal.
    sources.lues = r.texte == phrases::kAucunePageIci;
    sources.texte = r.texte;
    co_return sources;
  }
  sources.lues = true;
  sources.chemins = lireSources(r.texte);
  co_return sources;
}

std::vector<std::string> lireSources(std::string_view texte) {
  std::vector<std::string> chemins;
  while (!texte.empty()) {
    const std::size_t fin = texte.find('\n');
    const std::string_view ligne = texte.substr(0, fin);
    if (!ligne.empty()) chemins.emplace_back(ligne);
    if (fin == std::string_view::npos) break;
    texte.remove_prefix(fin + 1);
  }
  return chemins;
}

}  // namespace pagesliees

// Path resolution: any path against the rule (no "/" names the root; components equal to
// the root's name are skipped; each other one is the first child of that name of the
// current category; nothing may follow an article but the root's name; an empty or
// unknown component names nothing), on a tree with homonyms, a category named like the
// root and nested categories.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "fuzz/environnementfuzz.h"
#include "server/wiki.h"

namespace {

std::shared_ptr<CategorieComposite> reference(Categorie* root, const std::string& chemin) {
  if (chemin.find('/') == std::string::npos) return root->shared_from_this();
  std::shared_ptr<CategorieComposite> courant = root->shared_from_this();
  std::size_t debut = 0;
  for (;;) {
    const std::size_t fin = chemin.find('/', debut);
    const std::string composant =
        chemin.substr(debut, fin == std::string::npos ? fin : fin - debut);
    if (composant != root->getNom()) {
      if (!courant->estCategorie()) return nullptr;
      std::shared_ptr<CategorieComposite> trouve;
      for (const auto& e : dynamic_cast<Categorie&>(*courant).getElements()) {
        if (e->getNom() == composant) {
          trouve = e;
          break;
        }
      }
      if (!trouve) return nullptr;
      courant = trouve;
    }
    if (fin == std::string::npos) return courant;
    debut = fin + 1;
  }
}

Wiki* wiki() {
  static std::unique_ptr<Wiki> instance = [] {
    fuzz::vider();
    fuzz::installerWikiDeBase();
    auto w = std::make_unique<Wiki>(Wiki::kPort);
    VerrouExclusif verrou(w->verrouServeur());
    HierarchieDoc* h = w->getHierarchieDoc();
    Categorie* root = h->getCategorieRoot();
    // Homonyms: an article before a category of the same name, and the other way round.
    h->ajouterArticle("x", root, "texte", nullptr);
    auto x = h->ajouterCategorie("x", root, nullptr);
    auto y = h->ajouterCategorie("y", root, nullptr);
    h->ajouterArticle("y", root, "", nullptr);
    h->ajouterCategorie("root", x.get(), nullptr);
    auto z = h->ajouterCategorie("z", y.get(), nullptr);
    h->ajouterArticle("..", z.get(), "", nullptr);
    h->ajouterArticle("a b", z.get(), "", nullptr);
    return w;
  }();
  return instance.get();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  wiki();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  const std::string chemin(reinterpret_cast<const char*>(donnees), taille);
  Wiki* w = wiki();
  VerrouPartage verrou(w->verrouServeur());
  const auto trouve = w->extractionChemin(chemin);
  FUZZ_VERIFIER(trouve == reference(w->getHierarchieDoc()->getCategorieRoot(), chemin),
                "extractionChemin differs from the rule");
  return 0;
}

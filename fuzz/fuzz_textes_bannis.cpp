// The banned-texts list: any content as textes_bannis beside the small wiki's tree. Every
// entry kept must name an article of the tree, shown denounced; every denounced article
// must be listed; the file written back must hold the entries, one per line, and read
// back to the same list.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "fuzz/environnementfuzz.h"

namespace {

void compterMarques(const Categorie& c, int& marques) {
  for (const auto& e : c.getElements()) {
    if (e->estCategorie()) {
      compterMarques(dynamic_cast<const Categorie&>(*e), marques);
    } else if (e->getType() == "b") {
      ++marques;
    }
  }
}

std::vector<std::string> verifierListe(HierarchieDoc& h) {
  const std::vector<std::string> entrees = h.getTextesEnAttenteBannis();
  for (const auto& entree : entrees) {
    const auto noeud = h.find(entree);
    FUZZ_VERIFIER(noeud != nullptr, "a listed path names nothing");
    FUZZ_VERIFIER(!noeud->estCategorie(), "a listed path names a category");
    FUZZ_VERIFIER(noeud->getType() == "b", "a listed article is not marked denounced");
    FUZZ_VERIFIER(noeud->absoluteAdresse() == entree, "a listed path is not the article's path");
  }
  int marques = 0;
  compterMarques(*h.getCategorieRoot(), marques);
  std::vector<std::string> distinctes;
  for (const auto& e : entrees) {
    bool vu = false;
    for (const auto& d : distinctes) vu = vu || d == e;
    if (!vu) distinctes.push_back(e);
  }
  FUZZ_VERIFIER(static_cast<std::size_t>(marques) == distinctes.size(),
                "denounced articles and list entries differ");
  return entrees;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  fuzz::vider();
  fuzz::installerWikiDeBase();
  fuzz::ecrire("textes_bannis", std::string(reinterpret_cast<const char*>(donnees), taille));
  std::vector<std::string> entrees;
  {
    HierarchieDoc h;
    entrees = verifierListe(h);
    FUZZ_VERIFIER(h.enregistrerArticleEnAttenteBannis(), "textes_bannis not written");
    std::string attendu;
    for (const auto& e : entrees) attendu += e + "\n";
    FUZZ_VERIFIER(fuzz::lire("textes_bannis") == attendu, "textes_bannis is not the list");
  }
  {
    HierarchieDoc h;
    FUZZ_VERIFIER(verifierListe(h) == entrees, "the list changed when read back");
  }
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

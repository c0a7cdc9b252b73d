// Article files: any content as the file of an article. The rights line and the text
// read must be those the format gives (the first line, then the rest less the one line
// break that the save puts after the text), and a save followed by a new restore must
// give back the same text, rights and owner's name, and the same file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "fuzz/environnementfuzz.h"

namespace {

std::shared_ptr<Article> article(HierarchieDoc& h) {
  const auto noeud = h.getCategorieRoot()->premierElement("a");
  FUZZ_VERIFIER(noeud != nullptr && !noeud->estCategorie(), "the article a is missing");
  return std::dynamic_pointer_cast<Article>(noeud);
}

std::string ligneDroits(const CategorieComposite& noeud) {
  const struc_droits d = noeud.getDroits();
  std::string ligne = noeud.getNomProprietaire() + "#";
  for (bool f : {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso}) {
    ligne += f ? "1#" : "0#";
  }
  return ligne;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  fuzz::vider();
  const std::string contenu(reinterpret_cast<const char*>(donnees), taille);
  fuzz::ecrire("root/a", contenu);
  std::string texte;
  if (const std::size_t fin = contenu.find('\n'); fin != std::string::npos) {
    texte = contenu.substr(fin + 1);
    if (!texte.empty() && texte.back() == '\n') texte.pop_back();
  }
  std::string droits, fichier;
  {
    HierarchieDoc h;
    const auto a = article(h);
    FUZZ_VERIFIER(a->cat() == texte, "the text read differs from the file");
    droits = ligneDroits(*a);
    h.enregistrerEnDur();
    fichier = fuzz::lire("root/a");
    FUZZ_VERIFIER(fichier == droits + "\n" + texte + "\n",
                  "the saved file is not rights, text, line break");
  }
  {
    HierarchieDoc h;
    const auto a = article(h);
    FUZZ_VERIFIER(a->cat() == texte, "the text changed through a save");
    FUZZ_VERIFIER(ligneDroits(*a) == droits, "the rights changed through a save");
    h.enregistrerEnDur();
    FUZZ_VERIFIER(fuzz::lire("root/a") == fichier, "the file changed through a second save");
  }
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

// Rights lines: any content as the rights file of the root category and of a category
// below it. The flags and the owner's name read must be those the format gives, and a
// save followed by a new restore must give them back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "fuzz/environnementfuzz.h"

namespace {

struct Droits {
  std::string proprietaire;
  bool drapeaux[9] = {};
};

// The format's reading of a rights line: the owner before the first "#", flag k true
// when the field after the k-th "#" holds a "1", a missing field false.
Droits lireLigne(const std::string& ligne) {
  Droits d;
  std::size_t p = ligne.find('#');
  d.proprietaire = ligne.substr(0, p);
  for (int k = 0; k < 9 && p != std::string::npos; ++k) {
    const std::size_t fin = ligne.find('#', p + 1);
    const std::string champ =
        ligne.substr(p + 1, fin == std::string::npos ? std::string::npos : fin - p - 1);
    d.drapeaux[k] = champ.find('1') != std::string::npos;
    p = fin;
  }
  return d;
}

Droits droitsDe(const CategorieComposite& noeud) {
  Droits d;
  d.proprietaire = noeud.getNomProprietaire();
  const struc_droits s = noeud.getDroits();
  const bool valeurs[9] = {s.deu, s.dlu, s.dsu, s.deg, s.dlg, s.dsg, s.deo, s.dlo, s.dso};
  for (int k = 0; k < 9; ++k) d.drapeaux[k] = valeurs[k];
  return d;
}

bool egaux(const Droits& a, const Droits& b) {
  if (a.proprietaire != b.proprietaire) return false;
  for (int k = 0; k < 9; ++k) {
    if (a.drapeaux[k] != b.drapeaux[k]) return false;
  }
  return true;
}

void verifier(HierarchieDoc& h, const Droits& attendu) {
  Categorie* root = h.getCategorieRoot();
  FUZZ_VERIFIER(egaux(droitsDe(*root), attendu), "the root's rights differ from the line");
  const auto c = root->premierElement("c");
  FUZZ_VERIFIER(c != nullptr && c->estCategorie(), "the category c is missing");
  FUZZ_VERIFIER(egaux(droitsDe(*c), attendu), "c's rights differ from the line");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialiser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
  fuzz::vider();
  const std::string contenu(reinterpret_cast<const char*>(donnees), taille);
  fuzz::ecrire("root/.root", contenu);
  fuzz::ecrire("root/c/.c", contenu);
  // An empty file holds no line: the rights from creation stay, whatever they are.
  const bool uneLigne = !contenu.empty();
  const Droits attendu = lireLigne(contenu.substr(0, contenu.find('\n')));
  {
    HierarchieDoc h;
    if (uneLigne) verifier(h, attendu);
    h.enregistrerEnDur();
  }
  {
    HierarchieDoc h;
    if (uneLigne) verifier(h, attendu);
  }
  FUZZ_VERIFIER(fuzz::estConfine(), "a file was written outside the working directory");
  return 0;
}

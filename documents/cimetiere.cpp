#include "documents/cimetiere.h"

#include <mutex>
#include <vector>

#include "documents/categoriecomposite.h"

namespace cimetiere {
namespace {

struct Cimetiere {
  std::mutex verrou;
  std::vector<CategorieComposite*> noeuds;  // guarded by verrou

  // Whatever is left when the process ends is freed too.
  ~Cimetiere() { vider(); }

  void vider() {
    for (;;) {
      std::vector<CategorieComposite*> lot;
      {
        std::lock_guard<std::mutex> garde(verrou);
        lot.swap(noeuds);
      }
      if (lot.empty()) return;
      // Freeing a category drops its children's references: they join the next batch.
      for (CategorieComposite* n : lot) delete n;
    }
  }
};

Cimetiere& instance() {
  static Cimetiere c;
  return c;
}

}  // namespace

void enterrer(CategorieComposite* noeud) {
  Cimetiere& c = instance();
  std::lock_guard<std::mutex> garde(c.verrou);
  c.noeuds.push_back(noeud);
}

void viderCimetiere() { instance().vider(); }

}  // namespace cimetiere

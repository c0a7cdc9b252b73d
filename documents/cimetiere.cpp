#include "documents/cimetiere.h"

#include <vector>

#include "common/mutex.h"
#include "documents/categoriecomposite.h"

namespace cimetiere {
namespace {

struct Cimetiere {
  Mutex verrou;
  std::vector<CategorieComposite*> noeuds GUARDED_BY(verrou);

  // Whatever is left when the process ends is freed too.
  ~Cimetiere() { vider(); }

  void vider() {
    for (;;) {
      std::vector<CategorieComposite*> lot;
      {
        const MutexLock garde(verrou);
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
  const MutexLock garde(c.verrou);
  c.noeuds.push_back(noeud);
}

void viderCimetiere() { instance().vider(); }

}  // namespace cimetiere

#include "history/difference.h"

#include <dtl/dtl.hpp>
#include <vector>

namespace history {

namespace {

// The lines of a text, each with its "\n" (the last one may have none), so that a text
// and the same text plus a final line feed differ.
std::vector<std::string> lignes(std::string_view texte) {
  std::vector<std::string> resultat;
  std::size_t debut = 0;
  while (debut < texte.size()) {
    const std::size_t fin = texte.find('\n', debut);
    const std::size_t longueur =
        fin == std::string_view::npos ? texte.size() - debut : fin + 1 - debut;
    resultat.emplace_back(texte.substr(debut, longueur));
    debut += longueur;
  }
  return resultat;
}

template <class Element>
void ecrireLigne(std::string& sortie, const Element& element) {
  switch (element.second.type) {
    case dtl::SES_ADD:
      sortie += '+';
      break;
    case dtl::SES_DELETE:
      sortie += '-';
      break;
    default:
      sortie += ' ';
      break;
  }
  sortie += element.first;
  if (element.first.empty() || element.first.back() != '\n') sortie += '\n';
}

}  // namespace

std::string differenceUnifiee(std::string_view avant, std::string_view apres) {
  if (avant == apres) return std::string(kAucuneDifference);
  const std::vector<std::string> a = lignes(avant);
  const std::vector<std::string> b = lignes(apres);
  dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
  diff.onHuge();
  diff.compose();
  diff.composeUnifiedHunks();
  std::string sortie;
  for (const auto& hunk : diff.getUniHunks()) {
    // A side without lines (only an empty text, given the context lines) starts at line
    // 0, as in every unified diff; dtl gives 1.
    const long long a = hunk.b == 0 ? 0 : hunk.a;
    const long long c = hunk.d == 0 ? 0 : hunk.c;
    sortie += "@@ -" + std::to_string(a) + "," + std::to_string(hunk.b) + " +" + std::to_string(c) +
              "," + std::to_string(hunk.d) + " @@\n";
    for (const auto& e : hunk.common[0]) ecrireLigne(sortie, e);
    for (const auto& e : hunk.change) ecrireLigne(sortie, e);
    for (const auto& e : hunk.common[1]) ecrireLigne(sortie, e);
  }
  return sortie;
}

}  // namespace history

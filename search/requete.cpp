/*
 * Turns typed words into an FTS5 MATCH string in two passes: decouper cuts the text into terms,
 * then expressionFts quotes those in which nombreJetons counts a word. Inside quotes, operators
 * such as OR or NEAR are plain text. For example, "le chat"* noi* gives "le chat" * AND "noi" *.
 */
#include "search/requete.h"

namespace search {

namespace {

// Appends the term being read, taking its trailing "*" off.
void terminer(std::string& courant, bool prefixe, std::vector<Terme>& termes) {
  // Stars and spaces go in any mix: a phrase ending in "chat * " becomes "chat" with prefixe set.
  while (!courant.empty() && (courant.back() == '*' || courant.back() == ' ')) {
    if (courant.back() == '*') prefixe = true;
    courant.pop_back();
  }
  if (!courant.empty()) termes.push_back({courant, prefixe});
  courant.clear();
}

}  // namespace

std::vector<Terme> decouper(std::string_view mots) {
  std::vector<Terme> termes;
  std::string courant;
  bool phrase = false;
  for (std::size_t i = 0; i < mots.size(); ++i) {
    const char c = mots[i];
    if (c == '"') {
      bool prefixe = false;
      if (phrase) {
        // Consumes the stars here, so that they do not start the next term.
        for (; i + 1 < mots.size() && mots[i + 1] == '*'; ++i) prefixe = true;
      }
      terminer(courant, prefixe, termes);
      phrase = !phrase;
    } else if (c == ' ' && !phrase) {
      terminer(courant, false, termes);
    } else {
      courant.push_back(c);
    }
  }
  terminer(courant, false, termes);
  return termes;
}

std::string expressionFts(const std::vector<Terme>& termes,
                          const std::function<int(std::string_view)>& nombreJetons) {
  std::string expression;
  for (const Terme& terme : termes) {
    if (nombreJetons(terme.texte) == 0) continue;
    if (!expression.empty()) expression += " AND ";
    expression += '"';
    for (const char c : terme.texte) {
      if (c == '"') expression += '"';
      expression += c;
    }
    expression += '"';
    if (terme.prefixe) expression += " *";
  }
  return expression;
}

}  // namespace search

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The words of a search turned into an FTS5 query that reads them as plain words only.
namespace search {

// One group of the words typed: a word, or the words of a quoted phrase; `prefixe` when
// it ended in "*" (its last word then matches as a prefix).
struct Terme {
  std::string texte;
  bool prefixe = false;

  bool operator==(const Terme&) const = default;
};

// Splits the words typed: spaces separate words; a double quote opens a phrase that runs
// to the next double quote (or to the end), and a "*" right after a closing quote makes
// the phrase a prefix. The trailing "*" of a term are taken off and make it a prefix.
// Empty terms are dropped.
std::vector<Terme> decouper(std::string_view mots);

// The MATCH expression that requires every term: each one an FTS5 string (its double
// quotes doubled), followed by " *" for a prefix, joined by " AND ". Terms in which the
// tokenizer finds no word (`nombreJetons` gives 0: punctuation, a lone "*") are left out,
// since FTS5 would match nothing with them. Empty when no term is left: nothing matches.
std::string expressionFts(const std::vector<Terme>& termes,
                          const std::function<int(std::string_view)>& nombreJetons);

}  // namespace search

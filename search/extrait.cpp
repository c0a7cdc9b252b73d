#include "search/extrait.h"

namespace search {

namespace {

constexpr std::string_view kOuverture = "«";
constexpr std::string_view kFermeture = "»";

bool suite(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool blanc(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The byte where the extract starts: up to kAvantPremier characters before `premier`,
// moved forward to the start of a word when that falls inside one.
std::size_t debutExtrait(std::string_view texte, std::size_t premier) {
  std::size_t debut = premier;
  for (std::size_t caracteres = 0; debut > 0 && caracteres < kAvantPremier;) {
    --debut;
    if (!suite(texte[debut])) ++caracteres;
  }
  if (debut == 0 || blanc(texte[debut - 1])) return debut;
  std::size_t mot = debut;
  while (mot < premier && !blanc(texte[mot])) ++mot;
  while (mot < premier && blanc(texte[mot])) ++mot;
  return mot;
}

// Writes the extract character by character within kLongueurExtrait.
class Redaction {
 public:
  explicit Redaction(std::string_view texte) : texte_(texte) {}

  // Copies the characters of [i, fin) that fit, keeping `reserve` characters free.
  // Returns the byte where it stopped (before `fin` when the room ran out).
  std::size_t copier(std::size_t i, std::size_t fin, std::size_t reserve) {
    while (i < fin) {
      if (caracteres_ + 1 + reserve > kLongueurExtrait) return i;
      std::size_t bout = i + 1;
      while (bout < texte_.size() && suite(texte_[bout])) ++bout;
      if (blanc(texte_[i])) {
        sortie_ += ' ';
      } else {
        sortie_.append(texte_.substr(i, bout - i));
      }
      ++caracteres_;
      i = bout;
    }
    return i;
  }

  bool place(std::size_t n) const { return caracteres_ + n <= kLongueurExtrait; }

  void marque(std::string_view m) {
    sortie_.append(m);
    ++caracteres_;
  }

  std::string resultat() && { return std::move(sortie_); }

 private:
  std::string_view texte_;
  std::string sortie_;
  std::size_t caracteres_ = 0;
};

}  // namespace

std::string extrait(std::string_view texte, const std::vector<Plage>& mots) {
  Redaction redaction(texte);
  std::size_t i = mots.empty() ? 0 : debutExtrait(texte, mots.front().debut);
  for (const Plage& mot : mots) {
    if (mot.debut < i || mot.fin > texte.size()) continue;
    if (redaction.copier(i, mot.debut, 0) < mot.debut || !redaction.place(3)) {
      return std::move(redaction).resultat();
    }
    redaction.marque(kOuverture);
    i = redaction.copier(mot.debut, mot.fin, 1);
    redaction.marque(kFermeture);
    if (i < mot.fin) return std::move(redaction).resultat();
  }
  redaction.copier(i, texte.size(), 0);
  return std::move(redaction).resultat();
}

}  // namespace search

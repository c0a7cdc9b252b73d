#pragma once

// French-like text for the search benchmarks: words drawn from a French vocabulary with a
// Zipf law (the frequent words very frequent, most words rare), in sentences, accents
// included. The same seed gives the same text.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace textefrancais {

// The vocabulary, most frequent first: common words, then words made of French syllables.
inline const std::vector<std::string>& vocabulaire() {
  static const std::vector<std::string> mots = [] {
    // Function words first, then every 20th rank from 300 a content word, the ranks
    // between filled with words made of French syllables: a content word then appears in
    // a few articles in a hundred, as in real texts.
    const std::vector<std::string> outils = {
        "de",  "la",   "le",   "et",   "les",  "des",  "en",   "un",    "du",  "une",  "que",
        "est", "pour", "qui",  "dans", "a",    "par",  "plus", "pas",   "au",  "sur",  "ne",
        "se",  "ce",   "il",   "sont", "avec", "son",  "mais", "comme", "été", "aux",  "elle",
        "ou",  "leur", "nous", "être", "deux", "très", "même", "après", "où",  "entre"};
    const std::vector<std::string> contenu = {
        "année",        "ville",       "école",       "projet",        "premier",    "élève",
        "travail",      "société",     "système",     "première",      "français",   "état",
        "général",      "histoire",    "pays",        "période",       "musée",      "région",
        "théâtre",      "église",      "rivière",     "forêt",         "château",    "hôpital",
        "bibliothèque", "université",  "électricité", "mathématiques", "géographie", "littérature",
        "économie",     "musique",     "cinéma",      "réseau",        "données",    "serveur",
        "réunion",      "équipe",      "ingénieur",   "développement", "qualité",    "sécurité",
        "santé",        "médecin",     "étude",       "recherche",     "résultat",   "méthode",
        "expérience",   "problème",    "solution",    "question",      "réponse",    "idée",
        "modèle",       "programme",   "calcul",      "mesure",        "énergie",    "lumière",
        "chaleur",      "hiver",       "printemps",   "automne",       "journée",    "semaine",
        "matin",        "soir",        "nuit",        "fenêtre",       "maison",     "jardin",
        "cuisine",      "repas",       "pain",        "fromage",       "vin",        "café",
        "marché",       "boulangerie", "voiture",     "train",         "gare",       "route",
        "chemin",       "montagne",    "mer",         "plage",         "île",        "lac",
        "fleuve",       "ciel",        "nuage",       "pluie",         "neige",      "vent",
        "soleil"};
    static const char* syllabes[] = {"ba",   "bé",  "cha", "co", "da", "dé", "fa",  "fi",  "ga",
                                     "gé",   "la",  "lè",  "ma", "mé", "na", "no",  "pa",  "pé",
                                     "ra",   "ré",  "sa",  "sé", "ta", "té", "va",  "vé",  "tion",
                                     "ment", "eau", "ou",  "an", "on", "in", "eur", "ette"};
    constexpr int n = sizeof syllabes / sizeof syllabes[0];
    std::vector<std::string> v = outils;
    std::size_t suivant = 0;
    for (int i = 0; v.size() < 30000; ++i) {
      const std::size_t rang = v.size();
      if (rang >= 300 && (rang - 300) % 20 == 0 && suivant < contenu.size()) {
        v.push_back(contenu[suivant++]);
        --i;
        continue;
      }
      std::string mot = syllabes[i % n];
      mot += syllabes[(i / n) % n];
      if (i >= n * n) mot += syllabes[(i / (n * n)) % n];
      v.push_back(mot);
    }
    return v;
  }();
  return mots;
}

// Draws word ranks with a Zipf law of exponent 1.
class Tirage {
 public:
  explicit Tirage(std::uint64_t graine) : aleatoire_(graine) {}

  std::size_t rang() {
    const auto& c = cumuls();
    const double u = std::uniform_real_distribution<double>(0.0, c.back())(aleatoire_);
    return static_cast<std::size_t>(std::lower_bound(c.begin(), c.end(), u) - c.begin());
  }
  std::mt19937_64& aleatoire() { return aleatoire_; }

 private:
  static const std::vector<double>& cumuls() {
    static const std::vector<double> c = [] {
      std::vector<double> v;
      double somme = 0;
      for (std::size_t r = 0; r < vocabulaire().size(); ++r) v.push_back(somme += 1.0 / (r + 1));
      return v;
    }();
    return c;
  }
  std::mt19937_64 aleatoire_;
};

// About `octets` bytes (at least) of sentences, lines of about 70 characters.
inline std::string texte(std::uint64_t graine, std::size_t octets) {
  Tirage tirage(graine);
  std::string t;
  std::size_t ligne = 0;
  bool debutPhrase = true;
  while (t.size() < octets) {
    std::string mot = vocabulaire()[tirage.rang()];
    if (debutPhrase && mot[0] >= 'a' && mot[0] <= 'z') mot[0] = static_cast<char>(mot[0] - 32);
    debutPhrase = false;
    if (!t.empty()) {
      if (ligne > 70) {
        t += '\n';
        ligne = 0;
      } else {
        t += ' ';
      }
    }
    t += mot;
    ligne += mot.size() + 1;
    if (tirage.aleatoire()() % 12 == 0) {
      t += '.';
      debutPhrase = true;
    }
  }
  return t;
}

}  // namespace textefrancais

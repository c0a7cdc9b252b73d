#include "web/listesgroupes.h"

namespace listesgroupes {

namespace {

constexpr std::string_view kDebutGroupes = "Groupes : ";
constexpr std::string_view kDebutNomGroupe = "      [";
constexpr std::string_view kFinNomListe = "]";
constexpr std::string_view kDebutGroupe = "----Groupe : ";
constexpr std::string_view kFinNomGroupe = "----";
constexpr std::string_view kSectionConnectes = " | ----Connecté----";
constexpr std::string_view kSectionNonConnectes = " | ----Non Connecté----";
constexpr std::string_view kSectionAttente = " | ----En attente----";
constexpr std::string_view kDebutProprietaire = " |   [Proprio|";
constexpr std::string_view kDebutMembre = " |     [";
constexpr std::string_view kFinNom = "]    ";
constexpr std::string_view kVide = "vide";
constexpr std::string_view kDebutDenonce = "[ ";
constexpr std::string_view kFinDenonce = " ]    ";

// Cuts `texte` into its lines, each without its line end, the last one too.
template <typename F>
void parLignes(std::string_view texte, F&& f) {
  while (!texte.empty()) {
    const std::size_t fin = texte.find('\n');
    f(texte.substr(0, fin));
    texte = fin == std::string_view::npos ? std::string_view() : texte.substr(fin + 1);
  }
}

// What stands between `debut` and `fin` when the line is exactly that; nullopt otherwise.
// A name may hold anything but a line end, the brackets and dashes of the layout too.
std::optional<std::string_view> entreBornes(std::string_view ligne, std::string_view debut,
                                            std::string_view fin) {
  if (ligne.size() < debut.size() + fin.size() || !ligne.starts_with(debut) ||
      !ligne.ends_with(fin)) {
    return std::nullopt;
  }
  return ligne.substr(debut.size(), ligne.size() - debut.size() - fin.size());
}

}  // namespace

std::optional<std::vector<std::string>> lireGroupes(std::string_view reponse) {
  const std::size_t finTitre = reponse.find('\n');
  if (finTitre == std::string_view::npos || reponse.substr(0, finTitre) != kDebutGroupes) {
    return std::nullopt;
  }
  std::vector<std::string> groupes;
  parLignes(reponse.substr(finTitre + 1), [&](std::string_view ligne) {
    // The sentence that no group exists stands where the names would; it has no brackets.
    if (const auto nom = entreBornes(ligne, kDebutNomGroupe, kFinNomListe)) {
      groupes.emplace_back(*nom);
    }
  });
  return groupes;
}

std::vector<Groupe> lireMonGroupe(std::string_view reponse) {
  enum class Section { kAucune, kConnectes, kNonConnectes, kAttente };
  std::vector<Groupe> groupes;
  Section section = Section::kAucune;
  parLignes(reponse, [&](std::string_view ligne) {
    if (const auto nom = entreBornes(ligne, kDebutGroupe, kFinNomGroupe)) {
      groupes.push_back(Groupe{std::string(*nom), std::nullopt, {}, {}});
      section = Section::kAucune;
      return;
    }
    if (groupes.empty()) return;
    Groupe& groupe = groupes.back();
    if (ligne == kSectionConnectes) {
      section = Section::kConnectes;
    } else if (ligne == kSectionNonConnectes) {
      section = Section::kNonConnectes;
    } else if (ligne == kSectionAttente) {
      section = Section::kAttente;
    } else if (section == Section::kAucune) {
      return;
    } else if (const auto proprietaire = entreBornes(ligne, kDebutProprietaire, kFinNom)) {
      if (section != Section::kAttente) {
        groupe.proprietaire = Membre{std::string(*proprietaire), section == Section::kConnectes};
      }
    } else if (const auto membre = entreBornes(ligne, kDebutMembre, kFinNom)) {
      if (section == Section::kAttente) {
        groupe.enAttente.emplace_back(*membre);
      } else {
        groupe.membres.push_back(Membre{std::string(*membre), section == Section::kConnectes});
      }
    }
    // Anything else is a section's sentence that it is empty.
  });
  return groupes;
}

std::optional<std::vector<std::string>> lireArticlesDenonces(std::string_view reponse) {
  std::vector<std::string> chemins;
  if (reponse == kVide) return chemins;
  if (reponse.empty()) return std::nullopt;
  while (!reponse.empty()) {
    if (!reponse.starts_with(kDebutDenonce)) return std::nullopt;
    reponse.remove_prefix(kDebutDenonce.size());
    // A path ends at the " ]    " that the next item or the end follows.
    std::size_t fin = reponse.find(kFinDenonce);
    while (fin != std::string_view::npos && fin + kFinDenonce.size() < reponse.size() &&
           !reponse.substr(fin + kFinDenonce.size()).starts_with(kDebutDenonce)) {
      fin = reponse.find(kFinDenonce, fin + 1);
    }
    if (fin == std::string_view::npos) return std::nullopt;
    chemins.emplace_back(reponse.substr(0, fin));
    reponse.remove_prefix(fin + kFinDenonce.size());
  }
  return chemins;
}

}  // namespace listesgroupes

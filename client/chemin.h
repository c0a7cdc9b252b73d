#pragma once

#include <string>
#include <vector>

// The category the user stands in, kept on the client side: the server knows no current
// category, so every request carries a full path from the root.
//
// A path typed by the user is relative to the current category; one whose first name is
// the root's name is absolute. "." is skipped and ".." goes up (never above the root).
// Like the server, a name equal to the root's name is skipped wherever it stands.
class Chemin {
 public:
  explicit Chemin(std::string racine = "root") : racine_(std::move(racine)) {}
  virtual ~Chemin() = default;

  // The names below the root, for the path typed from here.
  virtual std::vector<std::string> resoudre(const std::string& tape) const;
  // The path as the server reads it: the root's name, then "/" and each name. The root
  // alone is its name (a text without "/" always names the root on the server).
  virtual std::string texte(const std::vector<std::string>& noms) const;
  virtual std::string texte() const { return texte(noms_); }

  // A typed "a/b/nom" splits into the path of its category (texte form) and its last
  // name; a name without "/" stands in the current category.
  struct Cible {
    std::string categorie;
    std::string nom;
  };
  virtual Cible cible(const std::string& tape) const;

  virtual void aller(std::vector<std::string> noms) { noms_ = std::move(noms); }
  virtual void setRacine(const std::string& racine);
  virtual const std::string& racine() const { return racine_; }
  virtual const std::vector<std::string>& noms() const { return noms_; }

 private:
  std::string racine_;
  std::vector<std::string> noms_;
};

// The names of a category listing ("cours : [+ | td]    [a | notes]    "), with only the
// categories when `categoriesSeulement`. A listing that is not one gives nothing.
std::vector<std::string> nomsDuListing(const std::string& listing, bool categoriesSeulement);

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "documents/categoriecomposite.h"

// A leaf of the document tree holding one text (any bytes). Marks "a", or "b" while it
// stands in the banned-texts list.
//
// Locking: the text is guarded by the server lock held by the caller, like every other
// field (see CategorieComposite).
class Article : public virtual CategorieComposite {
 public:
  // Creates an article and appends it to `parent` (when not null).
  static std::shared_ptr<Article> creer(std::string nom, Categorie* parent, std::string contenue,
                                        Utilisateur* proprietaire);
  ~Article() override;

  virtual std::string cat() const;
  virtual void setContenue(std::string contenue);
  // True while its creation waits for its first text (mkArt's upload): a save leaves it
  // out, since the creation is not confirmed yet.
  bool enCreation() const { return enCreation_; }
  void setEnCreation(bool enCreation) { enCreation_ = enCreation; }
  // The length of the text in bytes.
  int size() const override;
  // Rewrites the article's file atomically: rights line, text, "\n".
  void enregistrerEnDurRecursif() override;
  // Reads the article's file back: rights from the first line, the text from the rest.
  void restaurerDuDurRecursif(std::vector<struc_catcomp_proprio>* liste) override;

  bool estCategorie() const override { return false; }

 protected:
  Article(std::string nom, Categorie* parent, std::string contenue, Utilisateur* proprietaire);

  void enregistrerDansLot(LotEcritures& lot, const std::string& chemin,
                          std::vector<Confirmation>& confirmations) override;
  void restaurerDepuis(const std::string& chemin,
                       std::vector<struc_catcomp_proprio>* liste) override;

 private:
  friend class Categorie;

  std::string contenuFichier() const;
  // The restore step once the file is read (`lu` false: it could not be).
  void restaurerDuContenu(bool lu, std::string contenu, std::vector<struc_catcomp_proprio>* liste);

  // Guarded by the server lock.
  std::string contenue_;
  bool enCreation_ = false;
};

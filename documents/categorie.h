#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "documents/categoriecomposite.h"

// A directory-like node: an ordered list of children (categories and articles) that it
// owns, with listings, searches, and removal that also deletes the child on disk.
//
// Children are kept in their order of addition, beside a name index (name -> children
// of that name in list order) and a node index (node -> place in the list), so that a
// look-up by name or a removal does not scan the children.
//
// Locking: all operations need the server lock held by the caller (shared for the
// listings and look-ups, exclusive for the changes). Mark "+".
class Categorie : public virtual CategorieComposite {
 public:
  // Creates a category and appends it to `parent` (when not null). The root is made
  // with a null parent.
  static std::shared_ptr<Categorie> creer(std::string nom, Categorie* parent,
                                          Utilisateur* proprietaire);
  ~Categorie() override;

  // "nom : " then "[mark | name]    " per child, in order.
  virtual std::string ls() const;
  virtual int nbElement() const;
  // The direct children named exactly `nom`, in the children's order (empty if none).
  virtual std::vector<std::shared_ptr<CategorieComposite>> find(const std::string& nom) const;
  // The first direct child named `nom`, or null. Costs the same for any number of
  // children.
  virtual std::shared_ptr<CategorieComposite> premierElement(const std::string& nom) const;
  // The same without taking a reference (under the server lock), with the element as a
  // category (null for an article); both null when there is none.
  std::pair<CategorieComposite*, const Categorie*> premierElementSansReference(
      const std::string& nom) const;
  // Every node below this category named `nom`, depth first, pre-order.
  virtual std::vector<std::shared_ptr<CategorieComposite>> findR(const std::string& nom) const;
  // find and findR without taking references, for replies made under the server lock
  // (every thread searching would otherwise write the same shared counts).
  std::vector<const CategorieComposite*> findSansReference(const std::string& nom) const;
  std::vector<const CategorieComposite*> findRSansReference(const std::string& nom) const;
  // The direct children in order (a copy).
  virtual std::vector<std::shared_ptr<CategorieComposite>> getElements() const;
  // Appends `e`. When `e` belongs to another category it is first removed from it
  // (with the removal's effect on disk) and its parent link set to this category.
  // A node already among the children is not added twice.
  virtual void addElement(std::shared_ptr<CategorieComposite> e);
  // Takes `e` out of the children and deletes its file, or its directory with all it
  // holds, at once ("unlink" and "rmdir" reported through perror, the removal goes on).
  // False, and nothing touched, when `e` is not a child. The node stays valid while
  // someone holds it; its parent link is left as it was.
  virtual bool removeElement(CategorieComposite* e);
  int size() const override;
  // Saves this category, its rights file and its whole subtree, all files through one
  // batch of atomic rewrites (the directories are created on the way).
  void enregistrerEnDurRecursif() override;
  // Fills this (empty) category from its directory and reads its rights file.
  void restaurerDuDurRecursif(std::vector<struc_catcomp_proprio>* liste) override;
  // Rights listing: name line, header line, one line per child.
  virtual std::string lsDroit() const;

  bool estCategorie() const override { return true; }

 protected:
  Categorie(std::string nom, Categorie* parent, Utilisateur* proprietaire);

  void enregistrerDansLot(LotEcritures& lot, const std::string& chemin,
                          std::vector<Confirmation>& confirmations) override;
  void oublierEmpreintes() override;
  void restaurerDepuis(const std::string& chemin,
                       std::vector<struc_catcomp_proprio>* liste) override;

 private:
  friend class CategorieComposite;

  struct Element {
    std::shared_ptr<CategorieComposite> noeud;
    std::uint64_t rang;        // increasing along the list: keeps each name bucket in order
    Categorie* categorie;      // the node as a category, or null: no cast per walk
    std::size_t empreinteNom;  // hash of the node's name: a walk seldom reads the node
  };
  using Place = std::list<Element>::iterator;

  // Every node of a tree by name, shared by all the categories of the tree, so that
  // findR reads the matches instead of walking the subtree. A node is in it while it is
  // a child of one of those categories (the tree's top never is).
  struct IndexArbre {
    std::unordered_map<std::string, std::unordered_set<const CategorieComposite*>> parNom;

    void ajouter(const CategorieComposite* noeud, const std::string& nom);
    void retirer(const CategorieComposite* noeud, const std::string& nom);
  };

  // Enters the children of `c` and everything below into `index`, which `c` and every
  // category below share from then on.
  static void partagerIndex(Categorie& c, const std::shared_ptr<IndexArbre>& index);
  // Takes the children of `c` and everything below out of `index`.
  static void retirerDeLIndex(const Categorie& c, IndexArbre& index);
  // Adds `n` (negative: removes) to the descendant count of this category and of every
  // category above it.
  void compterDescendants(long n);
  // The elements below this category named `nom`, in findR's order.
  std::vector<const Element*> trouverDessous(const std::string& nom) const;

  // Moves `e` from the bucket of `ancien` to the bucket of its new name.
  void reindexer(const CategorieComposite* e, const std::string& ancien,
                 const std::string& nouveau);
  void indexer(Place place);
  void desindexer(Place place, const std::string& nom);
  void findRDans(const std::string& nom, std::size_t empreinte,
                 std::vector<const Element*>& resultat) const;

  // Guarded by the server lock.
  std::list<Element> elements_;
  std::unordered_map<std::string, std::map<std::uint64_t, Place>> parNom_;
  std::unordered_map<const CategorieComposite*, Place> parNoeud_;
  std::uint64_t prochainRang_ = 0;
  std::shared_ptr<IndexArbre> index_ = std::make_shared<IndexArbre>();
  std::size_t descendants_ = 0;  // nodes below this category
};

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/mutex.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/categoriecomposite.h"

class HierarchieUtilisateur;

// Console texts of the document store and the banned-texts list.
namespace textesdoc {
inline constexpr const char* kBannisLecture =
    "Erreur serveur : impossible d'ouvrir le fichier des textes_bannis en lecture !";
inline constexpr const char* kBannisEcriture =
    "Erreur serveur : impossible d'ouvrir le fichier des textes_bannis en écriture !";
inline constexpr const char* kBannisIntrouvableDebut = "fichier bannis : ";
inline constexpr const char* kBannisIntrouvableFin = " n'a pas été trouvé dans la hiérarchie.";
inline constexpr const char* kDroitsEcriture =
    "Impossible d'ouvrir le fichier des droits de la catégorie en écriture pour ";
inline constexpr const char* kDroitsLecture =
    "Impossible d'ouvrir le fichier des droits de la catégorie en lecture !";
// The article file message, used for writing and reading failures alike.
inline constexpr const char* kArticleFichier =
    "Impossible d'ouvrir le fichier des utilisateurs en écriture !";
inline constexpr const char* kNomReserve =
    "Élément non enregistré, son nom est réservé par le stockage : ";
inline constexpr const char* kDeplacementImpossible =
    "Impossible de déplacer sur le disque l'élément renommé : ";
inline constexpr const char* kFichierBannis = "textes_bannis";
inline constexpr const char* kNomRoot = "root";
}  // namespace textesdoc

// The document registry: owns the root category "root" (and so the whole tree), reads
// the tree back from disk at creation, creates nodes, saves the tree, resolves paths and
// keeps the banned-texts list (paths of denounced articles, in the file textes_bannis).
//
// Locking: the tree and the owner records are guarded by the server lock held by the
// caller (shared for look-ups and listings, exclusive for changes). The banned-texts
// list and its file also have a mutex of their own, so two threads changing them at
// once keep them consistent; the operations that walk the tree (paths, marks) still
// need the server lock for the tree.
class HierarchieDoc {
 public:
  // Removes the temporary files a crash left under root/, restores the tree and the
  // banned-texts list.
  HierarchieDoc();
  HierarchieDoc(const HierarchieDoc&) = delete;
  HierarchieDoc& operator=(const HierarchieDoc&) = delete;
  virtual ~HierarchieDoc();

  // The flags of the nodes made from now on (all nine until set).
  void setDroitsDefaut(const struc_droits& droits) { droitsDefaut_ = droits; }
  // A null parent means the root; the node gets the default flags. Nothing is checked
  // nor written.
  virtual std::shared_ptr<Categorie> ajouterCategorie(std::string nom, Categorie* parent,
                                                      Utilisateur* proprietaire);
  virtual std::shared_ptr<Article> ajouterArticle(std::string nom, Categorie* parent,
                                                  std::string contenue, Utilisateur* proprietaire);
  // Saves the whole tree (one batch of atomic rewrites).
  virtual void enregistrerEnDur();
  virtual void enregistrerArticleEnDur(Article* a);
  // The root category, owned by the registry; valid as long as the registry.
  virtual Categorie* getCategorieRoot() const;
  virtual std::string ls(Categorie* c) const;
  virtual std::string lsDroit(Categorie* c) const;
  // Gives each restored node whose stored owner name is an account that account.
  virtual void lierDocProprios(HierarchieUtilisateur* users);
  // True, mark "b", path appended and file rewritten; false when the path is listed.
  virtual bool ajouterArticleEnAttenteBannis(Article* a);
  // True, mark "a", first equal entry removed and file rewritten; false when absent.
  virtual bool retirerArticleEnAttenteBannis(Article* a);
  // "[ path ]    " per entry, or "vide".
  virtual std::string lsArticleEnAttenteBannis() const;
  // Rewrites textes_bannis atomically (false, and the console told, on failure).
  virtual bool enregistrerArticleEnAttenteBannis();
  virtual void restaurerArticleEnAttenteBannis();
  // Resolves a path: no "/" gives the root; "root" components are skipped; an empty
  // component, a missing name or a name below an article gives null.
  virtual std::shared_ptr<CategorieComposite> find(std::string chemin) const;
  // The same without taking a reference, for commands that use the node only under the
  // server lock (every thread reading one category would otherwise write its shared
  // count).
  CategorieComposite* trouverSansReference(const std::string& chemin) const;

  // Renames `noeud` and, when it was saved (its file or directory exists), moves it on
  // disk at once (a category's rights file follows its new name), then moves the
  // banned-texts entries at or below the old path to the new path. False, and nothing
  // changed, for the root or a name the store cannot hold (not one path component,
  // beginning with ".~", or "." followed by the containing category's name). False too
  // when the disk move failed (reported); the node is renamed in memory all the same.
  virtual bool renommerElement(CategorieComposite* noeud, const std::string& nouveauNom);
  // Moves `noeud`, with its name, into `destination` (which holds no element of that
  // name: checked by the caller), on disk too once the change is committed, as a rename
  // does; the banned-texts entries at or below it follow. False, and nothing changed, for
  // the root, a node already there, or a name that `destination` cannot store.
  virtual bool deplacerElement(CategorieComposite* noeud, Categorie* destination);
  // The disk side of a move that a replay brings back: the node's file or directory goes
  // from `ancienDisque` to its present place when it is still at the old one.
  virtual void terminerDeplacementDepuis(CategorieComposite* noeud,
                                         const std::string& ancienDisque);
  // The disk side of a rename that a replay brings back when its move may not have run:
  // moves the node's file or directory from `ancienNom` to its present name when it is
  // still under the old one (as renommerElement does, with no list change).
  virtual void terminerDeplacement(CategorieComposite* noeud, const std::string& ancienNom);
  // After a replay: the list becomes the lines of textes_bannis read at start (or the list
  // last recorded, see remplacerListeLue) that name an article of the replayed tree, each
  // marked "b", and the marks read at start that it no longer names are taken off. A
  // recorded list that the file does not hold yet is written to it.
  virtual void marquerArticlesEnAttenteBannis();
  // The list as a change recorded after the last save left it: it replaces the lines read
  // at start, which a kill may have left one change behind.
  void remplacerListeLue(std::vector<std::string> chemins);
  // Called with the whole list, under the list's mutex, each time a change (not a save)
  // rewrites textes_bannis through the deferred disk actions: the server records it.
  using SuiviBannis = std::function<void(const std::vector<std::string>&)>;
  void suivreBannis(SuiviBannis suivi);
  // A replay's rename or removal whose rewrite of textes_bannis may not have run: the
  // lines read at start follow it.
  void suivreRenommageDansListeLue(const std::string& ancien, const std::string& nouveau);
  void retirerDeListeLue(const std::string& chemin);
  // Takes off the list the entry equal to `chemin` and every entry below it, rewriting
  // textes_bannis when anything changed.
  virtual void retirerEntreesBannis(const std::string& chemin);
  // The list's entries, in order (a copy).
  virtual std::vector<std::string> getTextesEnAttenteBannis() const;

 private:
  // The entries at or below `ancienneAdresse` move below `nouvelleAdresse` (a rename, a
  // move), the file rewritten when anything changed.
  void suivreBannisDeplaces(const std::string& ancienneAdresse, const std::string& nouvelleAdresse);
  // Writes the list (bannisMutex_ held).
  bool ecrireBannis() REQUIRES(bannisMutex_);

  std::shared_ptr<Categorie> categorieRoot_;
  std::vector<struc_catcomp_proprio> docProprios_;
  struc_droits droitsDefaut_;

  mutable Mutex bannisMutex_;
  std::vector<std::string> textesEnAttenteBannis_ GUARDED_BY(bannisMutex_);
  // The lines of textes_bannis read at start that named an article or nothing, in order.
  std::vector<std::string> bannisLus_ GUARDED_BY(bannisMutex_);
  // The file's lines as read at start, and the articles they marked "b" then.
  std::vector<std::string> lignesLues_ GUARDED_BY(bannisMutex_);
  std::vector<std::weak_ptr<CategorieComposite>> marquesLues_ GUARDED_BY(bannisMutex_);
  bool listeRemplacee_ GUARDED_BY(bannisMutex_) = false;
  SuiviBannis suivi_ GUARDED_BY(bannisMutex_);
};

/*
 * Keeps the document tree and the list of denounced articles in step between memory and disk. The
 * constructor restores the tree first and then the list, whose paths are resolved against that
 * tree. A rename or move changes the nodes in memory, hands a disk step to actionsdisque (run at
 * once or deferred), then rewrites the list entries at or below the old path. When a disk step
 * fails, the fingerprints are forgotten, directly or through a signal that enregistrerEnDur picks
 * up, so that the next save writes the files again. After a replay, marquerArticlesEnAttenteBannis
 * rebuilds the list from the lines read at start. The tree relies on the caller's server lock, the
 * list on bannisMutex_.
 */
#include "documents/hierarchiedoc.h"

#include <fcntl.h>
#include <stdio.h>  // rename and renameat2 only: the library reads no standard input
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "accounts/hierarchieutilisateur.h"
#include "common/console.h"
#include "common/fichieratomique.h"
#include "documents/actionsdisque.h"
#include "documents/cimetiere.h"

namespace {

// Moves a saved node's place on disk (and a category's rights file with it). True when
// the node was not saved (nothing of its kind at the old place) or has been moved.
bool deplacerSurDisque(bool categorie, const std::string& ancien, const std::string& nouveau,
                       const std::string& ancienNom, const std::string& nouveauNom) {
  struct stat st {};
  if (::lstat(ancien.c_str(), &st) != 0) return true;
  // Something of the other kind at the old place is not this node's: a category needs a directory,
  // an article a regular file. lstat does not follow links, so a symbolic link is left where it is
  // too.
  if (categorie ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return true;
  // Never over an existing place: a sibling's file must not be replaced.
  int r = ::renameat2(AT_FDCWD, ancien.c_str(), AT_FDCWD, nouveau.c_str(), RENAME_NOREPLACE);
  // renameat2 gives EINVAL when the file system does not support RENAME_NOREPLACE. A look at the
  // target then replaces the flag, and errno is set to EEXIST so that the failure branch below
  // sees the error the flag would have produced.
  if (r != 0 && errno == EINVAL) {
    struct stat cible {};
    if (::lstat(nouveau.c_str(), &cible) == 0) {
      errno = EEXIST;
    } else {
      r = ::rename(ancien.c_str(), nouveau.c_str());
    }
  }
  if (r != 0) {
    console::erreurSysteme("rename");
    console::ligne(textesdoc::kDeplacementImpossible + ancien);
    return false;
  }
  // The directory that received the new name: "root/a/b" gives "root/a", and a path without "/"
  // gives the working directory.
  const std::size_t barre = nouveau.rfind('/');
  actionsdisque::synchroniserRepertoire(barre == std::string::npos ? "."
                                                                   : nouveau.substr(0, barre));
  if (!categorie) return true;
  // The rights file sits inside the category's directory and carries the category's name, so it
  // has already travelled with the directory but still has its old name. Renaming "x" to "y" moves
  // root/x to root/y, then root/y/.x to root/y/.y. In a move that keeps the name, both paths are
  // equal and the rename changes nothing.
  const std::string ancienDroits = nouveau + "/." + ancienNom;
  const std::string nouveauDroits = nouveau + "/." + nouveauNom;
  // ENOENT is no failure: the directory may hold no rights file.
  if (::rename(ancienDroits.c_str(), nouveauDroits.c_str()) != 0 && errno != ENOENT) {
    console::erreurSysteme("rename");
    console::ligne(textesdoc::kDeplacementImpossible + ancienDroits);
    return false;
  }
  actionsdisque::synchroniserRepertoire(nouveau);
  return true;
}

// The directories from the root down to `categorie`, each with the rights line its
// category's file holds: a move into a category never saved yet makes its directories
// first (a later save rewrites them as it does every file).
std::vector<std::pair<std::string, std::string>> chaineDeRepertoires(const Categorie& categorie) {
  std::vector<std::pair<std::string, std::string>> chaine;
  for (const Categorie* c = &categorie; c != nullptr; c = c->getParent()) {
    std::string chemin;
    // One name that cannot be stored empties the whole chain, and creerRepertoires then makes
    // nothing.
    if (!c->cheminDisque(chemin)) return {};
    chaine.emplace_back(std::move(chemin), c->ligneDroitsDisque());
  }
  // The walk goes from the category up to the root; reversing it puts each directory after the one
  // that contains it, the order mkdir needs. For root/a/b the result is "root", "root/a",
  // "root/a/b".
  return {chaine.rbegin(), chaine.rend()};
}

// A rights file is written only in a directory that this call has just made, so a category already
// on disk keeps the one it has.
void creerRepertoires(const std::vector<std::pair<std::string, std::string>>& chaine) {
  for (const auto& [repertoire, droits] : chaine) {
    if (::mkdir(repertoire.c_str(), 0760) != 0) continue;  // there already (or unreachable)
    const std::size_t barre = repertoire.rfind('/');
    const std::string nom = barre == std::string::npos ? repertoire : repertoire.substr(barre + 1);
    ecrireFichierAtomique(repertoire + "/." + nom, droits);
    actionsdisque::synchroniserRepertoire(barre == std::string::npos ? "."
                                                                     : repertoire.substr(0, barre));
  }
}

// Matches whole path components, not bare prefixes: for "root/a" it accepts "root/a" and
// "root/a/t" but not "root/ab". The size test comes first, so the character read after the prefix
// exists.
bool estEgalOuDessous(const std::string& entree, const std::string& chemin) {
  return entree.starts_with(chemin) &&
         (entree.size() == chemin.size() || entree[chemin.size()] == '/');
}

}  // namespace

HierarchieDoc::HierarchieDoc()
    : categorieRoot_(Categorie::creer(textesdoc::kNomRoot, nullptr, nullptr)) {
  // The restore also removes the temporary files that an interrupted rewrite left under
  // root/ (a rights file such as ".~x" of a category "~x" is kept).
  categorieRoot_->restaurerDuDurRecursif(&docProprios_);
  // Must follow the restore of the tree: each line is looked up there, and the article found is
  // marked.
  restaurerArticleEnAttenteBannis();
}

HierarchieDoc::~HierarchieDoc() {
  // The tree goes with the registry: its nodes are freed now, not at the next drain.
  categorieRoot_.reset();
  // reset() only queues the root, if this was its last reference; the drain frees it and then the
  // descendants that its freeing queues. No other thread may be reading the tree here.
  cimetiere::viderCimetiere();
}

std::shared_ptr<Categorie> HierarchieDoc::ajouterCategorie(std::string nom, Categorie* parent,
                                                           Utilisateur* proprietaire) {
  auto categorie = Categorie::creer(
      std::move(nom), parent != nullptr ? parent : categorieRoot_.get(), proprietaire);
  categorie->setDroits(droitsDefaut_);
  return categorie;
}

std::shared_ptr<Article> HierarchieDoc::ajouterArticle(std::string nom, Categorie* parent,
                                                       std::string contenue,
                                                       Utilisateur* proprietaire) {
  auto article = Article::creer(std::move(nom), parent != nullptr ? parent : categorieRoot_.get(),
                                std::move(contenue), proprietaire);
  article->setDroits(droitsDefaut_);
  return article;
}

void HierarchieDoc::enregistrerEnDur() {
  // A deferred move that failed left nodes whose fingerprints describe other places.
  if (actionsdisque::prendreDeplacementEchoue()) {
    // Has to come before the save, which skips a file whose fingerprint still matches its content
    // and would so leave the new place without it.
    static_cast<CategorieComposite&>(*categorieRoot_).oublierEmpreintes();
  }
  categorieRoot_->enregistrerEnDurRecursif();
}

void HierarchieDoc::enregistrerArticleEnDur(Article* a) {
  if (a != nullptr) a->enregistrerEnDurRecursif();
}

Categorie* HierarchieDoc::getCategorieRoot() const { return categorieRoot_.get(); }

std::string HierarchieDoc::ls(Categorie* c) const { return c->ls(); }

std::string HierarchieDoc::lsDroit(Categorie* c) const { return c->lsDroit(); }

void HierarchieDoc::lierDocProprios(HierarchieUtilisateur* users) {
  // The records are kept after the pass, so a later call can link owners whose accounts did not
  // exist yet. A node removed since the restore has an expired weak reference and is skipped.
  for (const struc_catcomp_proprio& record : docProprios_) {
    const std::shared_ptr<CategorieComposite> noeud = record.catcomp.lock();
    if (!noeud) continue;
    if (Utilisateur* u = users->estUtilisateur(record.proprio)) noeud->setAppartientA(u);
  }
}

std::shared_ptr<CategorieComposite> HierarchieDoc::find(std::string chemin) const {
  CategorieComposite* trouve = trouverSansReference(chemin);
  return trouve != nullptr ? trouve->shared_from_this() : nullptr;
}

// Walks down one component at a time, with `courante` as the category to search and `trouve` as
// the last node reached. For "root/a/b", "root" is skipped, "a" is looked up in the root and "b"
// in "a". The result is a plain pointer, valid only under the server lock.
CategorieComposite* HierarchieDoc::trouverSansReference(const std::string& chemin) const {
  if (chemin.find('/') == std::string::npos) return categorieRoot_.get();
  const std::string& nomRoot = categorieRoot_->nom();
  const Categorie* courante = categorieRoot_.get();
  CategorieComposite* trouve = categorieRoot_.get();
  std::string composant;
  std::size_t debut = 0;
  for (;;) {
    const std::size_t fin = chemin.find('/', debut);
    composant.assign(chemin, debut, fin == std::string::npos ? std::string::npos : fin - debut);
    // The root's name is skipped at any depth, and the path need not begin with it: "a/b" and
    // "root/a/root/b" both reach the node of "root/a/b". A caller that needs the exact path must
    // compare it with absoluteAdresse().
    if (composant != nomRoot) {
      if (courante == nullptr) return nullptr;  // a component below an article
      const auto [n, categorie] = courante->premierElementSansReference(composant);
      if (n == nullptr) return nullptr;
      trouve = n;
      courante = categorie;
    }
    if (fin == std::string::npos) break;
    debut = fin + 1;
  }
  return trouve;
}

// --- Renaming --------------------------------------------------------------------------

bool HierarchieDoc::renommerElement(CategorieComposite* noeud, const std::string& nouveauNom) {
  if (noeud == nullptr) return false;
  const std::shared_ptr<Categorie> parent = noeud->getParentPartage();
  if (!parent) return false;  // the root keeps its name
  if (!CategorieComposite::estNomStockable(nouveauNom, parent->getNom())) return false;
  const std::string ancienNom = noeud->getNom();
  if (ancienNom == nouveauNom) return true;
  // Taken before setNom, since the address is built from the current names; the list update at the
  // end needs the old one.
  const std::string ancienneAdresse = noeud->absoluteAdresse();
  std::string repertoireParent;
  // Only the old name and the parent's place are tested here, the new name having passed
  // estNomStockable. If either has no valid place on disk, the rename stays in memory.
  const bool surDisque =
      CategorieComposite::estComposantValide(ancienNom) && parent->cheminDisque(repertoireParent);
  noeud->setNom(nouveauNom);
  bool ok = true;
  if (surDisque) {
    // Everything is captured by value and no node is referenced, because a deferred run may come
    // when the node has changed again or been freed.
    auto deplacer = [categorie = noeud->estCategorie(), ancien = repertoireParent + "/" + ancienNom,
                     nouveau = repertoireParent + "/" + nouveauNom, ancienNom, nouveauNom] {
      return deplacerSurDisque(categorie, ancien, nouveau, ancienNom, nouveauNom);
    };
    if (actionsdisque::estImmediat()) {
      ok = deplacer();
      // What stayed under the old name is not under the new one: the next save writes all.
      if (!ok) noeud->oublierEmpreintes();
    } else {
      // A deferred failure cannot reach the caller, who already has true. It is signalled instead,
      // and the next enregistrerEnDur makes the whole tree forget its fingerprints.
      actionsdisque::executer([deplacer] {
        if (!deplacer()) actionsdisque::signalerDeplacementEchoue();
      });
    }
  }
  // Done even when the disk move failed: the list follows the names in memory.
  suivreBannisDeplaces(ancienneAdresse, noeud->absoluteAdresse());
  return ok;
}

bool HierarchieDoc::deplacerElement(CategorieComposite* noeud, Categorie* destination) {
  if (noeud == nullptr || destination == nullptr) return false;
  const std::shared_ptr<Categorie> parent = noeud->getParentPartage();
  if (!parent || parent.get() == destination) return false;
  const std::string nom = noeud->getNom();
  if (!CategorieComposite::estNomStockable(nom, destination->getNom())) return false;
  const std::string ancienneAdresse = noeud->absoluteAdresse();
  std::string ancienDisque;
  // The old place must be read while the node is still under its old parent; afterwards
  // cheminDisque gives the new one.
  const bool surDisque = noeud->cheminDisque(ancienDisque);
  // Keeps the node alive between the two categories, since removeElement may drop the last other
  // reference to it.
  const std::shared_ptr<CategorieComposite> garde = noeud->shared_from_this();
  {
    // In memory only: its files move below, they are not removed.
    actionsdisque::Ignorer memoireSeule;
    parent->removeElement(noeud);
  }
  destination->addElement(garde);
  std::string nouveauDisque;
  if (surDisque && noeud->cheminDisque(nouveauDisque)) {
    // The chain of directories is computed now, under the caller's lock, so that a deferred run
    // does not read the tree. The name is passed twice because a move leaves the rights file's
    // name unchanged.
    auto deplacer = [categorie = noeud->estCategorie(), ancienDisque, nouveauDisque, nom,
                     chaine = chaineDeRepertoires(*destination)] {
      // The destination's directories come first: a rename into a directory that does not exist
      // fails.
      creerRepertoires(chaine);
      return deplacerSurDisque(categorie, ancienDisque, nouveauDisque, nom, nom);
    };
    if (actionsdisque::estImmediat()) {
      // Unlike renommerElement, a failed disk move does not change the result, which tells whether
      // the node moved in memory.
      if (!deplacer()) noeud->oublierEmpreintes();
    } else {
      actionsdisque::executer([deplacer] {
        if (!deplacer()) actionsdisque::signalerDeplacementEchoue();
      });
    }
  }
  suivreBannisDeplaces(ancienneAdresse, noeud->absoluteAdresse());
  return true;
}

void HierarchieDoc::terminerDeplacementDepuis(CategorieComposite* noeud,
                                              const std::string& ancienDisque) {
  std::string nouveauDisque;
  const Categorie* parent = noeud->getParent();
  if (parent == nullptr || !noeud->cheminDisque(nouveauDisque)) return;
  // The node is already in its new category in memory, so its present parent gives the directories
  // to make. If nothing is left at the old place, deplacerSurDisque does nothing, so a move
  // already carried out can be replayed.
  creerRepertoires(chaineDeRepertoires(*parent));
  if (!deplacerSurDisque(noeud->estCategorie(), ancienDisque, nouveauDisque, noeud->getNom(),
                         noeud->getNom())) {
    noeud->oublierEmpreintes();
  }
}

void HierarchieDoc::suivreBannisDeplaces(const std::string& ancienneAdresse,
                                         const std::string& nouvelleAdresse) {
  const MutexLock garde(bannisMutex_);
  bool change = false;
  std::vector<std::string> entrees;
  entrees.reserve(textesEnAttenteBannis_.size());
  for (std::string& e : textesEnAttenteBannis_) {
    if (estEgalOuDessous(e, ancienneAdresse)) {
      // Only the leading part is replaced: with "root/a" becoming "root/z", "root/a/t" turns into
      // "root/z" plus "/t".
      e = nouvelleAdresse + e.substr(ancienneAdresse.size());
      change = true;
    }
    // The list never holds one path twice.
    if (std::find(entrees.begin(), entrees.end(), e) == entrees.end()) entrees.push_back(e);
  }
  if (change) {
    textesEnAttenteBannis_ = std::move(entrees);
    ecrireBannis();
  }
}

void HierarchieDoc::terminerDeplacement(CategorieComposite* noeud, const std::string& ancienNom) {
  const std::shared_ptr<Categorie> parent = noeud->getParentPartage();
  std::string repertoireParent;
  // A rename stays within one directory, so both places are built from the parent's path and no
  // directory has to be made.
  if (!parent || !CategorieComposite::estComposantValide(ancienNom) ||
      !parent->cheminDisque(repertoireParent)) {
    return;
  }
  const std::string nouveauNom = noeud->getNom();
  if (!deplacerSurDisque(noeud->estCategorie(), repertoireParent + "/" + ancienNom,
                         repertoireParent + "/" + nouveauNom, ancienNom, nouveauNom)) {
    noeud->oublierEmpreintes();
  }
}

void HierarchieDoc::marquerArticlesEnAttenteBannis() {
  const MutexLock garde(bannisMutex_);
  // The marks read at start may name nodes that the replay moved or judged since.
  for (const auto& marque : marquesLues_) {
    // All the old marks come off before the loop below sets the valid ones; in the other order, an
    // article still listed would lose its "b".
    if (const auto n = marque.lock()) n->setType("a");
  }
  marquesLues_.clear();
  // The list as it was last changed, over the replayed tree: the articles made again by
  // the replay take their entries and marks back.
  std::vector<std::string> entrees;
  for (const std::string& e : bannisLus_) {
    CategorieComposite* n = trouverSansReference(e);
    // The last test keeps only exact addresses. A line such as "root/root/t" would resolve to
    // root/t, but later comparisons with absoluteAdresse() would not find it.
    if (n == nullptr || n->estCategorie() || n->absoluteAdresse() != e) continue;
    if (std::find(entrees.begin(), entrees.end(), e) != entrees.end()) continue;
    n->setType("b");
    entrees.push_back(e);
  }
  textesEnAttenteBannis_ = std::move(entrees);
  // Without a recorded list the file is left alone, even if some of its lines were dropped here;
  // with one, it is rewritten only when it differs from the lines read at start.
  if (listeRemplacee_ && textesEnAttenteBannis_ != lignesLues_) ecrireBannis();
  listeRemplacee_ = false;
  lignesLues_.clear();
}

void HierarchieDoc::remplacerListeLue(std::vector<std::string> chemins) {
  const MutexLock garde(bannisMutex_);
  bannisLus_ = std::move(chemins);
  // Tells marquerArticlesEnAttenteBannis that the file may be behind the list and may need
  // writing.
  listeRemplacee_ = true;
}

void HierarchieDoc::suivreBannis(SuiviBannis suivi) {
  const MutexLock garde(bannisMutex_);
  // ecrireBannis calls this function with bannisMutex_ held, so it must not call back into the
  // methods that take that mutex.
  suivi_ = std::move(suivi);
}

// --- Banned-texts list -------------------------------------------------------------------

bool HierarchieDoc::ajouterArticleEnAttenteBannis(Article* a) {
  const std::string chemin = a->absoluteAdresse();
  const MutexLock garde(bannisMutex_);
  if (std::find(textesEnAttenteBannis_.begin(), textesEnAttenteBannis_.end(), chemin) !=
      textesEnAttenteBannis_.end()) {
    return false;
  }
  a->setType("b");
  textesEnAttenteBannis_.push_back(chemin);
  ecrireBannis();
  return true;
}

bool HierarchieDoc::retirerArticleEnAttenteBannis(Article* a) {
  const std::string chemin = a->absoluteAdresse();
  const MutexLock garde(bannisMutex_);
  const auto it = std::find(textesEnAttenteBannis_.begin(), textesEnAttenteBannis_.end(), chemin);
  // An article that is not listed keeps its mark, and the file is not rewritten.
  if (it == textesEnAttenteBannis_.end()) return false;
  a->setType("a");
  textesEnAttenteBannis_.erase(it);
  ecrireBannis();
  return true;
}

void HierarchieDoc::retirerEntreesBannis(const std::string& chemin) {
  const MutexLock garde(bannisMutex_);
  const auto fin =
      std::remove_if(textesEnAttenteBannis_.begin(), textesEnAttenteBannis_.end(),
                     [&](const std::string& e) { return estEgalOuDessous(e, chemin); });
  // remove_if returns the end when nothing matched, which spares a rewrite. The marks of the
  // articles are not touched here.
  if (fin == textesEnAttenteBannis_.end()) return;
  textesEnAttenteBannis_.erase(fin, textesEnAttenteBannis_.end());
  ecrireBannis();
}

std::string HierarchieDoc::lsArticleEnAttenteBannis() const {
  const MutexLock garde(bannisMutex_);
  if (textesEnAttenteBannis_.empty()) return "vide";
  std::string texte;
  for (const std::string& e : textesEnAttenteBannis_) texte += "[ " + e + " ]    ";
  return texte;
}

std::vector<std::string> HierarchieDoc::getTextesEnAttenteBannis() const {
  const MutexLock garde(bannisMutex_);
  return textesEnAttenteBannis_;
}

bool HierarchieDoc::enregistrerArticleEnAttenteBannis() {
  const MutexLock garde(bannisMutex_);
  return ecrireBannis();
}

bool HierarchieDoc::ecrireBannis() {
  std::string contenu;
  for (const std::string& e : textesEnAttenteBannis_) {
    contenu += e;
    contenu += '\n';
  }
  // Captures nothing, so the deferred copy needs neither this object nor its mutex, only the text
  // built above.
  const auto ecrire = [](const std::string& texte) {
    if (ecrireFichierAtomique(textesdoc::kFichierBannis, texte)) return true;
    console::ligne(textesdoc::kBannisEcriture);
    return false;
  };
  // Only an immediate write returns its real outcome. A deferred one returns true before the file
  // is touched, and its failure is told on the console alone.
  if (actionsdisque::estImmediat()) return ecrire(contenu);
  // Like the moves of the tree, after the commit of the change's records (the list's own
  // among them): the file never names a path that wiki.db does not explain.
  if (suivi_) suivi_(textesEnAttenteBannis_);
  actionsdisque::executer([ecrire, contenu = std::move(contenu)] { ecrire(contenu); });
  return true;
}

void HierarchieDoc::suivreRenommageDansListeLue(const std::string& ancien,
                                                const std::string& nouveau) {
  const MutexLock garde(bannisMutex_);
  // Two lines may become equal here; marquerArticlesEnAttenteBannis drops the repeats when it
  // rebuilds the list.
  for (std::string& e : bannisLus_) {
    if (estEgalOuDessous(e, ancien)) e = nouveau + e.substr(ancien.size());
  }
}

void HierarchieDoc::retirerDeListeLue(const std::string& chemin) {
  const MutexLock garde(bannisMutex_);
  std::erase_if(bannisLus_, [&](const std::string& e) { return estEgalOuDessous(e, chemin); });
}

void HierarchieDoc::restaurerArticleEnAttenteBannis() {
  std::string contenu;
  if (!lireFichier(textesdoc::kFichierBannis, contenu)) {
    console::ligne(textesdoc::kBannisLecture);
    return;
  }
  const MutexLock garde(bannisMutex_);
  std::size_t debut = 0;
  while (debut < contenu.size()) {
    std::size_t fin = contenu.find('\n', debut);
    // A last line without a line break still counts.
    if (fin == std::string::npos) fin = contenu.size();
    const std::string ligne = contenu.substr(debut, fin - debut);
    debut = fin + 1;
    // An empty line contains no "/" and so resolves to the root. Being a category, it is neither
    // listed nor reported as missing.
    const std::shared_ptr<CategorieComposite> n = find(ligne);
    if (!ligne.empty()) lignesLues_.push_back(ligne);
    // A line that names nothing is kept, because a replay may create that article again; one that
    // names a category is dropped.
    if (!ligne.empty() && (!n || !n->estCategorie())) bannisLus_.push_back(ligne);
    if (!n) {
      console::ligne(textesdoc::kBannisIntrouvableDebut + ligne + textesdoc::kBannisIntrouvableFin);
    } else if (!n->estCategorie()) {
      // The node's own address is stored, not the line, so that later comparisons match whatever
      // spelling the file used.
      textesEnAttenteBannis_.push_back(n->absoluteAdresse());
      n->setType("b");
      marquesLues_.push_back(n);
    }
  }
}

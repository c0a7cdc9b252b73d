/*
 * Keeps the ordered children of a tree node in memory and mirrors them as directories and files on
 * disk. Additions and removals update together the child list, the per-category look-ups by name
 * and by node, the name index shared across the tree, and the descendant counts up the ancestors.
 * Deep searches pick either that shared index or a plain walk and give the same order both ways. A
 * save collects the subtree in one batch and records content hashes once the batch is validated. A
 * restore lists a directory, reads its article files, then creates the nodes in listing order,
 * recursing into subdirectories.
 */
#include "documents/categorie.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <system_error>
#include <thread>

#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/fichieratomique.h"
#include "documents/actionsdisque.h"
#include "documents/article.h"
#include "documents/cimetiere.h"
#include "documents/hierarchiedoc.h"

namespace {

// Owner has full access, the group reads and writes without the search bit, others get nothing;
// mkdir also clears the bits set in the process umask.
constexpr mode_t kDroitsRepertoire = 0760;

// One entry of a category's directory, as the restore met it, and what it is.
struct EntreeDisque {
  // kArticle is what remains once an entry has proved to be neither a directory, nor the rights
  // file, nor a temporary.
  enum class Sorte { kCategorie, kDroits, kTemporaire, kArticle };
  std::string nom;
  std::string chemin;
  Sorte sorte;
};

// From this many article files in one directory on, several threads read them.
constexpr std::size_t kLectureParallele = 64;
// The calling thread counts as one of these, so at most seven are started.
constexpr unsigned kLecteursMax = 8;

// Reads the files `noms[i]` of the open directory `dossier` into `contenus[i]`; `lus[i]`
// tells whether it could be read. Start-up time is mostly these reads.
void lireFichiers(int dossier, const std::vector<const std::string*>& noms,
                  std::vector<std::string>& contenus, std::vector<char>& lus) {
  const std::size_t n = noms.size();
  // Both vectors get their final size before a thread starts, so no slot moves while the readers
  // write into it.
  contenus.assign(n, std::string());
  // Flags are char and not bool: vector<bool> packs neighbours into shared words, which threads
  // could not write at the same time without a race.
  lus.assign(n, 0);
  std::atomic<std::size_t> suivant{0};
  const auto lire = [&] {
    // fetch_add hands each index to exactly one reader, so a slow file delays only its own reader;
    // a reader stops at the first index that is n or more.
    for (std::size_t i; (i = suivant.fetch_add(1)) < n;) {
      lus[i] = lireFichierDans(dossier, noms[i]->c_str(), contenus[i]) ? 1 : 0;
    }
  };
  std::vector<std::thread> lecteurs;
  if (n >= kLectureParallele) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, hence
    // no extra thread. With 4, the loop starts t = 1 to 3 and this thread is the fourth reader.
    const unsigned voulus = std::clamp(std::thread::hardware_concurrency(), 1U, kLecteursMax);
    for (unsigned t = 1; t < voulus; ++t) {
      try {
        lecteurs.emplace_back(lire);
      } catch (const std::system_error&) {
        break;  // fewer readers: this thread reads the rest
      }
    }
  }
  // This thread reads too, so the work gets done even when no other thread could be started.
  lire();
  // The readers use locals of this function by reference: they must have ended before it returns,
  // and the results are complete only then.
  for (auto& t : lecteurs) t.join();
}

// Whether a directory entry is a directory: from d_type when the file system gives it,
// else by opening it as a directory (symbolic links are followed, as a probe would).
bool estUnRepertoire(const dirent* entree, const std::string& chemin) {
  if (entree->d_type == DT_DIR) return true;
  if (entree->d_type != DT_UNKNOWN && entree->d_type != DT_LNK) return false;
  // A link to a plain file, or one that leads nowhere, fails here and counts as no directory.
  DIR* sonde = ::opendir(chemin.c_str());
  if (sonde == nullptr) return false;
  if (::closedir(sonde) != 0) console::erreurSysteme("closedir2");
  return true;
}

// Removes everything below the directory `chemin`, depth first, then the directory.
// Links are removed, never followed. Failures are reported and the removal goes on.
void supprimerRepertoire(const std::string& chemin) {
  // An empty directory, or none (a category created since the last save), takes one call.
  if (::rmdir(chemin.c_str()) == 0) return;
  if (errno == ENOENT) {
    console::erreurSysteme("rmdir");
    return;
  }
  if (DIR* dir = ::opendir(chemin.c_str())) {
    while (const dirent* entree = ::readdir(dir)) {
      const std::string nom = entree->d_name;
      if (nom == "." || nom == "..") continue;
      const std::string sous = chemin + "/" + nom;
      bool repertoire = entree->d_type == DT_DIR;
      // Some file systems give no type. lstat does not follow a link, so a link to a directory
      // goes to unlink and not into the recursion.
      if (entree->d_type == DT_UNKNOWN) {
        struct stat st {};
        repertoire = ::lstat(sous.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (repertoire) {
        supprimerRepertoire(sous);
      } else if (::unlink(sous.c_str()) != 0) {
        console::erreurSysteme("unlink");
      }
    }
    ::closedir(dir);
  }
  // Works only if the loop emptied the directory, so an entry that could not be removed is
  // reported again here at each level above it.
  if (::rmdir(chemin.c_str()) != 0) console::erreurSysteme("rmdir");
}

}  // namespace

std::shared_ptr<Categorie> Categorie::creer(std::string nom, Categorie* parent,
                                            Utilisateur* proprietaire) {
  // The deleter hands the node to the cimetiere instead of deleting it on the spot. make_shared
  // would allow neither this deleter nor the protected constructor.
  std::shared_ptr<Categorie> c(new Categorie(std::move(nom), parent, proprietaire),
                               [](Categorie* n) { cimetiere::enterrer(n); });
  // The constructor has already set the parent link, so addElement finds nothing to detach and
  // only enters the node in the list and the indexes. It needs the finished shared_ptr, hence its
  // place outside the constructor.
  if (parent != nullptr) parent->addElement(c);
  return c;
}

Categorie::Categorie(std::string nom, Categorie* parent, Utilisateur* proprietaire)
    : CategorieComposite(std::move(nom), parent, proprietaire, '+') {}

Categorie::~Categorie() = default;

std::string Categorie::ls() const {
  std::string texte = getNom() + " : ";
  for (const Element& e : elements_) {
    texte += '[';
    texte += e.noeud->getType();
    texte += " | ";
    texte += e.noeud->nom();
    texte += "]    ";
  }
  return texte;
}

std::string Categorie::lsDroit() const {
  std::string texte = getNom() + " : Droits :\n";
  texte +=
      "     [a=article, +=catégorie | proprio | nom | deu | dlu | dsu | deg | dlg | dsg | deo | "
      "dlo | dso]\n";
  for (const Element& e : elements_) {
    const CategorieComposite& n = *e.noeud;
    const Utilisateur* proprio = n.getProprietaire();
    texte += "     [";
    texte += n.getType();
    texte += " | ";
    texte += proprio != nullptr ? proprio->getNom() : std::string("0");
    texte += " | ";
    texte += n.getNom();
    const struc_droits d = n.getDroits();
    // Same order as the columns named in the header line, deu first and dso last.
    for (bool b : {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso}) {
      texte += b ? " | 1" : " | 0";
    }
    texte += "]\n";
  }
  return texte;
}

int Categorie::nbElement() const { return static_cast<int>(elements_.size()); }

std::vector<std::shared_ptr<CategorieComposite>> Categorie::find(const std::string& nom) const {
  std::vector<std::shared_ptr<CategorieComposite>> resultat;
  const auto seau = parNom_.find(nom);
  if (seau == parNom_.end()) return resultat;
  resultat.reserve(seau->second.size());
  // The bucket is a map keyed by rank, so going through it gives the children's order without a
  // sort.
  for (const auto& [rang, place] : seau->second) resultat.push_back(place->noeud);
  return resultat;
}

std::pair<CategorieComposite*, const Categorie*> Categorie::premierElementSansReference(
    const std::string& nom) const {
  const auto seau = parNom_.find(nom);
  if (seau == parNom_.end() || seau->second.empty()) return {nullptr, nullptr};
  // The smallest rank in the bucket belongs to the child of that name added first.
  const Element& e = *seau->second.begin()->second;
  return {e.noeud.get(), e.categorie};
}

std::shared_ptr<CategorieComposite> Categorie::premierElement(const std::string& nom) const {
  const auto seau = parNom_.find(nom);
  if (seau == parNom_.end() || seau->second.empty()) return nullptr;
  return seau->second.begin()->second->noeud;
}

std::vector<const Categorie::Element*> Categorie::trouverDessous(const std::string& nom) const {
  std::vector<const Element*> resultat;
  const auto seau = index_->parNom.find(nom);
  if (seau == index_->parNom.end()) return resultat;
  // The walk costs the subtree's size; the index, each match of the tree times its depth.
  constexpr std::size_t kProfondeurTypique = 8;
  // The bucket counts matches in the whole tree, also those outside this category. With 3 matches
  // and 20 descendants, 24 > 20 chooses the walk; with 1000 descendants the index is used.
  if (seau->second.size() * kProfondeurTypique > descendants_) {
    findRDans(nom, std::hash<std::string>{}(nom), resultat);
    return resultat;
  }
  // Each match below this category with the ranks of its branch from here down: sorted,
  // they give the walk's order (depth first, pre-order).
  std::vector<std::pair<std::vector<std::uint64_t>, const Element*>> trouves;
  for (const CategorieComposite* noeud : seau->second) {
    std::vector<std::uint64_t> rangs;
    const Element* element = nullptr;
    // In the index: in the tree, and so is every category above it.
    for (const CategorieComposite* n = noeud; const Categorie* parent = n->parentDansLArbre();
         n = parent) {
      const auto place = parent->parNoeud_.find(n);
      if (place == parent->parNoeud_.end()) break;
      // Set on the first step only, where n is the match itself; later steps go through its
      // ancestors.
      if (element == nullptr) element = &*place->second;
      rangs.push_back(place->second->rang);
      // A match whose climb ends without meeting this category lies elsewhere in the tree and is
      // left out.
      if (parent == this) {
        // Ranks were gathered from the match upwards. A match of rank 2 inside a child of rank 0
        // gives {2, 0}, turned into {0, 2}.
        std::reverse(rangs.begin(), rangs.end());
        trouves.emplace_back(std::move(rangs), element);
        break;
      }
    }
  }
  // Vectors compare element by element and a prefix comes first: {1} < {1, 0} < {2}. A parent
  // therefore precedes what it holds, and a whole branch precedes the next sibling, as in
  // findRDans.
  std::sort(trouves.begin(), trouves.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  resultat.reserve(trouves.size());
  for (const auto& t : trouves) resultat.push_back(t.second);
  return resultat;
}

std::vector<std::shared_ptr<CategorieComposite>> Categorie::findR(const std::string& nom) const {
  const std::vector<const Element*> trouves = trouverDessous(nom);
  std::vector<std::shared_ptr<CategorieComposite>> resultat;
  resultat.reserve(trouves.size());
  for (const Element* e : trouves) resultat.push_back(e->noeud);
  return resultat;
}

std::vector<const CategorieComposite*> Categorie::findRSansReference(const std::string& nom) const {
  const std::vector<const Element*> trouves = trouverDessous(nom);
  std::vector<const CategorieComposite*> resultat;
  resultat.reserve(trouves.size());
  for (const Element* e : trouves) resultat.push_back(e->noeud.get());
  return resultat;
}

std::vector<const CategorieComposite*> Categorie::findSansReference(const std::string& nom) const {
  std::vector<const CategorieComposite*> resultat;
  const auto seau = parNom_.find(nom);
  if (seau == parNom_.end()) return resultat;
  resultat.reserve(seau->second.size());
  for (const auto& [rang, place] : seau->second) resultat.push_back(place->noeud.get());
  return resultat;
}

void Categorie::findRDans(const std::string& nom, std::size_t empreinte,
                          std::vector<const Element*>& resultat) const {
  for (const Element& e : elements_) {
    // Comparing hashes first spares reading the node's name in most cases; the name is still
    // compared because different names may share a hash. Pushing before descending makes the order
    // pre-order.
    if (e.empreinteNom == empreinte && e.noeud->nom() == nom) resultat.push_back(&e);
    if (e.categorie != nullptr) e.categorie->findRDans(nom, empreinte, resultat);
  }
}

std::vector<std::shared_ptr<CategorieComposite>> Categorie::getElements() const {
  std::vector<std::shared_ptr<CategorieComposite>> resultat;
  resultat.reserve(elements_.size());
  for (const Element& e : elements_) resultat.push_back(e.noeud);
  return resultat;
}

void Categorie::addElement(std::shared_ptr<CategorieComposite> e) {
  if (!e) return;
  Categorie* ancien = e->getParent();
  // Must run while the parent link still points to the old category: removeElement builds the disk
  // path from that link.
  if (ancien != nullptr && ancien != this) ancien->removeElement(e.get());
  if (e->getParent() != this) e->setParent(this);
  // The link alone does not prove membership: a node fresh from its constructor, or one taken out
  // earlier, points here without being in the list.
  if (parNoeud_.contains(e.get())) return;
  // The virtual base rules out a static_cast; the result is kept in the element so that the walks
  // need no cast.
  auto* categorie = dynamic_cast<Categorie*>(e.get());
  // The hash and the index entry are made before the list takes over `e`, which is null after the
  // move.
  const std::size_t empreinteNom = std::hash<std::string>{}(e->nom());
  index_->ajouter(e.get(), e->nom());
  elements_.push_back(Element{std::move(e), prochainRang_++, categorie, empreinteNom});
  indexer(std::prev(elements_.end()));
  // The call to ajouter above entered only the node itself. What lies below it joins this tree's
  // index here, and its categories drop the index they shared until now.
  if (categorie != nullptr) partagerIndex(*categorie, index_);
  // The node plus what it brings: a category with 4 descendants adds 5 to this category and to
  // those above it.
  compterDescendants(1 + static_cast<long>(categorie != nullptr ? categorie->descendants_ : 0));
}

void Categorie::partagerIndex(Categorie& c, const std::shared_ptr<IndexArbre>& index) {
  c.index_ = index;
  for (const Element& e : c.elements_) {
    index->ajouter(e.noeud.get(), e.noeud->nom());
    if (e.categorie != nullptr) partagerIndex(*e.categorie, index);
  }
}

void Categorie::retirerDeLIndex(const Categorie& c, IndexArbre& index) {
  for (const Element& e : c.elements_) {
    index.retirer(e.noeud.get(), e.noeud->nom());
    if (e.categorie != nullptr) retirerDeLIndex(*e.categorie, index);
  }
}

void Categorie::IndexArbre::ajouter(const CategorieComposite* noeud, const std::string& nom) {
  parNom[nom].insert(noeud);
}

void Categorie::IndexArbre::retirer(const CategorieComposite* noeud, const std::string& nom) {
  const auto seau = parNom.find(nom);
  if (seau == parNom.end()) return;
  seau->second.erase(noeud);
  // Dropping empty buckets keeps names no longer in use from piling up in the index.
  if (seau->second.empty()) parNom.erase(seau);
}

void Categorie::compterDescendants(long n) {
  for (Categorie* c = this;;) {
    // Goes through a signed type so that a negative n subtracts: 7 with n = -3 gives 4.
    c->descendants_ = static_cast<std::size_t>(static_cast<long>(c->descendants_) + n);
    // A removed category keeps its parent link: only real parents count.
    Categorie* parent = c->getParent();
    if (parent == nullptr || !parent->parNoeud_.contains(c)) return;
    c = parent;
  }
}

bool Categorie::removeElement(CategorieComposite* e) {
  const auto trouve = parNoeud_.find(e);
  if (trouve == parNoeud_.end()) return false;
  // A copy of the list iterator, since the map entry it comes from is erased before the list
  // element.
  const Place place = trouve->second;
  const std::shared_ptr<CategorieComposite> garde = place->noeud;  // alive until the end
  std::string chemin;
  // The parent link is still in place, so the path is the one the node was saved under if no name
  // in its branch has changed. When a name is not a valid path component there is no path, and the
  // node leaves memory only.
  if (garde->cheminDisque(chemin)) {
    // The action captures the path and the kind by value, so it does not need the node when it
    // runs.
    actionsdisque::executer([chemin = std::move(chemin), categorie = garde->estCategorie()] {
      // A node never saved has nothing on disk: no flush for it.
      struct stat st {};
      // Must be asked before the deletion, after which the answer would be no in both cases.
      const bool existait = ::lstat(chemin.c_str(), &st) == 0;
      if (categorie) {
        supprimerRepertoire(chemin);
      } else if (existait && ::unlink(chemin.c_str()) != 0) {
        console::erreurSysteme("unlink");
      }
      // The removal reaches the disk before the commit that says the actions ran.
      const std::size_t barre = chemin.rfind('/');
      if (existait) {
        // It is the parent directory that records the removal: for "a/b/c" that is "a/b", and for
        // a path without a slash the current directory.
        actionsdisque::synchroniserRepertoire(barre == std::string::npos ? "."
                                                                         : chemin.substr(0, barre));
      }
    });
  }
  desindexer(place, garde->getNom());
  index_->retirer(garde.get(), garde->nom());
  if (Categorie* categorie = place->categorie) {
    // The subtree leaves this tree's index for one of its own.
    retirerDeLIndex(*categorie, *index_);
    partagerIndex(*categorie, std::make_shared<IndexArbre>());
    // Mirrors the count made in addElement: a category with 4 descendants takes 5 away, itself
    // included.
    compterDescendants(-1 - static_cast<long>(categorie->descendants_));
  } else {
    compterDescendants(-1);
  }
  parNoeud_.erase(trouve);
  elements_.erase(place);
  return true;
}

int Categorie::size() const {
  long long total = 0;
  for (const Element& e : elements_) total += e.noeud->size();
  // The sum is made in a wider type and capped at INT_MAX, so large subtrees do not overflow the
  // int result.
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

// Iterators of a std::list stay valid while other elements come and go, so both maps can keep
// them. Children "x", "y", "x" with ranks 0, 1, 2 give the bucket "x" ranks 0 and 2.
void Categorie::indexer(Place place) {
  parNoeud_.emplace(place->noeud.get(), place);
  parNom_[place->noeud->getNom()].emplace(place->rang, place);
}

void Categorie::desindexer(Place place, const std::string& nom) {
  const auto seau = parNom_.find(nom);
  if (seau == parNom_.end()) return;
  seau->second.erase(place->rang);
  if (seau->second.empty()) parNom_.erase(seau);
}

void Categorie::reindexer(const CategorieComposite* e, const std::string& ancien,
                          const std::string& nouveau) {
  const auto trouve = parNoeud_.find(e);
  if (trouve == parNoeud_.end()) return;
  // The node already bears its new name when setNom calls this, so the old bucket can be found
  // only through `ancien`.
  desindexer(trouve->second, ancien);
  index_->retirer(e, ancien);
  index_->ajouter(e, nouveau);
  // findRDans compares this hash before the name: left at its old value, the walk would miss the
  // renamed node.
  trouve->second->empreinteNom = std::hash<std::string>{}(nouveau);
  // The rank does not change, so the node keeps its place in the list and falls at the matching
  // place in its new bucket.
  parNom_[nouveau].emplace(trouve->second->rang, trouve->second);
}

// --- Store on disk -------------------------------------------------------------------

void Categorie::enregistrerEnDurRecursif() {
  std::string chemin;
  if (!cheminDisque(chemin)) return;
  LotEcritures lot;
  std::vector<Confirmation> confirmations;
  enregistrerDansLot(lot, chemin, confirmations);
  if (!lot.valider()) {
    // Which renames failed is not known: the files of this batch are all written again
    // at the next save.
    console::erreurSysteme("rename");
    return;
  }
  // From here on ajouterSiChange skips these files until their content changes. Setting the hashes
  // before the batch is validated would hide a failed write from the next save.
  for (const Confirmation& c : confirmations) c.noeud->setEmpreinteDisque(c.empreinte);
}

void Categorie::oublierEmpreintes() {
  CategorieComposite::oublierEmpreintes();
  for (const Element& e : elements_) e.noeud->oublierEmpreintes();
}

void Categorie::enregistrerDansLot(LotEcritures& lot, const std::string& chemin,
                                   std::vector<Confirmation>& confirmations) {
  ::mkdir(chemin.c_str(), kDroitsRepertoire);  // already there when saved before
  const std::string nom = getNom();
  // The rights file sits inside the directory it describes: category "docs" stored at "top/docs"
  // uses "top/docs/.docs".
  const std::string droits = chemin + "/." + nom;
  if (!ajouterSiChange(lot, droits, ligneDroits(), confirmations)) {
    console::ligne(textesdoc::kDroitsEcriture + droits);
  }
  for (const Element& e : elements_) {
    const std::string nomEnfant = e.noeud->getNom();
    const std::string cheminEnfant = chemin + "/" + nomEnfant;
    // A child named ".docs" in "docs" would take the place of the rights file. Such a child is
    // reported and left out of the save with all below it, but stays in memory.
    if (!estNomStockable(nomEnfant, nom)) {
      console::ligne(textesdoc::kNomReserve + cheminEnfant);
      continue;
    }
    e.noeud->enregistrerDansLot(lot, cheminEnfant, confirmations);
  }
}

void Categorie::restaurerDuDurRecursif(std::vector<struc_catcomp_proprio>* liste) {
  std::string chemin;
  if (cheminDisque(chemin)) restaurerDepuis(chemin, liste);
}

void Categorie::restaurerDepuis(const std::string& chemin,
                                std::vector<struc_catcomp_proprio>* liste) {
  DIR* dir = ::opendir(chemin.c_str());
  if (dir == nullptr) {
    console::erreurSysteme("opendir");
    return;
  }
  // The rights file is recognised by the category's own name, which creer took from the directory
  // entry on the way down.
  const std::string fichierDroits = "." + getNom();
  // The entries in the directory's order first, then the article files read (by several
  // threads when there are many), then the nodes made in that order.
  using Sorte = EntreeDisque::Sorte;
  std::vector<EntreeDisque> entrees;
  std::vector<const std::string*> articles;
  while (const dirent* entree = ::readdir(dir)) {
    std::string nom = entree->d_name;
    if (nom == "." || nom == "..") continue;
    std::string sous = chemin + "/" + nom;
    Sorte sorte = Sorte::kArticle;
    if (estUnRepertoire(entree, sous)) {
      sorte = Sorte::kCategorie;
    } else if (nom == fichierDroits) {
      sorte = Sorte::kDroits;
    } else if (estNomTemporaire(nom)) {
      sorte = Sorte::kTemporaire;  // left by an interrupted rewrite: never an article
    }
    entrees.push_back({std::move(nom), std::move(sous), sorte});
  }
  // Done in a second pass because the pointers lead into `entrees`, whose strings may move as long
  // as it grows.
  for (const EntreeDisque& e : entrees) {
    if (e.sorte == Sorte::kArticle) articles.push_back(&e.nom);
  }
  std::vector<std::string> contenus;
  std::vector<char> lus;
  lireFichiers(::dirfd(dir), articles, contenus, lus);
  // Counts the articles met so far, in step with `articles`. For a directory, a file "x", the
  // rights file and a file "y", contents 0 and 1 go to "x" and "y".
  std::size_t article = 0;
  for (EntreeDisque& e : entrees) {
    switch (e.sorte) {
      case Sorte::kCategorie:
        // No owner is known yet: its name comes from the category's rights file, read during the
        // recursion, and is passed on through `liste`.
        Categorie::creer(e.nom, this, nullptr)->restaurerDepuis(e.chemin, liste);
        break;
      case Sorte::kDroits: {
        std::string contenu;
        if (!lireFichier(e.chemin, contenu)) {
          console::ligne(textesdoc::kDroitsLecture);
        } else {
          // Remembers what the file holds now, so the next save does not rewrite unchanged rights.
          setEmpreinteDisque(empreinte(contenu));
          if (!contenu.empty()) appliquerLigneDroits(contenu.substr(0, contenu.find('\n')), liste);
        }
        break;
      }
      case Sorte::kTemporaire:
        ::unlink(e.chemin.c_str());
        break;
      case Sorte::kArticle:
        Article::creer(e.nom, this, std::string(), nullptr)
            ->restaurerDuContenu(lus[article] != 0, std::move(contenus[article]), liste);
        ++article;
        break;
    }
  }
  // The stream stays open until here because the article reads go through its descriptor; a
  // restore thus holds one open directory per level of depth.
  if (::closedir(dir) != 0) console::erreurSysteme("closedir");
}

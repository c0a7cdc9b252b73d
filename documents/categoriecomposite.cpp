/*
 * Holds the state common to the nodes of the tree: name, parent link, owner, rights, listing mark
 * and lock. Parent links are weak, so a child does not keep its parent alive, and paths come from
 * climbing those links. A rename also updates the parent's indexes. The rights are written as one
 * text line and parsed back from it, and a content hash lets a save skip files that have not
 * changed.
 */
#include "documents/categoriecomposite.h"

#include <cassert>
#include <functional>

#include "accounts/utilisateur.h"
#include "common/fichieratomique.h"
#include "documents/categorie.h"

namespace {

constexpr char kMarqueVerrou = 'L';

// The shown mark goes in the low byte and the resting one in the high byte, so both change in a
// single atomic step. A locked '+' is 'L' (0x4c) over '+' (0x2b), that is 0x2b4c. The unsigned
// casts keep a negative char from spilling into the other byte.
std::uint16_t empaqueter(char affichee, char repos) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(affichee) |
                                    (static_cast<unsigned char>(repos) << 8));
}
char affichee(std::uint16_t m) { return static_cast<char>(m & 0xff); }
char repos(std::uint16_t m) { return static_cast<char>(m >> 8); }

}  // namespace

CategorieComposite::CategorieComposite(std::string nom, Categorie* parent,
                                       Utilisateur* proprietaire, char marque)
    : nom_(std::move(nom)), proprietaire_(proprietaire), marques_(empaqueter(marque, marque)) {
  // Sets the link only. Entering the parent's list is left to addElement, which needs a shared_ptr
  // to this node.
  lierParent(parent);
}

CategorieComposite::~CategorieComposite() = default;

void CategorieComposite::lierParent(Categorie* parent) {
  // Cleared first, so a null parent, or one not held by a shared_ptr, leaves the node without a
  // link.
  parent_.reset();
  parentBrut_ = nullptr;
  if (parent == nullptr) return;
  // The parent is always held by a shared_ptr (nodes are made by the factories); the
  // aliasing constructor points at the Categorie part without a cast through the
  // virtual base.
  if (auto proprio = parent->weak_from_this().lock()) {
    parent_ = std::shared_ptr<Categorie>(proprio, parent);
    parentBrut_ = parent;
  }
}

Categorie* CategorieComposite::parentEnVie() const {
  // The raw pointer may dangle once the parent is gone, so it is given out only after the expiry
  // test. No reference is taken: the caller must know that something else keeps the parent alive.
  return parent_.expired() ? nullptr : parentBrut_;
}

std::string CategorieComposite::getNom() const { return nom_; }

void CategorieComposite::setNom(std::string nom) {
  // The old name is kept because the parent's indexes still file the node under it. The change is
  // in memory only; nothing is renamed on disk here.
  std::string ancien = std::move(nom_);
  nom_ = std::move(nom);
  if (auto parent = parent_.lock()) parent->reindexer(this, ancien, nom_);
}

std::string CategorieComposite::absoluteAdresse() const {
  std::vector<const CategorieComposite*> lignee;
  std::size_t longueur = 0;
  for (const CategorieComposite* n = this; n != nullptr; n = n->parentEnVie()) {
    lignee.push_back(n);
    // One extra character per name for the slash, so the string below is filled without a second
    // allocation.
    longueur += n->nom_.size() + 1;
  }
  std::string chemin;
  chemin.reserve(longueur);
  for (auto it = lignee.rbegin(); it != lignee.rend(); ++it) {
    if (it != lignee.rbegin()) chemin += '/';
    chemin += (*it)->nom_;
  }
  return chemin;
}

bool CategorieComposite::estComposantValide(const std::string& nom) {
  // A "/" would add a level to the path, ".." would climb out of the parent, and a null character
  // would cut the path short in the system calls.
  return !nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string::npos &&
         nom.find('\0') == std::string::npos;
}

bool CategorieComposite::cheminDisque(std::string& chemin) const {
  std::vector<const CategorieComposite*> lignee;
  for (const CategorieComposite* n = this; n != nullptr; n = n->parentEnVie()) {
    assert(estComposantValide(n->nom_) && "a node name must be one path component");
    // Without assertions the caller gets false, and `chemin` keeps its previous content since it
    // is cleared only after the climb.
    if (!estComposantValide(n->nom_)) return false;
    lignee.push_back(n);
  }
  chemin.clear();
  for (auto it = lignee.rbegin(); it != lignee.rend(); ++it) {
    if (it != lignee.rbegin()) chemin += '/';
    chemin += (*it)->nom_;
  }
  return true;
}

Categorie* CategorieComposite::getParent() const { return parentEnVie(); }

std::shared_ptr<Categorie> CategorieComposite::getParentPartage() const { return parent_.lock(); }

void CategorieComposite::setParent(Categorie* parent) { lierParent(parent); }

std::string CategorieComposite::getType() const {
  return std::string(1, affichee(marques_.load(std::memory_order_acquire)));
}

struc_droits CategorieComposite::getDroits() const { return droits_; }

Utilisateur* CategorieComposite::getProprietaire() const { return proprietaire_; }

std::string CategorieComposite::getNomProprietaire() const {
  // Without a linked owner the name read from the store is used, so a save writes it back instead
  // of losing it.
  return proprietaire_ != nullptr ? proprietaire_->getNom() : nomProprietaireStocke_;
}

void CategorieComposite::setNomProprietaireStocke(std::string nom) {
  nomProprietaireStocke_ = std::move(nom);
}

void CategorieComposite::changementDroits(bool deu, bool dlu, bool dsu, bool deg, bool dlg,
                                          bool dsg, bool deo, bool dlo, bool dso) {
  droits_ = struc_droits{deu, dlu, dsu, deg, dlg, dsg, deo, dlo, dso};
}

void CategorieComposite::setDroits(const struc_droits& droits) { droits_ = droits; }

void CategorieComposite::setAppartientA(Utilisateur* proprietaire) { proprietaire_ = proprietaire; }

void CategorieComposite::marquerVerrou() {
  std::uint16_t m = marques_.load(std::memory_order_relaxed);
  // A failed exchange reloads m, so each retry keeps the latest resting mark, even if setType
  // changed it meanwhile.
  while (!marques_.compare_exchange_weak(m, empaqueter(kMarqueVerrou, repos(m)),
                                         std::memory_order_acq_rel)) {
  }
  verrouille_.store(true, std::memory_order_release);
}

void CategorieComposite::lock() NO_THREAD_SAFETY_ANALYSIS {
  marquerVerrou();
  verrou_.lock();
}

bool CategorieComposite::try_lock() NO_THREAD_SAFETY_ANALYSIS {
  // The marks are touched only after the lock is taken, so a failed attempt leaves them as they
  // were.
  if (!verrou_.tryLock()) return false;
  marquerVerrou();
  return true;
}

void CategorieComposite::unlock() NO_THREAD_SAFETY_ANALYSIS {
  std::uint16_t m = marques_.load(std::memory_order_relaxed);
  // Puts the resting mark back on show, and does so before the release: done afterwards, it could
  // wipe the mark of a thread whose try_lock had just succeeded.
  while (!marques_.compare_exchange_weak(m, empaqueter(repos(m), repos(m)),
                                         std::memory_order_acq_rel)) {
  }
  verrouille_.store(false, std::memory_order_release);
  verrou_.unlock();
}

bool CategorieComposite::estLock() const { return verrouille_.load(std::memory_order_acquire); }

void CategorieComposite::setType(std::string type) {
  if (type.empty()) return;
  const char marque = type[0];
  std::uint16_t m = marques_.load(std::memory_order_relaxed);
  std::uint16_t voulu;
  do {
    if (marque == kMarqueVerrou) {
      voulu = empaqueter(kMarqueVerrou, repos(m));
    } else {
      // While the lock mark shows, only the resting mark changes. With 'L' over 'a', setting "+"
      // gives 'L' over '+', and unlock then shows '+'.
      const char montree = affichee(m) == kMarqueVerrou ? kMarqueVerrou : marque;
      voulu = empaqueter(montree, marque);
    }
  } while (!marques_.compare_exchange_weak(m, voulu, std::memory_order_acq_rel));
}

bool lireDroits(std::string_view texte, struc_droits* droits) {
  // The text is checked in full before a flag is written, so a refused text leaves `droits`
  // untouched. "110100000" sets deu, dlu and deg.
  if (texte.size() != 9 || texte.find_first_not_of("01") != std::string_view::npos) return false;
  bool* drapeaux[] = {&droits->deu, &droits->dlu, &droits->dsu, &droits->deg, &droits->dlg,
                      &droits->dsg, &droits->deo, &droits->dlo, &droits->dso};
  for (std::size_t i = 0; i < 9; ++i) *drapeaux[i] = texte[i] == '1';
  return true;
}

std::string CategorieComposite::ligneDroits() const {
  const struc_droits& d = droits_;
  // An owner "nom" with only deu and dlu set gives "nom#1#1#0#0#0#0#0#0#0#" and a newline.
  std::string ligne = getNomProprietaire();
  ligne += '#';
  for (bool b : {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso}) {
    ligne += b ? '1' : '0';
    ligne += '#';
  }
  ligne += '\n';
  return ligne;
}

void CategorieComposite::appliquerLigneDroits(const std::string& ligne,
                                              std::vector<struc_catcomp_proprio>* liste) {
  // Owner before the first "#"; the field after the k-th "#" is flag k, true when it
  // holds a "1"; a missing field is false.
  std::size_t p = ligne.find('#');
  // Without a "#" the whole line is the owner's name and the nine flags stay false.
  const std::string proprio = ligne.substr(0, p);
  bool drapeaux[9] = {};
  for (int k = 0; k < 9 && p != std::string::npos; ++k) {
    const std::size_t fin = ligne.find('#', p + 1);
    const std::size_t n = (fin == std::string::npos ? ligne.size() : fin) - (p + 1);
    const std::size_t un = ligne.find('1', p + 1);
    // The search may run past the field, hence the bound. In "nom#1#0#" the first field is
    // position 4 and holds the 1, so it is true; from position 6 on no 1 is found, so the second
    // is false.
    drapeaux[k] = un != std::string::npos && un < p + 1 + n;
    p = fin;
  }
  changementDroits(drapeaux[0], drapeaux[1], drapeaux[2], drapeaux[3], drapeaux[4], drapeaux[5],
                   drapeaux[6], drapeaux[7], drapeaux[8]);
  nomProprietaireStocke_ = proprio;
  // The reference is weak, so an entry in the list does not keep the node alive.
  if (liste != nullptr) liste->push_back(struc_catcomp_proprio{proprio, weak_from_this()});
}

bool CategorieComposite::estNomStockable(const std::string& nom, const std::string& nomParent) {
  // A restore deletes files with temporary names, so a node saved under one would be lost, and "."
  // with the parent's name belongs to the rights file.
  return estComposantValide(nom) && !estNomTemporaire(nom) && nom != "." + nomParent;
}

// std::hash promises equal results only within one run of the program, so these values are
// compared in memory and computed anew from the files at a restore.
std::uint64_t CategorieComposite::empreinte(std::string_view contenu) {
  // The size mixed into the hash; 0 is kept for "unknown".
  const std::uint64_t e =
      std::hash<std::string_view>{}(contenu) ^ (contenu.size() * 0x9e3779b97f4a7c15ULL);
  return e == 0 ? 1 : e;
}

bool CategorieComposite::ajouterSiChange(LotEcritures& lot, const std::string& chemin,
                                         const std::string& contenu,
                                         std::vector<Confirmation>& confirmations) {
  const std::uint64_t e = empreinte(contenu);
  // Unchanged content counts as success without a write. A stored 0 never matches, because
  // empreinte does not return 0, so such a node is written.
  if (e == empreinteDisque_) return true;
  if (!lot.ajouter(chemin, contenu)) return false;
  // The new hash only waits here: enregistrerEnDurRecursif sets it once the whole batch is
  // validated.
  confirmations.push_back({this, e});
  return true;
}

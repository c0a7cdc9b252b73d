/*
 * Keeps one text in memory and turns it to and from a file made of a rights line, the text and a
 * closing line break. A save either writes its own file at once or adds it to the batch of a whole
 * category. A restore passes through one parsing step, whether the bytes were read here or by the
 * parent category. Both directions record a fingerprint of the exact file bytes.
 */
#include "documents/article.h"

#include <climits>

#include "common/console.h"
#include "common/fichieratomique.h"
#include "documents/categorie.h"
#include "documents/cimetiere.h"
#include "documents/hierarchiedoc.h"

std::shared_ptr<Article> Article::creer(std::string nom, Categorie* parent, std::string contenue,
                                        Utilisateur* proprietaire) {
  // The deleter hands the node to the cimetiere when the last reference goes, instead of deleting
  // it there.
  std::shared_ptr<Article> a(new Article(std::move(nom), parent, std::move(contenue), proprietaire),
                             [](Article* n) { cimetiere::enterrer(n); });
  if (parent != nullptr) parent->addElement(a);
  return a;
}

Article::Article(std::string nom, Categorie* parent, std::string contenue,
                 Utilisateur* proprietaire)
    : CategorieComposite(std::move(nom), parent, proprietaire, 'a'),
      contenue_(std::move(contenue)) {}

Article::~Article() = default;

std::string Article::cat() const { return contenue_; }

void Article::setContenue(std::string contenue) { contenue_ = std::move(contenue); }

int Article::size() const {
  return contenue_.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                              : static_cast<int>(contenue_.size());
}

std::string Article::contenuFichier() const {
  // The restore cuts at the first line break, so the rights line must end with one and hold no
  // other.
  std::string contenu = ligneDroits();
  contenu.reserve(contenu.size() + contenue_.size() + 1);
  contenu += contenue_;
  contenu += '\n';
  return contenu;
}

void Article::enregistrerEnDurRecursif() {
  std::string chemin;
  if (!cheminDisque(chemin)) return;
  const std::string contenu = contenuFichier();
  if (!ecrireFichierAtomique(chemin, contenu)) {
    console::ligne(textesdoc::kArticleFichier);
    return;
  }
  // Recorded only once the write has succeeded: a failed one leaves the earlier fingerprint in
  // place.
  setEmpreinteDisque(empreinte(contenu));
}

void Article::enregistrerDansLot(LotEcritures& lot, const std::string& chemin,
                                 std::vector<Confirmation>& confirmations) {
  if (enCreation_) return;
  if (!ajouterSiChange(lot, chemin, contenuFichier(), confirmations)) {
    console::ligne(textesdoc::kArticleFichier);
  }
}

void Article::restaurerDuDurRecursif(std::vector<struc_catcomp_proprio>* liste) {
  std::string chemin;
  if (cheminDisque(chemin)) restaurerDepuis(chemin, liste);
}

void Article::restaurerDepuis(const std::string& chemin,
                              std::vector<struc_catcomp_proprio>* liste) {
  std::string contenu;
  const bool lu = lireFichier(chemin, contenu);
  restaurerDuContenu(lu, std::move(contenu), liste);
}

void Article::restaurerDuContenu(bool lu, std::string contenu,
                                 std::vector<struc_catcomp_proprio>* liste) {
  // Cleared before the test, so that an unreadable file leaves an empty text and not the former
  // one.
  contenue_.clear();
  if (!lu) {
    console::ligne(textesdoc::kArticleFichier);
    return;
  }
  setEmpreinteDisque(empreinte(contenu));
  if (contenu.empty()) return;  // no line at all: rights from creation, no record
  // The first line is the rights line; the rest is the text followed by the line
  // break that the save wrote after it.
  const std::size_t finLigne = contenu.find('\n');
  appliquerLigneDroits(contenu.substr(0, finLigne), liste);
  if (finLigne == std::string::npos) return;
  contenu.erase(0, finLigne + 1);
  contenue_ = std::move(contenu);
  // Only one break is taken off, so a text's own final break survives: "R\nab\n\n" gives the
  // rights "R" and the text "ab\n".
  if (!contenue_.empty() && contenue_.back() == '\n') contenue_.pop_back();
}

/*
 * Rebuilds the state after the last save by replaying the journal's records on the document tree
 * and accounts already in memory. Reprendre first walks the records backwards to undo moves and
 * renames, then forwards to apply each document change, so every path in a record is looked up in
 * a tree named as it was when the record was noted. Account records follow, because they need only
 * the users and groups, and the last banned list is put in place at the end. A record whose target
 * or container is not found is passed over rather than stopping the start. The other functions
 * turn a subtree, rights and waiting lists into the values that records carry, and recreerArbre
 * turns a subtree back into nodes.
 */
#include "store/reprise.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "documents/actionsdisque.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"

namespace store {

namespace {

struct Place {
  std::string parent;  // the containing category's path
  std::string nom;
};

// "root/a/b" -> {"root/a", "b"}; the root has no place ({"", "root"}).
Place placeDe(const std::string& chemin) {
  const std::size_t barre = chemin.rfind('/');
  if (barre == std::string::npos) return {"", chemin};
  return {chemin.substr(0, barre), chemin.substr(barre + 1)};
}

// A node made in memory in `parent` as `n` describes it: kind, owner (by name when no
// account bears it), flags, an article's text.
std::shared_ptr<CategorieComposite> creerNoeud(HierarchieDoc& doc, HierarchieUtilisateur& comptes,
                                               Categorie& parent, const std::string& nom,
                                               const NoeudConserve& n) {
  Utilisateur* proprietaire = comptes.estUtilisateur(n.proprietaire);
  std::shared_ptr<CategorieComposite> noeud;
  if (n.categorie) {
    noeud = doc.ajouterCategorie(nom, &parent, proprietaire);
  } else {
    noeud = doc.ajouterArticle(nom, &parent, n.texte, proprietaire);
  }
  // A name with no account behind it is kept as text, so the node does not lose the owner its
  // record gives.
  if (proprietaire == nullptr) noeud->setNomProprietaireStocke(n.proprietaire);
  struc_droits d;
  // Rights are set only when the text can be read; otherwise the node keeps those it was created
  // with.
  if (lireDroits(n.droits, &d)) noeud->setDroits(d);
  return noeud;
}

// Applies document records one at a time. The caller owes it the order: defaire over the whole
// list from newest to oldest, then appliquer from oldest to newest. For renames a to b then b to c
// with the file already at c, undoing goes c to b, then b to a; the other way round, the first
// step would find no b and the node would stop at b.
class Rejeu {
 public:
  Rejeu(HierarchieDoc& doc, HierarchieUtilisateur& comptes) : doc_(doc), comptes_(comptes) {}

  // Puts back under its old name the node that a move named, newest move first.
  void defaire(const Changement& c) {
    if (c.sorte == Sorte::kDeplacement) {
      Categorie* avant = categorie(placeDe(c.chemin).parent);
      CategorieComposite* n = doc_.trouverSansReference(c.nouveauNom);
      // Nothing to undo when the node is not at its new path, as when the files still hold the old
      // place. The contient test refuses to put a node inside itself, which would make a loop of
      // parents.
      if (avant == nullptr || n == nullptr || n == doc_.getCategorieRoot() ||
          n->getParent() == avant || contient(*n, *avant)) {
        return;
      }
      retirerEnMemoire(*avant, n->getNom(), n);
      deplacerEnMemoire(*n, *avant);
      return;
    }
    if (c.sorte != Sorte::kRenommage) return;
    const Place place = placeDe(c.chemin);
    Categorie* parent = categorie(place.parent);
    if (parent == nullptr || c.nouveauNom == place.nom) return;
    // For a rename, nouveauNom is a bare name within the same parent, whereas for a move it is a
    // whole path.
    const auto noeud = parent->premierElement(c.nouveauNom);
    if (!noeud) return;
    // The old name may have been taken again since: after a renamed to b and a new a created, both
    // can be in the files. The newer a goes here, and its creation record brings it back during
    // the forward pass.
    retirerEnMemoire(*parent, place.nom, noeud.get());
    noeud->setNom(place.nom);
  }

  // `incertain` means that the record's disk actions are not known to have run. Renames, moves and
  // removals then also finish their work on disk; otherwise they touch the memory alone.
  void appliquer(const Changement& c, bool incertain) {
    switch (c.sorte) {
      case Sorte::kCreationCategorie:
      case Sorte::kCreationArticle:
        creer(c);
        break;
      case Sorte::kTexte:
      case Sorte::kRestauration:
        // The cast gives null both for a missing node and for a category, so a text record acts on
        // an article or on nothing.
        if (auto* a = dynamic_cast<Article*>(doc_.trouverSansReference(c.chemin))) {
          a->setContenue(c.texte);
        }
        break;
      case Sorte::kDroits: {
        struc_droits d;
        CategorieComposite* n = doc_.trouverSansReference(c.chemin);
        if (n != nullptr && lireDroits(c.droits, &d)) n->setDroits(d);
        break;
      }
      case Sorte::kRenommage:
        renommer(c, incertain);
        break;
      case Sorte::kSuppression:
        supprimer(c, incertain);
        break;
      case Sorte::kDeplacement:
        deplacer(c, incertain);
        break;
      case Sorte::kRetablissement:
        // A tree that does not decode leaves the documents as they are.
        if (const auto noeuds = decoderArbre(c.texte)) {
          recreerArbre(doc_, comptes_, c.chemin, *noeuds);
        }
        break;
    }
  }

 private:
  Categorie* categorie(const std::string& chemin) const {
    // The root's container is the empty path, so a record naming the root itself finds no parent
    // and its callers do nothing.
    if (chemin.empty()) return nullptr;
    CategorieComposite* n = doc_.trouverSansReference(chemin);
    return n != nullptr && n->estCategorie() ? dynamic_cast<Categorie*>(n) : nullptr;
  }

  // Takes out of the memory what stands at `nom` in `parent` (other than `sauf`): a
  // node written by a save cut short, which its own record makes again.
  void retirerEnMemoire(Categorie& parent, const std::string& nom, const CategorieComposite* sauf) {
    const auto occupant = parent.premierElement(nom);
    if (!occupant || occupant.get() == sauf) return;
    // Lives until the end of the function, so the removal below concerns the memory and leaves the
    // disk alone.
    actionsdisque::Ignorer memoireSeule;
    parent.removeElement(occupant.get());
  }

  // True when `dessous` is `n` or below it.
  static bool contient(const CategorieComposite& n, const CategorieComposite& dessous) {
    // Climbs from `dessous` through its parents, so the cost is the depth of the node and not the
    // size of the subtree.
    for (const CategorieComposite* c = &dessous; c != nullptr; c = c->getParent()) {
      if (c == &n) return true;
    }
    return false;
  }

  static void deplacerEnMemoire(CategorieComposite& n, Categorie& vers) {
    // Keeps the node alive between the two containers: once removed from the old one, nothing else
    // here would own it.
    const auto garde = n.shared_from_this();
    actionsdisque::Ignorer memoireSeule;
    if (Categorie* de = n.getParent()) de->removeElement(&n);
    vers.addElement(garde);
  }

  void deplacer(const Changement& c, bool incertain) {
    Categorie* vers = categorie(placeDe(c.nouveauNom).parent);
    CategorieComposite* n = doc_.trouverSansReference(c.chemin);
    // A move keeps the node's name, so a record whose new path ends in another name is not
    // applied. The other tests cover a missing end, the root, a node already in place and a move
    // into its own subtree.
    if (vers == nullptr || n == nullptr || n == doc_.getCategorieRoot() || n->getParent() == vers ||
        contient(*n, *vers) || placeDe(c.nouveauNom).nom != n->getNom()) {
      return;
    }
    retirerEnMemoire(*vers, n->getNom(), n);
    deplacerEnMemoire(*n, *vers);
    if (incertain) {
      doc_.terminerDeplacementDepuis(n, c.chemin);
      doc_.suivreRenommageDansListeLue(c.chemin, c.nouveauNom);
    }
  }

  void creer(const Changement& c) {
    const Place place = placeDe(c.chemin);
    Categorie* parent = categorie(place.parent);
    if (parent == nullptr) return;
    // Whatever bears the name already is replaced, not merged, so replaying a creation over files
    // that hold it leaves one node.
    retirerEnMemoire(*parent, place.nom, nullptr);
    creerNoeud(doc_, comptes_, *parent, place.nom,
               {"", c.sorte == Sorte::kCreationCategorie, c.auteur, c.droits, c.texte});
  }

  void renommer(const Changement& c, bool incertain) {
    const Place place = placeDe(c.chemin);
    Categorie* parent = categorie(place.parent);
    if (parent == nullptr || c.nouveauNom == place.nom) return;
    const auto noeud = parent->premierElement(place.nom);
    if (!noeud) return;
    retirerEnMemoire(*parent, c.nouveauNom, noeud.get());
    noeud->setNom(c.nouveauNom);
    if (incertain) {
      doc_.terminerDeplacement(noeud.get(), place.nom);
      // The new address is read from the node after setNom, while c.chemin still gives the old
      // one.
      doc_.suivreRenommageDansListeLue(c.chemin, noeud->absoluteAdresse());
    }
  }

  void supprimer(const Changement& c, bool incertain) {
    const Place place = placeDe(c.chemin);
    Categorie* parent = categorie(place.parent);
    if (parent == nullptr) return;
    // The shared pointer keeps the node valid while its parent lets go of it.
    const auto noeud = parent->premierElement(place.nom);
    if (!noeud) return;
    if (incertain) {
      parent->removeElement(noeud.get());  // its file may still be there
      doc_.retirerDeListeLue(c.chemin);
    } else {
      actionsdisque::Ignorer memoireSeule;
      parent->removeElement(noeud.get());
    }
  }

  HierarchieDoc& doc_;
  HierarchieUtilisateur& comptes_;
};

// The group a kAttente names: the banned group, or a group of the root group.
Groupe* groupeNomme(HierarchieUtilisateur& comptes, const std::string& nom) {
  if (nom.empty()) return nullptr;
  if (nom == comptes.getGroupeBannis()->getNom()) return comptes.getGroupeBannis();
  return comptes.getGroupeRoot()->sousGroupeParNom(nom);
}

// Replays the account records in two passes. Connections and memberships are applied in order as
// they come; waiting requests are only collected, since just the last one of each user counts, and
// are applied once the memberships are settled.
void appliquerComptes(const std::vector<Enregistrement>& enregistrements,
                      HierarchieUtilisateur& comptes) {
  // Memberships: `utilisateurs` holds those recorded before its last rewrite.
  std::size_t ecrits = 0;
  for (std::size_t i = 0; i < enregistrements.size(); ++i) {
    const auto* c = std::get_if<ChangementCompte>(&enregistrements[i].contenu);
    // One past the index of the last kComptesEcrits, or 0 without any. With a kMembre at index 0,
    // kComptesEcrits at 1 and a kMembre at 2, ecrits is 2 and only the membership at index 2 is
    // replayed.
    if (c != nullptr && c->sorte == SorteCompte::kComptesEcrits) ecrits = i + 1;
  }
  // The last kAttente of each user, in the order of those last records.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::string>> attentes;
  for (std::size_t i = 0; i < enregistrements.size(); ++i) {
    const Enregistrement& e = enregistrements[i];
    const auto* c = std::get_if<ChangementCompte>(&e.contenu);
    if (c == nullptr) continue;
    Utilisateur* u = comptes.estUtilisateur(c->utilisateur);
    switch (c->sorte) {
      case SorteCompte::kAttente:
        // A later request overwrites both the group and the sequence number, so the user takes the
        // place of the later one.
        attentes[c->utilisateur] = {e.sequence, c->groupe};
        break;
      case SorteCompte::kConnexion:
        if (u != nullptr) {
          u->setIp(c->ip);
          u->setPort(c->port);
        }
        break;
      case SorteCompte::kMembre: {
        Groupe* groupe = c->groupe == comptes.getGroupeRoot()->getNom()
                             ? comptes.getGroupeRoot()
                             : comptes.getGroupeRoot()->sousGroupeParNom(c->groupe);
        if (i < ecrits || u == nullptr || groupe == nullptr || u->getGroupe() == groupe) break;
        // An owner never stands in a member list: he keeps his group.
        if (Groupe* avant = u->getGroupe(); avant != nullptr && avant->getProprietaire() != u) {
          avant->removeElement(u);
          groupe->addElement(u);
        }
        break;
      }
      case SorteCompte::kComptesEcrits:
        break;
    }
  }
  // Sorted by sequence number, because the hash map has no order and the waiting lists must be
  // refilled in theirs. If A asks at 5, B at 6 and A again at 8, B is added before A.
  std::map<std::uint64_t, std::pair<std::string, std::string>> ordre;
  for (const auto& [nom, attente] : attentes) ordre[attente.first] = {nom, attente.second};
  for (const auto& [sequence, attente] : ordre) {
    Utilisateur* u = comptes.estUtilisateur(attente.first);
    if (u == nullptr) continue;
    // The earlier wait is withdrawn on both sides, group and user, before the new one is set. A
    // record with an empty group name stops after this, which is how a request that has ended is
    // replayed.
    if (Groupe* avant = u->estEnAttentePourRejoindreGroupe()) {
      avant->retirerMembreEnAttente(u);
      u->mettreEnAttentePourRejoindreGroupe(nullptr);
    }
    Groupe* groupe = groupeNomme(comptes, attente.second);
    if (groupe == nullptr || u->getGroupe() == groupe) continue;
    groupe->ajouterMembreEnAttente(u);
    u->mettreEnAttentePourRejoindreGroupe(groupe);
  }
}

}  // namespace

// Makes the nodes in list order, so a parent must come before its children, as conserverArbre
// lists them. A node whose container is missing is skipped, and so is what lies below it. Returns
// the top node, or null when it could not be made.
std::shared_ptr<CategorieComposite> recreerArbre(HierarchieDoc& doc, HierarchieUtilisateur& comptes,
                                                 const std::string& chemin,
                                                 const std::vector<NoeudConserve>& noeuds) {
  std::shared_ptr<CategorieComposite> sommet;
  for (const NoeudConserve& n : noeuds) {
    const Place place = placeDe(chemin + n.chemin);
    CategorieComposite* conteneur = doc.trouverSansReference(place.parent);
    auto* parent = dynamic_cast<Categorie*>(conteneur);
    if (place.parent.empty() || parent == nullptr) continue;
    if (const auto occupant = parent->premierElement(place.nom)) {
      actionsdisque::Ignorer memoireSeule;
      parent->removeElement(occupant.get());
    }
    auto noeud = creerNoeud(doc, comptes, *parent, place.nom, n);
    if (n.chemin.empty()) sommet = std::move(noeud);
  }
  return sommet;
}

// Lists the node and then its descendants, each parent before its children. Paths are relative to
// the node: from root/a, the node itself gets an empty path and root/a/b gets /b, so recreerArbre
// can add them to another address.
std::vector<NoeudConserve> conserverArbre(const CategorieComposite& noeud) {
  std::vector<NoeudConserve> noeuds;
  const std::size_t debut = noeud.absoluteAdresse().size();
  // The lambda receives itself as `soi`, since it cannot name itself in order to recurse.
  const auto conserver = [&](const auto& soi, const CategorieComposite& n) -> void {
    NoeudConserve c;
    c.chemin = n.absoluteAdresse().substr(debut);
    c.categorie = n.estCategorie();
    c.proprietaire = n.getNomProprietaire();
    c.droits = texteDroits(n.getDroits());
    if (const auto* article = dynamic_cast<const Article*>(&n)) c.texte = article->cat();
    noeuds.push_back(std::move(c));
    if (const auto* cat = dynamic_cast<const Categorie*>(&n)) {
      for (const auto& e : cat->getElements()) soi(soi, *e);
    }
  };
  conserver(conserver, noeud);
  return noeuds;
}

std::string texteDroits(const struc_droits& d) {
  std::string texte;
  // The order of the nine flags is the stored format: with only deu and dlu set the text is
  // 110000000. Changing it would alter the meaning of rights already recorded.
  for (const bool b : {d.deu, d.dlu, d.dsu, d.deg, d.dlg, d.dsg, d.deo, d.dlo, d.dso}) {
    texte += b ? '1' : '0';
  }
  return texte;
}

// Returns the number of records read, including those that changed nothing.
int reprendre(const Journal::Reprise& reprise, HierarchieDoc& doc, HierarchieUtilisateur& comptes) {
  Rejeu rejeu(doc, comptes);
  const auto& liste = reprise.enregistrements;
  for (auto it = liste.rbegin(); it != liste.rend(); ++it) {
    if (const auto* c = std::get_if<Changement>(&it->contenu)) rejeu.defaire(*c);
  }
  for (const Enregistrement& e : liste) {
    if (const auto* c = std::get_if<Changement>(&e.contenu)) {
      // With disque at 7, record 7 is replayed in memory alone and record 8 also finishes its disk
      // work.
      rejeu.appliquer(*c, e.sequence > reprise.disque);
    }
  }
  appliquerComptes(liste, comptes);
  // Only the newest banned list counts, hence the backward search. It comes after the replay
  // because it replaces the whole list, including what renames and removals changed in it; with no
  // such record, those changes stand.
  for (auto it = liste.rbegin(); it != liste.rend(); ++it) {
    if (const auto* bannis = std::get_if<ListeBannis>(&it->contenu)) {
      doc.remplacerListeLue(bannis->chemins);
      break;
    }
  }
  doc.marquerArticlesEnAttenteBannis();
  return static_cast<int>(liste.size());
}

// Gives the waiting lists as kAttente records, one for each user waiting in a group, in the order
// of each list. Replay adds them by sequence number, so the lists come back in that order.
std::vector<Contenu> etatsAGarder(HierarchieUtilisateur& comptes) {
  std::vector<Contenu> etats;
  std::vector<Groupe*> groupes = comptes.getGroupeRoot()->tousMesGroupes();
  // Added by hand because groupeNomme also looks up the banned group apart from the root's groups.
  groupes.push_back(comptes.getGroupeBannis());
  for (Groupe* g : groupes) {
    for (Utilisateur* u : g->tousMesUtilisateursEnAttente()) {
      ChangementCompte c;
      c.sorte = SorteCompte::kAttente;
      c.utilisateur = u->getNom();
      c.groupe = g->getNom();
      etats.emplace_back(std::move(c));
    }
  }
  return etats;
}

}  // namespace store

// The replay at start against real files and a real wiki.db: random changes (denunciations
// and judgements among them), saves and kills at every kind of instant (between two
// changes, after a save that wrote its files but not its mark, between a commit and its
// disk actions); after each restart the tree and its marks are the ones the server had
// confirmed, again after a second replay, and after a save.
#include "store/reprise.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "documents/actionsdisque.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/hierarchiedoc.h"
#include "store/journal.h"
#include "tests/harness/repertoiretest.h"

namespace {

using store::Changement;
using store::Journal;
using store::Sorte;

// Read when a queued action runs, not when it is queued, so raising it also drops the actions
// already waiting in the journal. Atomic, so the read is sound whatever thread runs the action.
std::atomic<bool> actionsCoupees{false};

// Hands each disk action to the journal instead of doing it at once. The journal comes through an
// untyped pointer because this is a plain function; the caller of installer must pass a Journal
// and nothing else.
void recevoir(actionsdisque::Action&& action, void* journal) {
  static_cast<Journal*>(journal)->noterAction([a = std::move(action)] {
    if (!actionsCoupees.load()) a();
  });
}

// Mark, name, owner, flags and text of every node, children sorted by name.
std::string decrire(const CategorieComposite& n) {
  std::string texte = n.getType() + " " + n.getNom() + " [" + n.getNomProprietaire() + "] " +
                      store::texteDroits(n.getDroits());
  // An article ends the recursion. Anything else must be a Categorie: the reference cast below
  // throws std::bad_cast otherwise, rather than describe a node wrongly.
  if (const auto* a = dynamic_cast<const Article*>(&n)) return texte + " <" + a->cat() + ">\n";
  std::vector<std::string> enfants;
  for (const auto& e : dynamic_cast<const Categorie&>(n).getElements())
    enfants.push_back(decrire(*e));
  // Sorts the finished descriptions of the children, so two trees holding the same nodes give the
  // same string whatever order their categories keep them in.
  std::sort(enfants.begin(), enfants.end());
  texte += " {\n";
  for (const auto& e : enfants) texte += e;
  return texte + "}\n";
}

// Lists the nodes below c, each parent before its children, and leaves c itself out. The pointers
// are borrowed from the tree and die with a removal, so changer builds the list afresh at each
// call.
void noeuds(Categorie& c, std::vector<CategorieComposite*>& liste) {
  for (const auto& e : c.getElements()) {
    liste.push_back(e.get());
    if (e->estCategorie()) noeuds(dynamic_cast<Categorie&>(*e), liste);
  }
}

// The server's side: each change made in memory as the handlers make it, noted, then
// committed before the next.
class Serveur {
 public:
  Serveur(HierarchieUtilisateur& comptes, std::mt19937& alea)
      : comptes_(comptes), alea_(alea), journal_(std::make_unique<Journal>("wiki.db")) {
    doc_ = std::make_unique<HierarchieDoc>();
    doc_->lierDocProprios(&comptes_);
    // The replay comes before the receiver and the ban list's watcher are installed, so what it
    // does to the tree is not noted in the journal a second time through them.
    store::reprendre(journal_->lireReprise(), *doc_, comptes_);
    actionsdisque::installer(&recevoir, journal_.get());
    doc_->suivreBannis([this](const std::vector<std::string>& liste) {
      journal_->noter(store::ListeBannis{liste});
    });
  }
  // Runs before the members are destroyed, so no disk action can be handed to a journal that is
  // gone.
  ~Serveur() { actionsdisque::installer(nullptr, nullptr); }

  HierarchieDoc& doc() { return *doc_; }
  Journal& journal() { return *journal_; }

  // One random change (none when the one drawn does not apply).
  void changer() {
    std::vector<CategorieComposite*> tous;
    noeuds(*doc_->getCategorieRoot(), tous);
    // The root can receive children but is not in `tous`, so it is neither renamed nor removed,
    // and each node drawn from `tous` has a parent.
    std::vector<Categorie*> categories{doc_->getCategorieRoot()};
    std::vector<Article*> articles;
    for (auto* n : tous) {
      if (n->estCategorie()) {
        categories.push_back(dynamic_cast<Categorie*>(n));
      } else {
        articles.push_back(dynamic_cast<Article*>(n));
      }
    }
    static const char* kNoms[] = {"a", "b", "c", "d"};
    // Four names make collisions frequent, and also a removal followed by a new node at the same
    // path, which the replay must keep apart by order.
    const std::string nom = kNoms[alea_() % 4];
    Utilisateur* auteur = comptes_.estUtilisateur(alea_() % 2 ? "alice" : "bob");
    Changement c;
    c.auteur = auteur->getNom();
    // Nine equal draws: two for a denunciation, two for a creation, one for a text, one for
    // rights, two for a renaming; the default is reached by 6 alone, a removal.
    switch (alea_() % 9) {
      case 7:
      case 8: {  // a denunciation, or its judgement (the list's own record, no change's)
        if (articles.empty()) return;
        Article* a = articles[alea_() % articles.size()];
        // A false return is taken to mean that the article already waits, so drawing it a second
        // time withdraws it.
        if (!doc_->ajouterArticleEnAttenteBannis(a)) doc_->retirerArticleEnAttenteBannis(a);
        return;
      }
      case 0:
      case 1: {  // creation
        Categorie* parent = categories[alea_() % categories.size()];
        // Leaves before anything is changed or noted: two children of one name would make the
        // paths in the records ambiguous.
        if (parent->premierElement(nom)) return;
        c.chemin = parent->absoluteAdresse() + "/" + nom;
        std::shared_ptr<CategorieComposite> n;
        if (alea_() % 2) {
          c.sorte = Sorte::kCreationCategorie;
          c.categorie = true;
          n = doc_->ajouterCategorie(nom, parent, auteur);
        } else {
          c.sorte = Sorte::kCreationArticle;
          c.texte = "t" + std::to_string(alea_() % 1000);
          n = doc_->ajouterArticle(nom, parent, c.texte, auteur);
        }
        // Read from the new node, so the record carries the rights it really got and the replay
        // need not work them out again.
        c.droits = store::texteDroits(n->getDroits());
        break;
      }
      case 2: {  // text
        if (articles.empty()) return;
        Article* a = articles[alea_() % articles.size()];
        c.sorte = Sorte::kTexte;
        c.chemin = a->absoluteAdresse();
        c.texte = "e" + std::to_string(alea_() % 1000);
        a->setContenue(c.texte);
        break;
      }
      case 3: {  // rights
        CategorieComposite* n =
            tous.empty() ? doc_->getCategorieRoot() : tous[alea_() % tous.size()];
        struc_droits d;
        d.dlo = alea_() % 2 != 0;
        d.dso = alea_() % 2 != 0;
        n->setDroits(d);
        c.sorte = Sorte::kDroits;
        c.categorie = n->estCategorie();
        c.chemin = n->absoluteAdresse();
        c.droits = store::texteDroits(d);
        break;
      }
      case 4:
      case 5: {  // rename
        if (tous.empty()) return;
        CategorieComposite* n = tous[alea_() % tous.size()];
        // Also leaves when the node already bears the drawn name, since the search then finds the
        // node itself.
        if (n->getParent()->premierElement(nom)) return;
        c.sorte = Sorte::kRenommage;
        c.categorie = n->estCategorie();
        // Taken before the renaming, because the replay looks the node up under its old path: from
        // a to b, chemin ends in /a and nouveauNom is b.
        c.chemin = n->absoluteAdresse();
        c.nouveauNom = nom;
        doc_->renommerElement(n, nom);
        break;
      }
      default: {  // removal
        if (tous.empty()) return;
        CategorieComposite* n = tous[alea_() % tous.size()];
        c.sorte = Sorte::kSuppression;
        c.categorie = n->estCategorie();
        c.chemin = n->absoluteAdresse();
        // The path is copied and the denunciations under it are dropped while the node is still in
        // the tree; after removeElement, n may point to nothing.
        doc_->retirerEntreesBannis(c.chemin);
        n->getParent()->removeElement(n);
        break;
      }
    }
    journal_->noter(c);
  }

  // Commits everything noted so far, so two calls of changer before it end in one batch.
  void valider() { journal_->valider(journal_->dernierNote()); }

  // The administrator's save; `marquer` false: a kill after the files, before the mark.
  void enregistrer(bool marquer) {
    // Both guards last until the function returns, so the files and the mark are written under
    // them. Without the mark, the records stay, and the next start replays them over files that
    // already hold their effect.
    Journal::Sauvegarde sauvegarde(*journal_);
    const actionsdisque::Immediat immediat;
    doc_->enregistrerEnDur();
    doc_->enregistrerArticleEnAttenteBannis();
    // The mark comes after the files: a kill in between leaves records to replay, where the other
    // order could leave neither record nor file. The states passed along are those that no file
    // keeps.
    if (marquer) sauvegarde.marquer(store::etatsAGarder(comptes_));
  }

 private:
  HierarchieUtilisateur& comptes_;
  std::mt19937& alea_;
  std::unique_ptr<Journal> journal_;
  // Declared after the journal, hence destroyed before it: the watcher given to the document notes
  // into that journal.
  std::unique_ptr<HierarchieDoc> doc_;
};

// The accounts belong to the fixture and outlast each Serveur, so a restart in these tests
// rebuilds the tree but replays over accounts that are already filled.
class RepriseTest : public wikitest::RepertoireTest {
 protected:
  void SetUp() override {
    RepertoireTest::SetUp();
    // Written before the accounts are built. The name exclus matters: ListesDAttente notes it as a
    // group and expects the banned group back.
    ecrire("infos_serveur", "tous#admin#a9993e36##0\ntous\nexclus\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    comptes_ = std::make_unique<HierarchieUtilisateur>();
    comptes_->ajouterUtilisateur("alice", comptes_->getGroupeRoot(), "x", "", 0);
    comptes_->ajouterUtilisateur("bob", comptes_->getGroupeRoot(), "x", "", 0);
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    comptes_.reset();
    RepertoireTest::TearDown();
  }
  std::unique_ptr<HierarchieUtilisateur> comptes_;
};

TEST_F(RepriseTest, ToutChangementConfirmeRevientApresUnArretBrutal) {
  int partielles = 0, coupees = 0, sauvegardes = 0;
  for (unsigned graine = 1; graine <= 150; ++graine) {
    SCOPED_TRACE("graine " + std::to_string(graine));
    // Each seed starts from nothing. The -wal and -shm files must go with wiki.db, or SQLite could
    // meet a log left by the previous seed.
    wikitest::supprimerArborescence("root");
    ::unlink("textes_bannis");
    ::unlink("wiki.db");
    ::unlink("wiki.db-wal");
    ::unlink("wiki.db-shm");
    std::mt19937 alea(graine);
    std::string attendu;
    const int changements = 5 + static_cast<int>(alea() % 60);
    // How the run ends: 0 stops after the last commit, 1 after a save without its mark, 2 with the
    // last batch committed but its disk actions dropped.
    const unsigned fin = alea() % 3;
    {
      Serveur serveur(*comptes_, alea);
      for (int i = 0; i < changements; ++i) {
        // Sometimes two changes share a batch.
        serveur.changer();
        if (alea() % 4 == 0) serveur.changer();
        if (i == changements - 1 && fin == 2) {
          actionsCoupees = true;  // the kill falls between the commit and its actions
          ++coupees;
        }
        serveur.valider();
        // No marked save follows the last change: it would leave nothing to replay, and after a
        // cut it would write the very files whose actions were dropped.
        if (alea() % 12 == 0 && i < changements - 1) {
          serveur.enregistrer(true);
          ++sauvegardes;
        }
      }
      if (fin == 1) {
        serveur.enregistrer(false);
        ++partielles;
      }
      // Taken from memory once everything is committed; the closing brace then destroys the
      // server, which stands for the stop.
      attendu = decrire(*serveur.doc().getCategorieRoot());
    }
    // Lowered only after the server is destroyed, so actions still queued at that moment are
    // dropped too, and restored before the restarts, which need their disk actions.
    actionsCoupees = false;
    // Twice: a kill during or right after a replay changes nothing either.
    for (int redemarrage = 0; redemarrage < 2; ++redemarrage) {
      Serveur relu(*comptes_, alea);
      ASSERT_EQ(decrire(*relu.doc().getCategorieRoot()), attendu) << "redémarrage " << redemarrage;
    }
    {
      Serveur relu(*comptes_, alea);
      relu.enregistrer(true);
    }
    Serveur apresSauvegarde(*comptes_, alea);
    ASSERT_EQ(decrire(*apresSauvegarde.doc().getCategorieRoot()), attendu) << "après sauvegarde";
    EXPECT_TRUE(apresSauvegarde.journal().lireReprise().enregistrements.empty());
  }
  // Guards against a generator that stops reaching a case: 150 seeds over three endings give about
  // 50 of each, well above 20.
  EXPECT_GT(partielles, 20);
  EXPECT_GT(coupees, 20);
  EXPECT_GT(sauvegardes, 50);
}

// The waiting lists, which no file holds, come back from their records, and from the
// records a save writes after its mark.
TEST_F(RepriseTest, ListesDAttente) {
  Groupe* jardin = comptes_->ajouterGroupe("jardin", comptes_->getGroupeRoot(), nullptr);
  ASSERT_NE(jardin, nullptr);
  {
    Journal journal("wiki.db");
    // One object is reused for four records, so a field not set again keeps its value: the last
    // three are all about bob.
    store::ChangementCompte c;
    c.utilisateur = "alice";
    c.groupe = "jardin";
    journal.noter(c);
    c.utilisateur = "bob";
    c.groupe = "exclus";
    journal.noter(c);
    c.groupe = "";
    journal.noter(c);  // released
    c.groupe = "exclus";
    journal.noter(c);  // denounced again
    store::ChangementCompte connexion;
    connexion.sorte = store::SorteCompte::kConnexion;
    connexion.utilisateur = "alice";
    connexion.ip = "198.51.100.3";
    connexion.port = 4242;
    journal.noter(connexion);
    journal.valider(journal.dernierNote());
  }
  // The tree is thrown away at each call but the accounts are not, so a second call replays the
  // same records over their own result.
  auto relire = [&] {
    HierarchieDoc doc;
    Journal journal("wiki.db");
    store::reprendre(journal.lireReprise(), doc, *comptes_);
  };
  relire();
  Utilisateur* alice = comptes_->estUtilisateur("alice");
  Utilisateur* bob = comptes_->estUtilisateur("bob");
  EXPECT_EQ(alice->estEnAttentePourRejoindreGroupe(), jardin);
  EXPECT_EQ(bob->estEnAttentePourRejoindreGroupe(), comptes_->getGroupeBannis());
  EXPECT_EQ(comptes_->getGroupeBannis()->tousMesUtilisateursEnAttente().size(), 1u);
  EXPECT_EQ(alice->getIp(), "198.51.100.3");
  EXPECT_EQ(alice->getPort(), 4242);
  relire();  // again: nothing doubled
  EXPECT_EQ(jardin->tousMesUtilisateursEnAttente().size(), 1u);
  EXPECT_EQ(comptes_->getGroupeBannis()->tousMesUtilisateursEnAttente().size(), 1u);
  {
    Journal journal("wiki.db");
    {
      Journal::Sauvegarde sauvegarde(journal);
      sauvegarde.marquer(store::etatsAGarder(*comptes_));
    }
    // Five records were noted; after the mark two are left, one for each user still waiting. The
    // connection's record is not carried over.
    EXPECT_EQ(journal.lireReprise().enregistrements.size(), 2u);
  }
  // Undoes both sides of the wait, the group's list and the user's pointer, so that only the
  // records written after the mark can bring it back.
  jardin->retirerMembreEnAttente(alice);
  alice->mettreEnAttentePourRejoindreGroupe(nullptr);
  relire();
  EXPECT_EQ(alice->estEnAttentePourRejoindreGroupe(), jardin);
  EXPECT_EQ(jardin->tousMesUtilisateursEnAttente().size(), 1u);
}

}  // namespace

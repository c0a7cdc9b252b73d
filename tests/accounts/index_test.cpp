// The name indexes against the walks that define the look-ups, on random trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "tests/harness/repertoiretest.h"

namespace {

// The look-up as defined: the root group's recursive users, the administrator, the
// banned group's recursive users; the last match wins.
Utilisateur* parcoursDeReference(HierarchieUtilisateur& h, const std::string& nom,
                                 const std::string* motDePasse) {
  // The order of this list decides the result, as later candidates replace earlier ones. The
  // administrator, pushed after the root's walk, beats a namesake in the root group but loses to a
  // namesake who is a member of the banned group.
  std::vector<Utilisateur*> candidats = h.getGroupeRoot()->tousMesUtilisateursRecursif();
  candidats.push_back(h.getAdmin());
  for (Utilisateur* u : h.getGroupeBannis()->tousMesUtilisateursRecursif()) candidats.push_back(u);
  Utilisateur* dernier = nullptr;
  for (Utilisateur* u : candidats) {
    // A null password pointer means that any password matches. A given one filters before the last
    // match is chosen, so an earlier namesake can win by password.
    if (u->getNom() == nom && (motDePasse == nullptr || u->getMotDePasse() == *motDePasse)) {
      dernier = u;
    }
  }
  return dernier;
}

// Look-ups inside one group follow the opposite rule to the registry's: direct children only, and
// the first match wins.
Groupe* premierGroupe(const Groupe* g, const std::string& nom) {
  for (Groupe* s : g->tousMesGroupes()) {
    if (s->getNom() == nom) return s;
  }
  return nullptr;
}

Utilisateur* premierUtilisateur(const Groupe* g, const std::string& nom) {
  for (Utilisateur* u : g->tousMesUtilisateurs()) {
    if (u->getNom() == nom) return u;
  }
  return nullptr;
}

// Six names and three passwords are few enough for namesakes to be frequent. g1 and g2 are there
// so that users and groups often share a name, and admin so that users collide with the
// administrator.
class Index : public wikitest::RepertoireTest {
 protected:
  const std::vector<std::string> noms_ = {"admin", "ann", "bob", "g1", "g2", "zed"};
  const std::vector<std::string> motsDePasse_ = {"p1", "p2", "p3"};
};

TEST_F(Index, LookUpsEqualTheWalksOnRandomTrees) {
  ecrire("infos_serveur", "utilisateurs#admin#p1##0\nutilisateurs\nBannis\n");
  // Inconsistent files: the same user name on several lines.
  ecrire("groupes", "g1#utilisateurs#bob\ng2#utilisateurs#zed\n");
  // ann appears on three lines with three passwords, bob is both owner of g1 and on a root line,
  // and a plain user is called admin, so the walk starts with collisions.
  ecrire("utilisateurs",
         "g1#bob#p1##0\nutilisateurs#ann#p1##0\nBannis#ann#p2##0\ng1#ann#p3##0\n"
         "utilisateurs#bob#p2##0\nutilisateurs#admin#p2##0\ng2#zed#p1##0\n");
  // Each seed starts again from the same files and fixes the whole sequence of steps, so a failure
  // can be replayed from the seed and step it prints.
  for (unsigned graine = 1; graine <= 25; ++graine) {
    testing::internal::CaptureStdout();  // the reader's notes on the inconsistent files
    auto registre = std::make_unique<HierarchieUtilisateur>();
    testing::internal::GetCapturedStdout();
    HierarchieUtilisateur& h = *registre;
    std::mt19937 alea(graine);
    // Returns a reference to a random element and needs a non-empty vector. The two top groups and
    // the users read from the files guarantee that for every use here.
    auto choisir = [&alea](auto& v) -> auto& {
      return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(alea)];
    };
    // Every node ever made, the removed groups included.
    std::vector<Groupe*> groupes = {h.getGroupeRoot(), h.getGroupeBannis()};
    for (Groupe* g : h.getGroupeRoot()->tousMesGroupes()) groupes.push_back(g);
    // The recursive list includes owners, so bob, zed and the administrator can be drawn by the
    // steps below, not just plain members.
    std::vector<Utilisateur*> utilisateurs = h.getGroupeRoot()->tousMesUtilisateursRecursif();
    for (Utilisateur* u : h.getGroupeBannis()->tousMesUtilisateurs()) utilisateurs.push_back(u);

    for (int pas = 0; pas < 250; ++pas) {
      const int operation = std::uniform_int_distribution<int>(0, 9)(alea);
      Groupe* g = choisir(groupes);
      Utilisateur* u = choisir(utilisateurs);
      switch (operation) {
        case 0:
        case 1:
          utilisateurs.push_back(
              h.ajouterUtilisateur(choisir(noms_), g, choisir(motsDePasse_), "", 0));
          break;
        case 2:  // groups in groups too: the walk is defined for any depth
          // Every third step creates the group without owner; otherwise the drawn user becomes the
          // owner and leaves the list he was in.
          groupes.push_back(h.ajouterGroupe(choisir(noms_), g, pas % 3 == 0 ? nullptr : u));
          break;
        case 3:
          g->addElement(u);
          break;
        case 4:  // also leaves a removed user out of every list
          // After a setGroupe the pointer may name a group that doesn't list the user. The removal
          // then returns false and changes nothing.
          if (u->getGroupe() != nullptr) u->getGroupe()->removeElement(u);
          // A group taken out here stays in groupes, so later steps can still fill, rename or
          // reattach users through it while it is outside the tree.
          if (g->getParent() != nullptr && pas % 2 == 0) g->getParent()->removeElement(g);
          break;
        case 5:
          if (g != h.getGroupeRoot()) g->setProprietaire(pas % 4 == 0 ? nullptr : u);
          break;
        case 6:
          // The root and banned groups keep the names given by infos_serveur.
          if (g != h.getGroupeRoot() && g != h.getGroupeBannis()) g->setNom(choisir(noms_));
          break;
        case 7:
          u->setGroupe(g);  // no list change: a later move may leave it in two lists
          break;
        case 8:
          g->ajouterMembreEnAttente(u);
          break;
        case 9:
          if (!g->tousMesUtilisateursEnAttente().empty()) g->accepterUtilisateur(0);
          break;
      }
      for (const std::string& nom : noms_) {
        // All names and passwords are compared after each step, so the first difference points to
        // the step that caused it. The test stops there, since later steps would build on an index
        // already wrong.
        ASSERT_EQ(h.estUtilisateur(nom), parcoursDeReference(h, nom, nullptr))
            << "graine " << graine << ", pas " << pas << ", nom " << nom;
        for (const std::string& mdp : motsDePasse_) {
          ASSERT_EQ(h.estUtilisateur(nom, mdp), parcoursDeReference(h, nom, &mdp))
              << "graine " << graine << ", pas " << pas << ", nom " << nom << ", mdp " << mdp;
        }
        for (const Groupe* groupe : groupes) {
          ASSERT_EQ(groupe->appartientParNom(nom), premierGroupe(groupe, nom) != nullptr);
          ASSERT_EQ(groupe->sousGroupeParNom(nom), premierGroupe(groupe, nom));
          ASSERT_EQ(groupe->appartientUtilisateurParNom(nom), premierUtilisateur(groupe, nom));
        }
      }
    }
  }
}

// Keys stay distinct among the users alive even when names repeat.
TEST_F(Index, MessageKeysAreDistinctAndStable) {
  ecrire("infos_serveur", "utilisateurs#admin#p1##0\nutilisateurs\nBannis\n");
  std::vector<long> premiers;
  {
    // The inner scope destroys this registry before the second one is built; only the copied keys
    // survive it.
    HierarchieUtilisateur h;
    std::vector<long> cles = {h.getAdmin()->getCleMessage()};
    for (int i = 0; i < 50; ++i) {
      // Even indexes give admin and odd ones ann, so with the administrator himself there are 26
      // users of one name and 25 of the other.
      cles.push_back(
          h.ajouterUtilisateur(i % 2 ? "ann" : "admin", nullptr, "x", "", 0)->getCleMessage());
    }
    std::vector<long> tries = cles;
    std::sort(tries.begin(), tries.end());
    // Sorting puts equal keys side by side, so finding no equal neighbours proves all 51 distinct.
    EXPECT_EQ(std::adjacent_find(tries.begin(), tries.end()), tries.end());
    for (long cle : cles) EXPECT_GT(cle, 0);
    premiers = cles;
  }
  HierarchieUtilisateur encore;
  EXPECT_EQ(encore.getAdmin()->getCleMessage(), premiers[0]);
  // Keys must be the same after a restart when users are created in the same order. premiers[1]
  // belongs to the first user added after the administrator, who was also called admin.
  EXPECT_EQ(encore.ajouterUtilisateur("admin", nullptr, "x", "", 0)->getCleMessage(), premiers[1]);
}

}  // namespace

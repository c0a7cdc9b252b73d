/*
 * Builds small group trees in memory and checks how moves, ownership, removal and waiting lists
 * show up in member lists, look-ups and printed listings. Two links are followed throughout: the
 * ordered member list held by a group, and the group pointer held by a user. They usually change
 * together, but an owner points to its group without being in its list, and setGroupe changes the
 * pointer alone. The fixture keeps every node alive until the test ends, so a group can still be
 * inspected after it has left the tree. The last test needs no tree and uses users without a
 * group.
 */
#include "accounts/groupe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accounts/utilisateur.h"

namespace {

// Builds a small tree and owns its nodes, as the registry would.
class Arbre : public testing::Test {
 protected:
  // The constructor itself enters the node in its parent's list; the vector only keeps it alive.
  // The cast back from the stored base pointer is valid because the element was created as a
  // Groupe on the line before.
  Groupe* groupe(const std::string& nom, Groupe* parent, Utilisateur* proprio = nullptr) {
    noeuds_.push_back(std::make_unique<Groupe>(nom, parent, proprio));
    return static_cast<Groupe*>(noeuds_.back().get());
  }
  // A user starts disconnected, so the flag is set explicitly after construction. Password,
  // address and port are filler shared by all users here, since these tests compare nodes and
  // names.
  Utilisateur* utilisateur(const std::string& nom, Groupe* g, bool connecte = false) {
    noeuds_.push_back(std::make_unique<Utilisateur>(nom, g, "mdp", "192.0.2.1", 4000));
    auto* u = static_cast<Utilisateur*>(noeuds_.back().get());
    u->setConnecte(connecte);
    return u;
  }
  static std::vector<std::string> noms(const std::vector<Utilisateur*>& liste) {
    std::vector<std::string> resultat;
    for (const auto* u : liste) resultat.push_back(u->getNom());
    return resultat;
  }
  static std::vector<std::string> noms(const std::vector<Groupe*>& liste) {
    std::vector<std::string> resultat;
    for (const auto* g : liste) resultat.push_back(g->getNom());
    return resultat;
  }
  using Noms = std::vector<std::string>;

  std::vector<std::unique_ptr<GroupeComposite>> noeuds_;
  // Must stay declared after noeuds_: members are initialised in declaration order, and groupe()
  // already pushes into that vector.
  Groupe* racine_ = groupe("utilisateurs", nullptr);
};

TEST_F(Arbre, ANewNodeIsListedInItsParentAtOnce) {
  Groupe* g1 = groupe("g1", racine_);
  Utilisateur* alice = utilisateur("alice", g1);
  EXPECT_TRUE(racine_->appartient(g1));
  EXPECT_TRUE(g1->appartient(alice));
  EXPECT_EQ(alice->getGroupe(), g1);
  // The address joins the names from the root down with slashes; the root alone gives just its own
  // name.
  EXPECT_EQ(alice->absoluteAdresse(), "utilisateurs/g1/alice");
  EXPECT_EQ(racine_->absoluteAdresse(), "utilisateurs");
  // A new record: not connected, nothing pending, empty history.
  EXPECT_FALSE(alice->estConnecte());
  EXPECT_EQ(alice->estEnAttentePourRejoindreGroupe(), nullptr);
  EXPECT_TRUE(alice->getHistorique().empty());
}

TEST_F(Arbre, AddElementMovesAUserAndKeepsTheOrder) {
  Groupe* g1 = groupe("g1", racine_);
  Utilisateur* alice = utilisateur("alice", racine_);
  Utilisateur* bob = utilisateur("bob", racine_);
  Utilisateur* carl = utilisateur("carl", g1);

  // One call takes alice out of the root list, appends her after carl in g1 and updates her group
  // pointer. It returns the receiving group.
  EXPECT_EQ(g1->addElement(alice), g1);
  EXPECT_EQ(noms(racine_->tousMesUtilisateurs()), (Noms{"bob"}));
  EXPECT_EQ(noms(g1->tousMesUtilisateurs()), (Noms{"carl", "alice"}));
  EXPECT_EQ(alice->getGroupe(), g1);

  // Already a member: nothing changes, not even the order.
  g1->addElement(carl);
  EXPECT_EQ(noms(g1->tousMesUtilisateurs()), (Noms{"carl", "alice"}));
  EXPECT_EQ(g1->nbElement(), 2);

  // Back to the root group: appended at the end.
  racine_->addElement(alice);
  EXPECT_EQ(noms(racine_->tousMesUtilisateurs()), (Noms{"bob", "alice"}));
  EXPECT_EQ(racine_->appartientUtilisateurParNom("alice"), alice);
  EXPECT_EQ(g1->appartientUtilisateurParNom("alice"), nullptr);
  (void)bob;
}

TEST_F(Arbre, SetGroupeAloneLeavesTheUserInTheOldList) {
  Groupe* g1 = groupe("g1", racine_);
  Utilisateur* alice = utilisateur("alice", racine_);
  // Only the user's pointer changes here. Code that wants a real move has to go through
  // addElement, otherwise the old group still lists the user and the new one doesn't.
  alice->setGroupe(g1);
  EXPECT_TRUE(racine_->appartient(alice));
  EXPECT_FALSE(g1->appartient(alice));
  EXPECT_EQ(alice->getGroupe(), g1);
}

TEST_F(Arbre, RemovingAGroupHandsItsOwnerThenItsUsersToTheParent) {
  Utilisateur* zoe = utilisateur("zoe", racine_);
  Utilisateur* bob = utilisateur("bob", racine_);
  // Naming bob as owner takes him out of the root list, which becomes zoe, g1 and later dan.
  Groupe* g1 = groupe("g1", racine_, bob);
  Utilisateur* alice = utilisateur("alice", g1);
  Utilisateur* carl = utilisateur("carl", g1);
  Utilisateur* dan = utilisateur("dan", racine_);
  g1->ajouterMembreEnAttente(dan);
  dan->mettreEnAttentePourRejoindreGroupe(g1);

  EXPECT_FALSE(racine_->removeElement(alice));  // not a direct member
  ASSERT_TRUE(racine_->removeElement(g1));
  // The root's remaining users zoe and dan keep their places. What g1 held is then appended, its
  // owner bob first and its members alice and carl after him in their own order.
  EXPECT_EQ(noms(racine_->tousMesUtilisateurs()), (Noms{"zoe", "dan", "bob", "alice", "carl"}));
  EXPECT_FALSE(racine_->appartient(g1));
  EXPECT_FALSE(racine_->appartientParNom("g1"));
  // The removed group is emptied but not destroyed, because the fixture owns it.
  EXPECT_EQ(g1->nbElement(), 0);
  for (Utilisateur* u : {bob, alice, carl}) EXPECT_EQ(u->getGroupe(), racine_);
  // The waiting list goes with the group, untouched.
  EXPECT_EQ(g1->tousMesUtilisateursEnAttente(), (std::vector<Utilisateur*>{dan}));
  EXPECT_EQ(dan->estEnAttentePourRejoindreGroupe(), g1);
  // A second removal finds nothing to remove and reports it by returning false, without handing
  // the users over again.
  EXPECT_FALSE(racine_->removeElement(g1));
  (void)zoe;
}

TEST_F(Arbre, SetProprietaireTakesTheOwnerOutOfEveryMemberList) {
  Utilisateur* bob = utilisateur("bob", racine_);
  Groupe* g1 = groupe("g1", racine_);
  g1->setProprietaire(bob);
  EXPECT_FALSE(racine_->appartient(bob));
  EXPECT_FALSE(g1->appartient(bob));
  // The owner's pointer still leads to the group, so getGroupe answers for an owner although no
  // member list contains him.
  EXPECT_EQ(bob->getGroupe(), g1);
  EXPECT_EQ(g1->getProprietaire(), bob);
  // The owner is not a member: not found by the member look-ups, and removing it fails.
  EXPECT_EQ(g1->appartientUtilisateurParNom("bob"), nullptr);
  EXPECT_EQ(racine_->appartientUtilisateurParNomRecursif("bob"), nullptr);
  EXPECT_FALSE(g1->removeElement(bob));
  g1->setProprietaire(nullptr);
  EXPECT_EQ(g1->getProprietaire(), nullptr);
}

TEST_F(Arbre, RecursiveListsFollowTheirOrders) {
  Utilisateur* admin = utilisateur("admin", racine_);
  racine_->setProprietaire(admin);
  Utilisateur* a = utilisateur("a", racine_);
  Utilisateur* bob = utilisateur("bob", racine_);
  Groupe* g1 = groupe("g1", racine_, bob);
  utilisateur("b", g1);
  Groupe* g11 = groupe("g11", g1);  // any depth works
  utilisateur("c", g11);
  utilisateur("d", g1);
  Groupe* g2 = groupe("g2", racine_);
  utilisateur("e", racine_);
  (void)a;
  (void)g2;

  // The walk gives a group's owner first, then goes through its members in order and descends into
  // a subgroup where it stands. So admin and a come first, then g1 yields bob, b, the c of g11,
  // and d; g2 adds nobody and e closes the list. bob appears once, as owner, since owning g1 took
  // him out of the root list.
  EXPECT_EQ(noms(racine_->tousMesUtilisateursRecursif()),
            (Noms{"admin", "a", "bob", "b", "c", "d", "e"}));
  // The direct list leaves out the owner admin as well as everyone held by a subgroup.
  EXPECT_EQ(noms(racine_->tousMesUtilisateurs()), (Noms{"a", "e"}));
  EXPECT_EQ(noms(racine_->tousMesGroupes()), (Noms{"g1", "g2"}));
  // A group comes before its own subgroups, and those come before its next sibling.
  EXPECT_EQ(noms(racine_->tousMesGroupesRecursif()), (Noms{"g1", "g11", "g2"}));
  EXPECT_EQ(racine_->appartientUtilisateurParNomRecursif("c"), g11->tousMesUtilisateurs()[0]);
  // Unlike the recursive list, the recursive look-up skips owners.
  EXPECT_EQ(racine_->appartientUtilisateurParNomRecursif("admin"), nullptr);
  // A fresh copy: changing it changes nothing in the tree.
  auto copie = racine_->tousMesGroupes();
  copie.clear();
  EXPECT_EQ(racine_->tousMesGroupes().size(), 2u);
}

TEST_F(Arbre, NameLookUpsTellUsersFromGroupsAndFollowRenames) {
  Groupe* g1 = groupe("g1", racine_);
  Utilisateur* homonyme = utilisateur("g2", racine_);
  EXPECT_FALSE(racine_->appartientParNom("g2"));  // a user of that name is ignored
  EXPECT_EQ(racine_->appartientUtilisateurParNom("g1"), nullptr);
  EXPECT_EQ(racine_->appartientUtilisateurParNom("g2"), homonyme);

  // The parent has to answer by the current name at once, although g1 entered its list under the
  // old one.
  g1->setNom("club");
  EXPECT_FALSE(racine_->appartientParNom("g1"));
  EXPECT_TRUE(racine_->appartientParNom("club"));
  EXPECT_EQ(racine_->sousGroupeParNom("club"), g1);
  EXPECT_EQ(racine_->lsGroupe(), "Groupes : \n      [club]\n      ");
}

TEST_F(Arbre, DepthFirstSearchFindsTheFirstUserInMemberOrder) {
  Groupe* g1 = groupe("g1", racine_);
  Utilisateur* dansG1 = utilisateur("x", g1);
  Utilisateur* direct = utilisateur("x", racine_);
  Groupe* g2 = groupe("g2", racine_);
  utilisateur("x", g2);
  // Members are walked in order with descent, and g1 was added before the direct x, so the deeper
  // user wins. The non-recursive look-up sees only the direct one.
  EXPECT_EQ(racine_->appartientUtilisateurParNomRecursif("x"), dansG1);
  EXPECT_EQ(racine_->appartientUtilisateurParNom("x"), direct);
  racine_->removeElement(g1);  // its x is appended after the direct one
  // After the removal the root holds the direct x, then g2, then the x handed over by g1, so both
  // look-ups agree on the direct one.
  EXPECT_EQ(racine_->appartientUtilisateurParNomRecursif("x"), direct);
  EXPECT_EQ(racine_->appartientUtilisateurParNom("x"), direct);
}

TEST_F(Arbre, AcceptingAWaitingUserMovesItAndClearsItsPendingGroup) {
  Groupe* g1 = groupe("g1", racine_);
  Groupe* g2 = groupe("g2", racine_);
  Utilisateur* alice = utilisateur("alice", g2);
  Utilisateur* bob = utilisateur("bob", racine_);
  // Waiting is recorded on both sides by two separate calls: the group's list and the user's
  // pending group. Both are set here so that the acceptance has both to clear.
  for (Utilisateur* u : {bob, alice}) {
    g1->ajouterMembreEnAttente(u);
    u->mettreEnAttentePourRejoindreGroupe(g1);
  }
  // The argument is a position in the waiting list, counted from 0. With bob then alice waiting, 1
  // picks alice, who leaves g2 for g1, while bob keeps waiting.
  g1->accepterUtilisateur(1);
  EXPECT_EQ(g1->tousMesUtilisateursEnAttente(), (std::vector<Utilisateur*>{bob}));
  EXPECT_TRUE(g1->appartient(alice));
  EXPECT_FALSE(g2->appartient(alice));
  EXPECT_EQ(alice->estEnAttentePourRejoindreGroupe(), nullptr);
  g1->accepterUtilisateur(5);  // out of range: nothing
  EXPECT_EQ(g1->tousMesUtilisateursEnAttente().size(), 1u);
  EXPECT_TRUE(g1->retirerMembreEnAttente(bob));
  EXPECT_FALSE(g1->retirerMembreEnAttente(bob));
  EXPECT_TRUE(g1->tousMesUtilisateursEnAttente().empty());
}

TEST_F(Arbre, ShortListings) {
  // The text for no group ends without a line break, whereas a filled list ends with the
  // indentation prepared for a next entry.
  EXPECT_EQ(racine_->lsGroupe(), "Groupes : \n      Aucun groupe n'à encore été créé.");
  EXPECT_EQ(racine_->lsUtilisateur(), "utilisateurs : ");
  groupe("g1", racine_);
  utilisateur("alice", racine_);
  groupe("g2", racine_);
  utilisateur("bob", racine_);
  EXPECT_EQ(racine_->lsGroupe(), "Groupes : \n      [g1]\n      [g2]\n      ");
  EXPECT_EQ(racine_->lsUtilisateur(), "utilisateurs : [alice]    [bob]    ");
}

TEST_F(Arbre, GroupListingOfTheWorkedExample) {
  Utilisateur* bob = utilisateur("bob", racine_, true);
  Groupe* g1 = groupe("g1", racine_, bob);
  utilisateur("alice", g1, false);
  utilisateur("carl", g1, true);
  Utilisateur* dan = utilisateur("dan", racine_);
  g1->ajouterMembreEnAttente(dan);
  // Users are sorted by connected flag, with the owner tagged and placed ahead of the members of
  // his section. dan is shown as waiting from the group's list alone; his own pending pointer was
  // not set.
  EXPECT_EQ(g1->ls(),
            "----Groupe : g1----\n"
            " | ----Connecté----\n"
            " |   [Proprio|bob]    \n"
            " |     [carl]    \n"
            " | ----Non Connecté----\n"
            " |     [alice]    \n"
            " | ----En attente----\n"
            " |     [dan]    \n");
}

TEST_F(Arbre, GroupListingsWithTheOwnerAloneOrNoOwner) {
  Utilisateur* bob = utilisateur("bob", racine_, true);
  Groupe* g1 = groupe("g1", racine_, bob);
  // Being connected, the owner fills the first section and leaves the second with its fallback
  // sentence. The waiting section is left out altogether when nobody waits.
  EXPECT_EQ(g1->ls(),
            "----Groupe : g1----\n"
            " | ----Connecté----\n"
            " |   [Proprio|bob]    \n"
            " | ----Non Connecté----\n"
            " |     Tous les utilisateurs sont connectés.\n");
  bob->setConnecte(false);
  // Disconnecting the owner moves his tagged line to the other section, and the fallback sentence
  // now appears in the connected one.
  EXPECT_EQ(g1->ls(),
            "----Groupe : g1----\n"
            " | ----Connecté----\n"
            " |     Il n'y a pas d'utilisateur connecté.\n"
            " | ----Non Connecté----\n"
            " |   [Proprio|bob]    \n");
  // Without owner no member is left out, even one whose name is empty.
  Groupe* g2 = groupe("g2", racine_);
  utilisateur("", g2, false);
  EXPECT_EQ(g2->ls(),
            "----Groupe : g2----\n"
            " | ----Connecté----\n"
            " |     Il n'y a pas d'utilisateur connecté.\n"
            " | ----Non Connecté----\n"
            " |     []    \n");
  // A member bearing the owner's name is not listed twice.
  utilisateur("bob", g1, true);
  // Members are compared with the owner by name in the listing, so this second bob is left out.
  // The owner's own line reads [Proprio|bob] and doesn't match the searched text.
  EXPECT_EQ(g1->ls().find("[bob]"), std::string::npos);
}

TEST(Utilisateur, HistoryKeepsRequestsInOrderAndKeysDependOnTheNameOnly) {
  Utilisateur alice("alice", nullptr, "x", "", 0);
  for (const char* requete : {"04#root", "17", "22#bob#salut"}) alice.ajoutHistorique(requete);
  EXPECT_EQ(alice.getHistorique(), (std::vector<std::string>{"04#root", "17", "22#bob#salut"}));
  // Same name with another password: the key must come out equal, while bob, who shares alice's
  // password, gets a different one.
  Utilisateur encore("alice", nullptr, "y", "", 0);
  Utilisateur bob("bob", nullptr, "x", "", 0);
  EXPECT_GT(alice.getCleMessage(), 0);
  EXPECT_EQ(alice.getCleMessage(), encore.getCleMessage());
  EXPECT_NE(alice.getCleMessage(), bob.getCleMessage());
  // A second argument of 1 gives the same name another key, different from the one alice received.
  EXPECT_NE(Utilisateur::cleDepuisNom("alice", 1), alice.getCleMessage());
}

}  // namespace

// Listings, groups, membership and user moderation through the real binary, with the
// notices they send to other clients and what they write to disk.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/aidesprotocole.h"
#include "tests/harness/clienttest.h"
#include "tests/harness/motsdepasse.h"
#include "tests/harness/serveurprocessus.h"

namespace {

using namespace std::chrono_literals;
using wikitest::administrateur;
using wikitest::ClientTest;
using wikitest::digest;
using wikitest::inscrit;
using wikitest::ServeurProcessus;

// Expected for a name another group holds and for the two built-in names, utilisateurs and Bannis,
// both when creating and when renaming.
constexpr const char* kExiste = "Ce groupe existe déjà veuillez changer de nom.";
// Also the reply to a request to join utilisateurs or Bannis: those groups exist and have
// listings, but for rjGrp they count as unknown.
constexpr const char* kInexistant = "Ce groupe n'existe pas.";
constexpr const char* kNomInvisible =
    "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible.";
constexpr const char* kPasTonGroupe = "Aucun groupe sous votre responsabilité n'a été trouvé.";
// A user waits in one place at a time, and the banned group's waiting list counts. A denounced
// user therefore gets this same text, as does one who repeats a request for the group already
// asked for.
constexpr const char* kDejaEnAttente =
    "Vous êtes déjà en attente de validation pour entrer dans un autre groupe.";
// Shared by quitGrp and rjGrp: an owner can neither leave nor ask to join elsewhere. The
// administrator owns the root group and gets the same reply.
constexpr const char* kProprietaire =
    "Vous êtes le propriétaire du groupe. Veuillez entrer la commande rmGrp pour supprimer "
    "votre groupe.";
constexpr const char* kSupprime =
    "99#Votre groupe a été supprimé, vous êtes désormet dans le groupe utilisateurs.";

// The count is the length of the owner's waiting list once the request is handled, not the number
// of requests: a refused request still sends the notice, so attente(0) is a legitimate value.
std::string attente(int n) {
  return "99#" + std::to_string(n) +
         " utilisateur(s) souhaite(nt) entrer dans votre groupe, veuillez entrer la commande "
         "<accepter pseudo> pour voir le pseudo tapez <ls -mg>.";
}

std::string enAttente(const std::string& groupe) {
  return "Vous êtes en attente de validation pour entrer dans le groupe " + groupe + ".";
}

// The accepting owner's reply. The administrator confirming a ban gets the very same text, since a
// ban is an acceptance into the banned group.
std::string ajoute(const std::string& nom) {
  return "Le membre " + nom + " a bien été ajouté dans votre groupe.";
}

// Waits for the notices, in order; notices sent close together may share one read.
void attendreNotices(ClientTest& c, const std::vector<std::string>& attendues) {
  // Progress is measured in bytes of the joined text, not in notices, because one read may return
  // two of them. The boundaries between notices are therefore not checked, only their content and
  // order.
  std::string attendu;
  for (const auto& a : attendues) attendu += a;
  std::string recu;
  while (recu.size() < attendu.size()) {
    const std::string n = c.attendreNotice();
    // These two texts stand for a timeout and a closed connection. Stopping on them keeps the loop
    // from spinning, and the comparison below then fails showing what did arrive.
    if (n == "<délai>" || n == "<fermé>") break;
    recu += n;
  }
  EXPECT_EQ(recu, attendu);
}

// Each test gets its own server process, so accounts, groups and files start afresh and slot and
// creation orders are predictable. A failed start is fatal in SetUp, which keeps the test body
// from running against nothing.
class Personnes : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serveur_.demarrer()) << serveur_.sortie(); }

  // `proprietaire` creates `groupe` and accepts each member.
  static void groupeAvec(ClientTest& proprietaire, const std::string& groupe,
                         const std::vector<std::pair<std::string, ClientTest*>>& membres) {
    // Members join one at a time in the order given, which becomes their order in the listings.
    // Every notice this provokes is read here, so a later rienNArrive() or attendreNotice() in the
    // test sees only what the test itself caused. All the clients must be connected, and each must
    // be identified under the name paired with it.
    EXPECT_EQ(proprietaire.requete("15#mkGrp#" + groupe), "Groupe " + groupe + " bien créé.");
    for (const auto& [nom, membre] : membres) {
      EXPECT_EQ(membre->requete("19#rjGrp#" + groupe), enAttente(groupe));
      // Takes the waiting count sent to the owner off the connection; its text is checked in the
      // tests on joining.
      proprietaire.attendreNotice();
      // Members already in the group hear of the newcomer.
      EXPECT_EQ(proprietaire.requete("21#accepter#" + nom), ajoute(nom));
      EXPECT_EQ(membre->attendreNotice(),
                "99#Vous venez d'être accepter dans le groupe " + groupe + ".");
      // Walks the list from its start and stops at the newcomer, so it reads exactly the earlier
      // members. With {alice, carol}, accepting alice reads nothing here, and accepting carol
      // reads one notice from alice.
      for (const auto& [autre, client] : membres) {
        if (autre == nom) break;
        EXPECT_EQ(client->attendreNotice(),
                  "99#L'utilisateur " + nom + " vient d'entrer dans votre groupe.");
      }
    }
  }

  // The lines of the users file that name `nom`.
  std::vector<std::string> lignesDe(const std::string& nom) const {
    std::istringstream lignes(serveur_.lireFichier("utilisateurs"));
    std::vector<std::string> trouvees;
    for (std::string ligne; std::getline(lignes, ligne);) {
      // A line starts with group#name#, so the name begins right after the first '#'. Comparing
      // one character more than the name takes in its closing '#': for bob, "club#bob#" matches
      // and "club#bobby#" does not. A group that happens to be called bob does not match either.
      const auto debut = ligne.find('#');
      if (debut != std::string::npos && ligne.compare(debut + 1, nom.size() + 1, nom + "#") == 0) {
        trouvees.push_back(ligne);
      }
    }
    return trouvees;
  }

  // True when the users file holds exactly one line for `nom`, in group `groupe`.
  bool estDansLeFichier(const std::string& nom, const std::string& groupe) const {
    // Requiring a single line catches a move that would append a new line and leave the old one.
    // The expected hash relies on the convention that the account's password is "pw-" followed by
    // its name; what follows the address is not compared.
    const auto lignes = lignesDe(nom);
    const std::string mdp = digest("pw-" + nom);
    return lignes.size() == 1 &&
           wikitest::hachesLisibles(lignes[0], {mdp})
               .starts_with(groupe + "#" + nom + "#scrypt(" + mdp + ")#127.0.0.1#");
  }

  ServeurProcessus serveur_;
};

// --- Listings ----------------------------------------------------------------------

TEST_F(Personnes, WhoListsTheIdentifiedUserOfEachSlotInSlotOrder) {
  auto alice = inscrit("alice");
  // Takes a slot between alice and bob without identifying: who must skip it rather than print an
  // empty name.
  ClientTest anonyme;
  ASSERT_TRUE(anonyme.connecter());
  auto bob = inscrit("bob");
  ClientTest aliceEncore;
  ASSERT_TRUE(aliceEncore.connecter());
  ASSERT_TRUE(aliceEncore.identifier("alice", "pw-alice"));
  // The listing goes by connection, not by user, so alice appears twice, once for each slot she
  // holds.
  EXPECT_EQ(bob->requete("03#who"), "[ alice ]     [ bob ]     [ alice ]     ");
  bob->envoyer("86");
  ASSERT_TRUE(bob->attendreFermeture());
  // The number alone is enough; the command name after it is optional here, as it is for 17, 20
  // and 25 in other tests.
  EXPECT_EQ(alice->requete("03"), "[ alice ]     [ alice ]     ");
}

TEST_F(Personnes, LsGroupeListsTheGroupsOfTheRootGroup) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  EXPECT_EQ(alice->requete("17"), "Groupes : \n      Aucun groupe n'à encore été créé.");
  // bob creates first although alice registered first, so the listing below can only be following
  // the order of creation.
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  EXPECT_EQ(alice->requete("15#mkGrp#atelier"), "Groupe atelier bien créé.");
  EXPECT_EQ(alice->requete("17#lsGroupe"), "Groupes : \n      [club]\n      [atelier]\n      ");
}

TEST_F(Personnes, LsMonGroupeShowsTheRootGroupAndForTheAdministratorTheBannedGroup) {
  auto admin = administrateur();
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  {
    // carol registers and leaves within this block, so that the listings have somebody to show
    // under "Non Connecté".
    auto carol = inscrit("carol");
    carol->envoyer("86");
    ASSERT_TRUE(carol->attendreFermeture());
  }
  EXPECT_EQ(bob->requete("29#bannir#carol"), "Vous avez demandé à bannir carol des membres.");
  admin->attendreNotice();
  // Being denounced does not take carol out of the root group: she stays among its users until the
  // ban is accepted. An ordinary user sees nothing of the banned group's waiting list.
  EXPECT_EQ(alice->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [alice]    \n |     [bob]    \n | ----Non Connecté----\n |     [carol]    \n");
  admin->envoyer("86");
  ASSERT_TRUE(admin->attendreFermeture());
  // The owner's line follows his connection like any other: it moves to the absent part, where it
  // still comes before the members.
  EXPECT_EQ(alice->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |     [alice]    \n"
            " |     [bob]    \n | ----Non Connecté----\n |   [Proprio|admin]    \n"
            " |     [carol]    \n");
  admin = administrateur();
  // carol appears twice, as an absent user of the root group and as waiting in the banned one. The
  // sentence "Tous les utilisateurs sont connectés." stands for an empty absent part, even in a
  // group that has no members.
  EXPECT_EQ(admin->requete("20#lsMonGroupe"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [alice]    \n |     [bob]    \n | ----Non Connecté----\n |     [carol]    \n"
            "----Groupe : Bannis----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n"
            " | ----En attente----\n |     [carol]    \n");
}

// --- Group management --------------------------------------------------------------

TEST_F(Personnes, MkGrpCreatesOneGroupPerOwnerAndWritesBothFiles) {
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto admin = administrateur();
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  // One line for each created group: its name, the root group, its owner. The built-in groups are
  // not written, so a server with no created group has an empty file.
  EXPECT_EQ(serveur_.lireFichier("groupes"), "club#utilisateurs#bob\n");
  EXPECT_TRUE(estDansLeFichier("bob", "club"));
  EXPECT_TRUE(estDansLeFichier("alice", "utilisateurs"));
  // The administrator has no line in the users file, unlike registered accounts. Other tests rely
  // on this to show that he was not banned.
  EXPECT_TRUE(lignesDe("admin").empty());
  EXPECT_EQ(bob->requete("20"),
            "----Groupe : club----\n | ----Connecté----\n |   [Proprio|bob]    \n"
            " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n");
  EXPECT_EQ(alice->requete("20").find("[bob]"), std::string::npos);

  EXPECT_EQ(bob->requete("15#mkGrp#autre"), "Vous êtes déjà le propriétaire du groupe : club");
  // The administrator owns the root group from the start, so the limit of one group for each owner
  // means he can never create another.
  EXPECT_EQ(admin->requete("15#mkGrp#autre"),
            "Vous êtes déjà le propriétaire du groupe : utilisateurs");
  EXPECT_EQ(serveur_.lireFichier("groupes"), "club#utilisateurs#bob\n");
}

TEST_F(Personnes, MkGrpRefusesTakenReservedAndMultiLineNames) {
  auto bob = inscrit("bob");
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  // The two built-in names are absent from the groups file, so a check against that file alone
  // would let them through.
  for (const char* nom : {"club", "utilisateurs", "Bannis"}) {
    EXPECT_EQ(alice->requete(std::string("15#mkGrp#") + nom), kExiste) << nom;
  }
  // Names that break a line, or show as nothing, or as another.
  for (const char* nom : {"", "a\nb", "a\rb", "fin\n", "   ", "club ", " club", "cl\u200dub"}) {
    EXPECT_EQ(alice->requete(std::string("15#mkGrp#") + nom), kNomInvisible) << nom;
  }
  // After eleven refusals the file still holds only the first group: a refused name leaves no
  // partial or broken line behind.
  EXPECT_EQ(serveur_.lireFichier("groupes"), "club#utilisateurs#bob\n");
  EXPECT_EQ(carol->requete("17"), "Groupes : \n      [club]\n      ");
}

TEST_F(Personnes, MkGrpByAMemberMovesItOutAndByAWaitingUserIsRefused) {
  auto bob = inscrit("bob");
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");
  auto dave = inscrit("dave");
  // alice must be an accepted member first: the point is that creating a group takes her out of
  // club with no quitGrp before it.
  groupeAvec(*bob, "club", {{"alice", alice.get()}});
  EXPECT_EQ(alice->requete("15#mkGrp#atelier"), "Groupe atelier bien créé.");
  EXPECT_TRUE(bob->rienNArrive()) << "the former owner is not told";
  EXPECT_EQ(bob->requete("20").find("[alice]"), std::string::npos);
  EXPECT_TRUE(estDansLeFichier("alice", "atelier"));

  EXPECT_EQ(carol->requete("19#rjGrp#club"), enAttente("club"));
  bob->attendreNotice();
  EXPECT_EQ(carol->requete("15#mkGrp#cercle"), kDejaEnAttente);
  // No administrator is connected in this test, so the denunciation reaches only dave. It puts him
  // on the banned group's waiting list, which blocks creating a group just as carol's pending
  // request does.
  EXPECT_EQ(alice->requete("29#bannir#dave"), "Vous avez demandé à bannir dave des membres.");
  dave->attendreNotice();
  EXPECT_EQ(dave->requete("15#mkGrp#cercle"), kDejaEnAttente);
  EXPECT_EQ(serveur_.lireFichier("groupes"), "club#utilisateurs#bob\natelier#utilisateurs#alice\n");
}

TEST_F(Personnes, RmGrpTellsTheMembersMovesEveryoneToTheRootGroupAndRewritesTheFiles) {
  auto bob = inscrit("bob");
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");
  auto dave = inscrit("dave");
  groupeAvec(*bob, "club", {{"alice", alice.get()}, {"carol", carol.get()}});
  EXPECT_EQ(dave->requete("15#mkGrp#atelier"), "Groupe atelier bien créé.");

  // alice owns nothing, yet she is told that the group does not exist rather than that it is not
  // hers: an unknown name has its own reply whoever asks.
  EXPECT_EQ(alice->requete("16#rmGrp#nulle"), kInexistant);
  EXPECT_EQ(dave->requete("16#rmGrp#club"), kPasTonGroupe) << "also when he owns another";
  EXPECT_EQ(alice->requete("16#rmGrp#club"), kPasTonGroupe);
  EXPECT_EQ(bob->requete("16#rmGrp#club"), "club est bien supprimé.");
  EXPECT_EQ(alice->attendreNotice(), kSupprime);
  EXPECT_EQ(carol->attendreNotice(), kSupprime);
  // The owner learns of the deletion from the reply alone; the notice goes to the members only.
  EXPECT_TRUE(bob->rienNArrive());
  EXPECT_EQ(serveur_.lireFichier("groupes"), "atelier#utilisateurs#dave\n");
  for (const char* nom : {"bob", "alice", "carol"}) {
    // The group name is stored on each user's line, so deleting a group has to rewrite the line of
    // its owner and of every member, not just the groups file.
    EXPECT_TRUE(estDansLeFichier(nom, "utilisateurs")) << nom;
  }
  EXPECT_EQ(bob->requete("17"), "Groupes : \n      [atelier]\n      ");
  // Former owner and members stand directly in the root group, owner first.
  EXPECT_EQ(bob->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |     [bob]    \n"
            " |     [alice]    \n |     [carol]    \n | ----Non Connecté----\n"
            " |   [Proprio|admin]    \n");

  // A group with no member but its owner: there is nobody to tell, and removing the last group
  // leaves the file empty.
  EXPECT_EQ(dave->requete("16#rmGrp#atelier"), "atelier est bien supprimé.");
  EXPECT_TRUE(dave->rienNArrive());
  EXPECT_EQ(serveur_.lireFichier("groupes"), "");
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.") << "the name is free again";
}

TEST_F(Personnes, MdGrpRenamesTellsTheMembersAndRewritesTheFiles) {
  auto bob = inscrit("bob");
  auto alice = inscrit("alice");
  auto dave = inscrit("dave");
  auto erin = inscrit("erin");
  groupeAvec(*bob, "club", {{"alice", alice.get()}});
  EXPECT_EQ(dave->requete("15#mkGrp#atelier"), "Groupe atelier bien créé.");

  // Each refusal is provoked with the other conditions met: an unknown group with a valid new
  // name, then an existing group asked for by someone who does not own it, then the owner with
  // names that cannot be used.
  EXPECT_EQ(bob->requete("18#mdGrp#nulle#x"), kInexistant);
  EXPECT_EQ(dave->requete("18#mdGrp#club#x"), kPasTonGroupe);
  for (const char* nom : {"atelier", "utilisateurs", "Bannis"}) {
    // "atelier" belongs to dave, and the other two are built in. The group's own current name is
    // the one taken name that is accepted, as shown further down.
    EXPECT_EQ(bob->requete(std::string("18#mdGrp#club#") + nom), kExiste) << nom;
  }
  for (const char* nom : {"a\nb", "", "club\t", "\u00a0club"}) {
    EXPECT_EQ(bob->requete(std::string("18#mdGrp#club#") + nom), kNomInvisible) << nom;
  }
  // One check covers the nine refusals above: none of them may announce a change of name to the
  // members.
  EXPECT_TRUE(alice->rienNArrive());
  // Keeping its own name is allowed and still announced.
  EXPECT_EQ(bob->requete("18#mdGrp#club#club"), "club est bien modifié en club.");
  EXPECT_EQ(alice->attendreNotice(), "99#Votre groupe a changé de nom pour club.");

  EXPECT_EQ(bob->requete("18#mdGrp#club#cercle"), "club est bien modifié en cercle.");
  EXPECT_EQ(alice->attendreNotice(), "99#Votre groupe a changé de nom pour cercle.");
  // The renamed group keeps its place: cercle is still written and listed before atelier, where a
  // deletion followed by a creation would have put it last.
  EXPECT_EQ(serveur_.lireFichier("groupes"),
            "cercle#utilisateurs#bob\natelier#utilisateurs#dave\n");
  // A rename must reach the users file too, since every line there names the group. A line left
  // with the old name would point to a group that no longer exists, or to the one fred creates
  // under that name at the end.
  EXPECT_TRUE(estDansLeFichier("bob", "cercle"));
  EXPECT_TRUE(estDansLeFichier("alice", "cercle"));
  EXPECT_EQ(bob->requete("17"), "Groupes : \n      [cercle]\n      [atelier]\n      ");
  // Found by its new name only; the old one is free.
  EXPECT_EQ(erin->requete("19#rjGrp#club"), kInexistant);
  EXPECT_EQ(erin->requete("19#rjGrp#cercle"), enAttente("cercle"));
  EXPECT_EQ(bob->attendreNotice(), attente(1));
  auto fred = inscrit("fred");
  EXPECT_EQ(fred->requete("15#mkGrp#club"), "Groupe club bien créé.");
}

// --- Membership --------------------------------------------------------------------

TEST_F(Personnes, RjGrpPutsTheUserOnTheWaitingListAndTellsTheOwnerHowManyWait) {
  auto bob = inscrit("bob");
  auto dave = inscrit("dave");
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");
  auto admin = administrateur();
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  EXPECT_EQ(dave->requete("15#mkGrp#atelier"), "Groupe atelier bien créé.");

  for (const char* nom : {"nulle", "utilisateurs", "Bannis"}) {
    EXPECT_EQ(alice->requete(std::string("19#rjGrp#") + nom), kInexistant) << nom;
  }
  EXPECT_EQ(alice->requete("19#rjGrp#club"), enAttente("club"));
  EXPECT_EQ(bob->attendreNotice(), attente(1));
  EXPECT_EQ(carol->requete("19#rjGrp#club"), enAttente("club"));
  EXPECT_EQ(bob->attendreNotice(), attente(2));
  // Already waiting: not added, and the other group's owner still hears the count.
  EXPECT_EQ(alice->requete("19#rjGrp#atelier"), kDejaEnAttente);
  // alice waits at club and was not added here, so atelier's list is empty and its owner is told
  // of 0 users.
  EXPECT_EQ(dave->attendreNotice(), attente(0));
  EXPECT_EQ(alice->requete("19#rjGrp#club"), kDejaEnAttente);
  // Still 2, not 3: asking twice does not enter alice on the list a second time.
  EXPECT_EQ(bob->attendreNotice(), attente(2));
  // An owner never asks: nothing is recorded and nobody is told.
  EXPECT_EQ(dave->requete("19#rjGrp#club"), kProprietaire);
  EXPECT_EQ(admin->requete("19#rjGrp#club"), kProprietaire);
  EXPECT_TRUE(bob->rienNArrive());

  // Waiting users are listed in the order of their requests, in a part that is printed only when
  // somebody waits.
  EXPECT_EQ(bob->requete("20"),
            "----Groupe : club----\n | ----Connecté----\n |   [Proprio|bob]    \n"
            " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n"
            " | ----En attente----\n |     [alice]    \n |     [carol]    \n");
}

TEST_F(Personnes, AcceptingAMemberAnnouncesItMovesItAndRewritesTheUsersFile) {
  auto bob = inscrit("bob");
  auto erin = inscrit("erin");
  auto alice = inscrit("alice");
  auto dave = inscrit("dave");
  auto fred = inscrit("fred");
  groupeAvec(*bob, "club", {{"erin", erin.get()}});
  groupeAvec(*dave, "atelier", {{"fred", fred.get()}});

  // erin belongs to club but does not own it: membership gives no right to accept anyone.
  EXPECT_EQ(erin->requete("21#accepter#alice"), "Vous n'êtes propriétaire d'aucun groupe.");
  EXPECT_EQ(bob->requete("21#accepter#alice"),
            "Le membre alice n'a pas demandé à entrer dans votre groupe.");
  EXPECT_EQ(alice->requete("19#rjGrp#club"), enAttente("club"));
  EXPECT_EQ(bob->attendreNotice(), attente(1));
  // An owner can accept only from his own waiting list. alice is waiting at this moment, but at
  // club, so dave gets the same answer as if she had never asked.
  EXPECT_EQ(dave->requete("21#accepter#alice"),
            "Le membre alice n'a pas demandé à entrer dans votre groupe.");

  EXPECT_EQ(bob->requete("21#accepter#alice"), ajoute("alice"));
  EXPECT_EQ(erin->attendreNotice(), "99#L'utilisateur alice vient d'entrer dans votre groupe.");
  EXPECT_EQ(alice->attendreNotice(), "99#Vous venez d'être accepter dans le groupe club.");
  EXPECT_TRUE(estDansLeFichier("alice", "club"));
  // Accepting takes the user off the waiting list, so the same command repeated finds nobody.
  EXPECT_EQ(bob->requete("21#accepter#alice"),
            "Le membre alice n'a pas demandé à entrer dans votre groupe.");

  // A member of another group moves: it leaves that group's listing.
  EXPECT_EQ(fred->requete("19#rjGrp#club"), enAttente("club"));
  EXPECT_EQ(bob->attendreNotice(), attente(1));
  EXPECT_EQ(bob->requete("21#accepter#fred"), ajoute("fred"));
  EXPECT_EQ(erin->attendreNotice(), "99#L'utilisateur fred vient d'entrer dans votre groupe.");
  EXPECT_EQ(alice->attendreNotice(), "99#L'utilisateur fred vient d'entrer dans votre groupe.");
  EXPECT_EQ(fred->attendreNotice(), "99#Vous venez d'être accepter dans le groupe club.");
  EXPECT_TRUE(estDansLeFichier("fred", "club"));
  EXPECT_EQ(dave->requete("20"),
            "----Groupe : atelier----\n | ----Connecté----\n |   [Proprio|dave]    \n"
            " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n");
  EXPECT_EQ(bob->requete("20"),
            "----Groupe : club----\n | ----Connecté----\n |   [Proprio|bob]    \n"
            " |     [erin]    \n |     [alice]    \n |     [fred]    \n"
            " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n");

  // A member asking for its own group is accepted again: nothing moves, it waits no more.
  EXPECT_EQ(erin->requete("19#rjGrp#club"), enAttente("club"));
  EXPECT_EQ(bob->attendreNotice(), attente(1));
  EXPECT_EQ(bob->requete("21#accepter#erin"), ajoute("erin"));
  const std::string annonce = "99#L'utilisateur erin vient d'entrer dans votre groupe.";
  // erin is both an existing member and the one accepted, so she gets the announcement and then
  // the welcome. The two are sent back to back and may share a read, hence the comparison of the
  // joined text.
  attendreNotices(*erin, {annonce, "99#Vous venez d'être accepter dans le groupe club."});
  attendreNotices(*alice, {annonce});
  attendreNotices(*fred, {annonce});
  EXPECT_EQ(bob->requete("20").find("En attente"), std::string::npos);
  // That this request is taken shows that erin waits nowhere any more; otherwise she would be told
  // she is already waiting.
  EXPECT_EQ(erin->requete("19#rjGrp#atelier"), enAttente("atelier"));
}

TEST_F(Personnes, QuitGrpReturnsAMemberToTheRootGroupButNotAnOwner) {
  auto bob = inscrit("bob");
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");
  auto admin = administrateur();
  groupeAvec(*bob, "club", {{"alice", alice.get()}});
  // Taken once alice is recorded in club, so the comparison at the end covers both departures,
  // hers and carol's.
  const std::string avant = serveur_.lireFichier("utilisateurs");

  EXPECT_EQ(bob->requete("25#quitGrp"), kProprietaire);
  EXPECT_EQ(admin->requete("25"), kProprietaire);
  EXPECT_EQ(alice->requete("25"), "Vous êtes partis de votre groupe.");
  EXPECT_TRUE(bob->rienNArrive()) << "the owner is not told";
  EXPECT_EQ(bob->requete("20").find("[alice]"), std::string::npos);
  // A user of the root group leaves it to come back at its end.
  EXPECT_EQ(carol->requete("25"), "Vous êtes partis de votre groupe.");
  // Shows the order of arrival at work. With alice in club the root group held carol alone;
  // alice's return makes it carol, alice, and carol's own departure puts her back last: alice,
  // carol. bob is not shown because he stands in club.
  EXPECT_EQ(carol->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [alice]    \n |     [carol]    \n | ----Non Connecté----\n"
            " |     Tous les utilisateurs sont connectés.\n");
  EXPECT_EQ(serveur_.lireFichier("utilisateurs"), avant) << "nothing is written";
}

TEST_F(Personnes, UQuitGrpExpelsADirectMemberWithAnUnprefixedNotice) {
  auto bob = inscrit("bob");
  auto erin = inscrit("erin");
  auto carol = inscrit("carol");
  auto dave = inscrit("dave");
  auto fred = inscrit("fred");
  auto admin = administrateur();
  groupeAvec(*bob, "club", {{"erin", erin.get()}});
  groupeAvec(*dave, "atelier", {{"fred", fred.get()}});

  EXPECT_EQ(erin->requete("26#uQuitGrp#bob"), "Vous n'êtes pas le propriétaire de votre groupe.");
  // The owner is not one of his own members, so he cannot expel himself and leave the group
  // without an owner.
  EXPECT_EQ(bob->requete("26#uQuitGrp#bob"), "bob ne fait pas partis de vos membres.");
  EXPECT_EQ(bob->requete("26#uQuitGrp#fred"), "fred ne fait pas partis de vos membres.");
  EXPECT_EQ(bob->requete("26#uQuitGrp#erin"), "Vous avez bannis erin de votre groupe.");
  // This text comes without the 99# that marks the other notices, so it is read with suivant()
  // instead of attendreNotice(). It names the owner, not the group.
  EXPECT_EQ(erin->suivant(), "Le propriétaire du groupe bob vous a bannis de son groupe.");
  EXPECT_EQ(bob->requete("20").find("[erin]"), std::string::npos);
  // The administrator owns the root group: its users move to the end of it.
  EXPECT_EQ(admin->requete("26#uQuitGrp#carol"), "Vous avez bannis carol de votre groupe.");
  EXPECT_EQ(carol->suivant(), "Le propriétaire du groupe admin vous a bannis de son groupe.");
  // The expelled users go to the end of the root group: erin arrives after carol, then carol is
  // moved behind her, giving erin, carol.
  EXPECT_EQ(admin->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [erin]    \n |     [carol]    \n | ----Non Connecté----\n"
            " |     Tous les utilisateurs sont connectés.\n"
            "----Groupe : Bannis----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " | ----Non Connecté----\n |     Tous les utilisateurs sont connectés.\n");
}

// --- User moderation ---------------------------------------------------------------

TEST_F(Personnes, DenouncingPutsTheUserOnTheBannedWaitingListAndTellsItAndTheAdministrator) {
  auto admin = administrateur();
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto carol = inscrit("carol");
  auto dave = inscrit("dave");
  // An unknown name is refused before anything is sent, so the administrator hears nothing.
  EXPECT_EQ(alice->requete("29#bannir#zoe"), "zoe ne fait pas partis des membres.");
  EXPECT_TRUE(admin->rienNArrive());

  EXPECT_EQ(alice->requete("29#bannir#carol"), "Vous avez demandé à bannir carol des membres.");
  EXPECT_EQ(carol->attendreNotice(),
            "99#Vous avez été dénoncé par un utilisateur. L'admin admin va vérifier votre "
            "historique. Vous pouvez lui envoyer un message (mail s'il est hors-ligne) avec la "
            "commande <send admin votre message>.");
  EXPECT_EQ(admin->attendreNotice(),
            "99#Un membre a été dénoncé. Regardez dans le dossier \"Utilisateur\" et plus "
            "particulièrement le fichier \"carol\". Vous pourez retrouver son pseudo en tapant "
            "<ls -mg>.");
  EXPECT_EQ(bob->requete("29#bannir#carol"), "carol est déjà en demande d'être bannis.");
  // A user waiting to join a group cannot be denounced either.
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  EXPECT_EQ(dave->requete("19#rjGrp#club"), enAttente("club"));
  bob->attendreNotice();
  // There is one waiting state for both purposes: dave waits for club, not for a ban, yet the
  // reply speaks of a ban.
  EXPECT_EQ(alice->requete("29#bannir#dave"), "dave est déjà en demande d'être bannis.");
  EXPECT_TRUE(admin->rienNArrive());
  EXPECT_TRUE(carol->rienNArrive());
  EXPECT_TRUE(dave->rienNArrive());
  // A denounced user cannot ask to join a group.
  EXPECT_EQ(carol->requete("19#rjGrp#club"), kDejaEnAttente);
  // Although carol's request was refused, the owner is still sent his waiting count, as for any
  // refused request from a user who already waits.
  bob->attendreNotice();
}

TEST_F(Personnes, TheAdministratorCanBeDenouncedButNeverBanned) {
  auto admin = administrateur();
  auto alice = inscrit("alice");
  EXPECT_EQ(alice->requete("29#bannir#admin"), "Vous avez demandé à bannir admin des membres.");
  const std::string premiere =
      "99#Vous avez été dénoncé par un utilisateur. L'admin admin va vérifier votre historique. "
      "Vous pouvez lui envoyer un message (mail s'il est hors-ligne) avec la commande <send "
      "admin votre message>.";
  const std::string seconde =
      "99#Un membre a été dénoncé. Regardez dans le dossier \"Utilisateur\" et plus "
      "particulièrement le fichier \"admin\". Vous pourez retrouver son pseudo en tapant <ls "
      "-mg>.";
  // The administrator is here both the denounced user and the one who judges, so he receives both
  // notices, the denounced user's first.
  attendreNotices(*admin, {premiere, seconde});

  EXPECT_EQ(admin->requete("21#accepter#admin"), "L'administrateur ne peut pas être bannis.");
  // The refusal does not clear the denunciation: he stays on the waiting list until he releases
  // himself with debanUti below.
  EXPECT_NE(admin->requete("20").find(" | ----En attente----\n |     [admin]    \n"),
            std::string::npos);
  EXPECT_EQ(admin->requete("03"), "[ admin ]     [ alice ]     ") << "not banned";
  // A ban is written to the users file, where the administrator normally has no line, so finding
  // one here would mean that he had been recorded as banned.
  EXPECT_TRUE(lignesDe("admin").empty());
  EXPECT_EQ(admin->requete("34#debanUti#admin"), "Vous avez débanni admin.");
}

TEST_F(Personnes, ReleasingADenouncedUserLetsItBeDenouncedAndJoinAgain) {
  auto admin = administrateur();
  auto alice = inscrit("alice");
  auto bob = inscrit("bob");
  auto carol = inscrit("carol");
  EXPECT_EQ(bob->requete("34#debanUtiEnAttenteBannis#carol"),
            "Seul l'administrateur du serveur peut effectuer cette opération.");
  // Two different refusals: a name that no account has, then an account that exists but is not
  // waiting for a ban.
  EXPECT_EQ(admin->requete("34#debanUti#zoe"), "zoe n'existe pas.");
  EXPECT_EQ(admin->requete("34#debanUti#bob"), "bob n'est pas en attente d'être bannis.");
  EXPECT_EQ(alice->requete("29#bannir#carol"), "Vous avez demandé à bannir carol des membres.");
  carol->attendreNotice();
  admin->attendreNotice();
  EXPECT_EQ(admin->requete("34#debanUti#carol"), "Vous avez débanni carol.");
  EXPECT_TRUE(carol->rienNArrive()) << "the released user is not told";
  EXPECT_EQ(admin->requete("34#debanUti#carol"), "carol n'est pas en attente d'être bannis.");
  EXPECT_EQ(admin->requete("20").find("En attente"), std::string::npos);

  // A second full cycle shows that the release clears the waiting state. The first release is
  // followed by a new denunciation, the second by a request to join a group, since both are
  // refused to a user who still waits.
  EXPECT_EQ(alice->requete("29#bannir#carol"), "Vous avez demandé à bannir carol des membres.");
  carol->attendreNotice();
  admin->attendreNotice();
  EXPECT_EQ(admin->requete("34#debanUti#carol"), "Vous avez débanni carol.");
  EXPECT_EQ(bob->requete("15#mkGrp#club"), "Groupe club bien créé.");
  EXPECT_EQ(carol->requete("19#rjGrp#club"), enAttente("club"));
  EXPECT_EQ(bob->attendreNotice(), attente(1));
}

TEST_F(Personnes, AConfirmedBanRefusesEveryLaterRequestOfTheUser) {
  auto admin = administrateur();
  auto alice = inscrit("alice");
  auto carol = inscrit("carol");
  EXPECT_EQ(alice->requete("29#bannir#carol"), "Vous avez demandé à bannir carol des membres.");
  carol->attendreNotice();
  admin->attendreNotice();
  // The administrator owns the banned group, so confirming a ban is the ordinary accept command
  // applied to that group's waiting list. Unlike a normal acceptance, nothing is announced to the
  // user.
  EXPECT_EQ(admin->requete("21#accepter#carol"), ajoute("carol"));
  EXPECT_TRUE(carol->rienNArrive()) << "no notice for a ban";
  EXPECT_TRUE(estDansLeFichier("carol", "Bannis"));
  // Requests of different kinds, so that the refusal cannot depend on the command. Even 86 gets
  // the refusal as its reply, but the connection is still closed afterwards.
  for (const char* requete : {"04#ls#", "20", "22#send#alice#au secours", "86"}) {
    EXPECT_EQ(carol->requete(requete), "Vous êtes bannis !!") << requete;
  }
  EXPECT_TRUE(carol->attendreFermeture());
  // The refusal comes before the request has any effect: the message carol tried to send never
  // reached alice.
  EXPECT_TRUE(alice->rienNArrive());
  EXPECT_EQ(admin->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [alice]    \n | ----Non Connecté----\n"
            " |     Tous les utilisateurs sont connectés.\n"
            "----Groupe : Bannis----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " | ----Non Connecté----\n |     [carol]    \n");
}

TEST_F(Personnes, BanningAGroupOwnerRemovesItsGroupFirst) {
  auto admin = administrateur();
  auto bob = inscrit("bob");
  auto alice = inscrit("alice");
  auto dave = inscrit("dave");
  groupeAvec(*bob, "club", {{"alice", alice.get()}});
  EXPECT_EQ(dave->requete("15#mkGrp#atelier"), "Groupe atelier bien créé.");
  EXPECT_EQ(alice->requete("29#bannir#bob"), "Vous avez demandé à bannir bob des membres.");
  bob->attendreNotice();
  admin->attendreNotice();

  // bob owns a group at this moment. Accepting his ban does what rmGrp would do, with the same
  // notice to the members and the same return to the root group, before he is moved to the banned
  // one.
  EXPECT_EQ(admin->requete("21#accepter#bob"), ajoute("bob"));
  EXPECT_EQ(alice->attendreNotice(), kSupprime);
  EXPECT_EQ(serveur_.lireFichier("groupes"), "atelier#utilisateurs#dave\n");
  EXPECT_TRUE(estDansLeFichier("bob", "Bannis"));
  EXPECT_TRUE(estDansLeFichier("alice", "utilisateurs"));
  EXPECT_EQ(alice->requete("17"), "Groupes : \n      [atelier]\n      ");
  EXPECT_EQ(bob->requete("20"), "Vous êtes bannis !!");
  // bob stays connected after the ban, so he is listed under "Connecté" in the banned group. dave
  // is in neither listing because his own group is untouched.
  EXPECT_EQ(admin->requete("20"),
            "----Groupe : utilisateurs----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [alice]    \n | ----Non Connecté----\n"
            " |     Tous les utilisateurs sont connectés.\n"
            "----Groupe : Bannis----\n | ----Connecté----\n |   [Proprio|admin]    \n"
            " |     [bob]    \n | ----Non Connecté----\n"
            " |     Tous les utilisateurs sont connectés.\n");
}

}  // namespace

/*
 * Checks the registry of users and groups against the text files it reads and writes. Each test
 * starts a registry with demarrer(), some after laying down input files with ecrire, then compares
 * the tree, the files or the console output with exact expected text. decrire turns the whole tree
 * into one string, so a single comparison covers groups, owners, members and their fields.
 * hachesLisibles makes hashed password fields comparable by showing which of the given passwords
 * each one matches. Tests that need a restart destroy the first registry before starting the
 * second, so that what is compared comes from the files alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "tests/accounts/registre.h"
#include "tests/harness/motsdepasse.h"

namespace {

using wikitest::contient;
using wikitest::kInfos;
using wikitest::Registre;

// --- Server identity ------------------------------------------------------------------

TEST_F(Registre, IdentityLineFieldsAndThePlaceOfTheAdministrator) {
  // One first line of the identity file, then the fields the administrator must get from it.
  struct Cas {
    const char* ligne1;
    const char* nom;
    const char* motDePasse;
    const char* ip;
    int port;
  };
  // The fields are group, name, password, address and port, separated by "#". The port takes the
  // leading digits, so "12ab" gives 12 and an empty field gives 0; fields missing at the end read
  // as empty or 0.
  const Cas cas[] = {
      {"utilisateurs#admin#abc#192.0.2.2#4242", "admin", "abc", "192.0.2.2", 4242},
      {"utilisateurs#admin#abc#192.0.2.2#12ab", "admin", "abc", "192.0.2.2", 12},
      {"utilisateurs#admin#abc#192.0.2.2#", "admin", "abc", "192.0.2.2", 0},
      {"utilisateurs#admin#abc", "admin", "abc", "", 0},
      // Created in the banned group, the administrator still ends owning both groups
      // with the root group as its group.
      {"Bannis#chef#abc##0", "chef", "abc", "", 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.ligne1);
    // The two lines after the identity name the root group and the banned group.
    ecrire(kInfos, std::string(c.ligne1) + "\nutilisateurs\nBannis\n");
    auto h = demarrer();
    Utilisateur* admin = h->getAdmin();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->getNom(), c.nom);
    EXPECT_EQ(admin->getMotDePasse(), c.motDePasse);
    EXPECT_EQ(admin->getIp(), c.ip);
    EXPECT_EQ(admin->getPort(), c.port);
    EXPECT_EQ(admin->getGroupe(), h->getGroupeRoot());
    // The administrator owns both groups without being counted among their elements, hence 0 even
    // though his group is the root group.
    EXPECT_EQ(h->getGroupeRoot()->nbElement(), 0);
    EXPECT_EQ(h->getGroupeBannis()->nbElement(), 0);
    EXPECT_EQ(h->getGroupeBannis()->getProprietaire(), admin);
    EXPECT_EQ(h->getGroupeRoot()->getProprietaire(), admin);
    EXPECT_EQ(h->estUtilisateur(c.nom), admin);
  }
}

// --- Store ----------------------------------------------------------------------------

TEST_F(Registre, SavedUsersAndGroupsReadBackIntoTheSameTree) {
  auto h = demarrer();
  Groupe* racine = h->getGroupeRoot();
  Utilisateur* alice = h->ajouterUtilisateur("alice", racine, "pa", "192.0.2.5", 5001);
  Utilisateur* bob = h->ajouterUtilisateur("bob", racine, "pb", "192.0.2.6", 5002);
  // bob enters the root group first; owning club then takes him out of it, as the saved line
  // "club#bob" and the checks after the restart show.
  Groupe* club = h->ajouterGroupe("club", racine, bob);
  h->ajouterUtilisateur("carl", club, "pc", "192.0.2.7", 5003);
  Groupe* vide = h->ajouterGroupe("vide", nullptr, alice);
  h->ajouterUtilisateur("dan", racine, "pd", "", 0);
  h->ajouterUtilisateur("eve", h->getGroupeBannis(), "pe", "192.0.2.9", 5005);
  ASSERT_TRUE(h->enregistrerGroupesEnDur());
  ASSERT_TRUE(h->enregistrerUtilisateursEnDur());
  // A line holds the group, its parent and its owner. The root and banned groups get no line,
  // since the identity file names them.
  EXPECT_EQ(lire("groupes"), "club#utilisateurs#bob\nvide#utilisateurs#alice\n");
  // No line for the administrator; an owner's line names the group it owns.
  // Each password field is hashed as the file is written.
  EXPECT_EQ(wikitest::hachesLisibles(lire("utilisateurs"), {"pa", "pb", "pc", "pd", "pe"}),
            "club#bob#scrypt(pb)#192.0.2.6#5002\n"
            "club#carl#scrypt(pc)#192.0.2.7#5003\n"
            "vide#alice#scrypt(pa)#192.0.2.5#5001\n"
            "utilisateurs#dan#scrypt(pd)##0\n"
            "Bannis#eve#scrypt(pe)#192.0.2.9#5005\n");
  // Taken before the registry is destroyed, to be compared with the one rebuilt from the files.
  const std::string avant = decrire(*h);
  (void)vide;

  h.reset();
  h = demarrer();
  EXPECT_EQ(decrire(*h), avant);
  Groupe* relu = h->getGroupeRoot()->sousGroupeParNom("club");
  ASSERT_NE(relu, nullptr);
  Utilisateur* bobRelu = h->estUtilisateur("bob");
  EXPECT_EQ(relu->getProprietaire(), bobRelu);
  EXPECT_EQ(bobRelu->getGroupe(), relu);
  // An owner is held apart from the members: bob's group is club, yet appartient is false for club
  // as well as for the root group.
  EXPECT_FALSE(h->getGroupeRoot()->appartient(bobRelu));
  EXPECT_FALSE(relu->appartient(bobRelu));
  EXPECT_EQ(h->getProprioS().size(), 2u);
  // Only dan is listed: alice and bob own groups, carl is in club and eve in the banned group.
  EXPECT_EQ(h->getUtilisateurs(), "[ dan ] ");
}

TEST_F(Registre, ReadingTolerantLinesKeepsEveryAccount) {
  ecrire("groupes",
         "club#utilisateurs#bob\n"
         "\n"
         "perdu#nulle-part#zed\n"    // unknown parent: no group, its link never matches
         "club#utilisateurs#carl\n"  // the name was read already: ignored
         "sous#club#dan\n"           // a group named as parent: created in the root group
         "sansproprio\n");           // parent field missing: no group
  // A line holds group, name, password, address and port. "80x" must read as 80, and the last
  // line, cut after the name and without a newline, must still give an account with empty fields
  // and port 0.
  ecrire("utilisateurs",
         "club#bob#pb#1.2.3.4#80x\n"
         "club#carl#pc#1.2.3.5#\n"
         "perdu#zed#pz#1.2.3.6#7\n"
         "Bannis#eve#pe\n"
         "utilisateurs#dan#pd#1.2.3.7#9\n"
         "utilisateurs#fred");
  std::string console;
  auto h = demarrer(console);
  // bob and dan appear as owners, not members, although dan's own line names the root group. zed
  // falls back to the root group with his fields intact, and sous stands beside club rather than
  // under it.
  EXPECT_EQ(decrire(*h),
            "[utilisateurs proprio=admin: zed(pz,1.2.3.6,7) fred(,,0)"
            " [club proprio=bob: carl(pc,1.2.3.5,0)] [sous proprio=dan:]]"
            "[Bannis proprio=admin: eve(pe,,0)]");
  EXPECT_EQ(h->estUtilisateur("bob")->getPort(), 80);
  EXPECT_TRUE(contient(console,
                       "La ligne du groupe club est ignorée : un groupe de ce nom "
                       "existe déjà.\n"));
  EXPECT_TRUE(contient(console,
                       "L'utilisateur zed est placé dans le groupe utilisateurs : "
                       "son groupe perdu est introuvable.\n"));
  ASSERT_EQ(h->getProprioS().size(), 4u);
  // The link read from the line of perdu stays in the list with a null group, so zed exists as an
  // account but owns nothing.
  EXPECT_EQ(h->getProprioS()[1].nom, "zed");
  EXPECT_EQ(h->getProprioS()[1].groupe, nullptr);
}

// The administrator owns the banned group, so a rewrite meets him twice (in the root
// group, as the banned group's owner): his field of the old form is hashed once, from
// the digest, never a hash of its hash.
TEST_F(Registre, AnOldAdministratorFieldIsHashedOnceFromItsDigest) {
  for (int essai = 0; essai < 4; ++essai) {
    // Written again on each pass, because the previous one left the hashed form in this file.
    ecrire(kInfos, "utilisateurs#admin#d1g3st##0\nutilisateurs\nBannis\n");
    auto h = demarrer();
    h->ajouterUtilisateur("eve", h->getGroupeBannis(), "pe", "", 0);
    // Saving the users also rewrites the identity file when the administrator's field has the old
    // form, which the comparison below relies on.
    ASSERT_TRUE(h->enregistrerUtilisateursEnDur());
    EXPECT_EQ(h->estUtilisateur("admin", "d1g3st"), h->getAdmin()) << essai;
    // A second hashing would store the hash of a hash, which "d1g3st" no longer matches, and the
    // field would not come out as scrypt(d1g3st).
    EXPECT_EQ(wikitest::hachesLisibles(lire(kInfos), {"d1g3st"}),
              "utilisateurs#admin#scrypt(d1g3st)##0\nutilisateurs\nBannis\n");
    h.reset();
    h = demarrer();
    // Here the field was read already hashed; the same digest must still open the account.
    EXPECT_EQ(h->estUtilisateur("admin", "d1g3st"), h->getAdmin()) << essai;
    EXPECT_EQ(h->estUtilisateur("eve", "pe")->getNom(), "eve");
  }
}

TEST_F(Registre, MissingFilesGiveAnEmptyTreeAfterTheirMessages) {
  std::string console;
  auto h = demarrer(console);
  // The order of the messages is part of the check: the groups are read before the users, whose
  // lines name a group.
  EXPECT_EQ(console,
            "Impossible d'ouvrir le fichier des groupes en lecture !\n"
            "Impossible d'ouvrir le fichier des utilisateurs en lecture !\n");
  EXPECT_EQ(decrire(*h), "[utilisateurs proprio=admin:][Bannis proprio=admin:]");
}

TEST_F(Registre, AppendsAndFailedRewrites) {
  auto h = demarrer();
  Utilisateur* alice = h->ajouterUtilisateur("alice", nullptr, "pa", "192.0.2.5", 5001);
  // The null group given above means the root group, as the appended line shows.
  ASSERT_TRUE(h->enregistrerUtilisateurEnDur(alice));
  ASSERT_TRUE(h->enregistrerGroupeEnDur(h->ajouterGroupe("club", nullptr, nullptr)));
  EXPECT_EQ(wikitest::hachesLisibles(lire("utilisateurs"), {"pa"}),
            "utilisateurs#alice#scrypt(pa)#192.0.2.5#5001\n");
  EXPECT_EQ(lire("groupes"), "club#utilisateurs#\n");  // no owner: empty field

  // Rewrites and appends that cannot happen (a directory stands where the file goes)
  // report it and return false.
  for (const char* fichier : {"utilisateurs", "groupes"}) {
    ::unlink(fichier);
    ::mkdir(fichier, 0755);
    ::mkdir((std::string(fichier) + "/x").c_str(), 0755);
  }
  // Each directory holds an entry, so it can neither be opened as a file nor be removed to make
  // room. The results are kept in variables and checked once the capture is over, so that a failed
  // expectation does not print into the captured text.
  testing::internal::CaptureStdout();
  const bool utilisateursEcrits = h->enregistrerUtilisateursEnDur();
  const bool groupesEcrits = h->enregistrerGroupesEnDur();
  const bool ajoutEcrit = h->enregistrerUtilisateurEnDur(alice);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(utilisateursEcrits);
  EXPECT_FALSE(groupesEcrits);
  EXPECT_FALSE(ajoutEcrit);
  // One message for each call, in the order of the calls: the append reports the same text as the
  // rewrite of the users.
  EXPECT_EQ(console,
            "Impossible d'ouvrir le fichier des utilisateurs en écriture !\n"
            "Impossible d'ouvrir le fichier des groupes en écriture !\n"
            "Impossible d'ouvrir le fichier des utilisateurs en écriture !\n");
}

// --- Look-ups and keys ----------------------------------------------------------------

TEST_F(Registre, LookUpsByNameAndPassword) {
  auto h = demarrer();
  // The account holds the digest, and the look-up takes a digest too: it does not hash what it is
  // given, so the clear "pa" finds nobody.
  Utilisateur* alice = h->ajouterUtilisateur("alice", nullptr, h->cryptageSha1("pa"), "", 0);
  EXPECT_EQ(h->estUtilisateur("alice", h->cryptageSha1("pa")), alice);
  EXPECT_EQ(h->estUtilisateur("alice", "pa"), nullptr);  // typed in clear
  EXPECT_EQ(h->estUtilisateur("alicE"), nullptr);
  EXPECT_EQ(h->estUtilisateur(""), nullptr);
  // Two users of one name, in the root group and in the banned group: the banned one,
  // last in the walk, is found; by password each is found.
  Utilisateur* banni = h->ajouterUtilisateur("alice", h->getGroupeBannis(), "autre", "", 0);
  EXPECT_EQ(h->estUtilisateur("alice"), banni);
  EXPECT_EQ(h->estUtilisateur("alice", h->cryptageSha1("pa")), alice);
  EXPECT_EQ(h->estUtilisateur("alice", "autre"), banni);
  // The two accounts share a name, so only the message key tells them apart.
  EXPECT_NE(alice->getCleMessage(), banni->getCleMessage());
  EXPECT_GT(banni->getCleMessage(), 0);
  EXPECT_EQ(h->estUtilisateur("admin"), h->getAdmin());
}

// --- Histories ------------------------------------------------------------------------

TEST_F(Registre, EachHistoryEntryIsWrittenOnce) {
  auto h = demarrer();
  Utilisateur* bob = h->ajouterUtilisateur("bob", nullptr, "x", "", 0);
  // With no entry waiting, the call still succeeds and leaves an empty file, without a separator.
  ASSERT_TRUE(h->enregistrerHistoriqueUtilisateur(bob));
  EXPECT_EQ(lire("Utilisateur/bob"), "");  // created, nothing written
  bob->ajoutHistorique("a");
  bob->ajoutHistorique("b");
  ASSERT_TRUE(h->enregistrerHistoriqueUtilisateur(bob));
  bob->ajoutHistorique("c");
  ASSERT_TRUE(h->enregistrerHistoriqueUtilisateur(bob));
  // Nothing is waiting any more, so this call must add neither an entry nor a separator.
  ASSERT_TRUE(h->enregistrerHistoriqueUtilisateur(bob));
  const std::string sep = "----------------------JOUR.MOIS.ANNEE---------------------\n";
  // Four calls leave two blocks: "a" and "b" share one separator because they were waiting
  // together, and "c" gets its own.
  EXPECT_EQ(lire("Utilisateur/bob"), sep + "a\nb\n" + sep + "c\n");
  // Written entries leave the memory; the next ones wait for the next write.
  EXPECT_TRUE(bob->getHistorique().empty());
  bob->ajoutHistorique("d");
  EXPECT_EQ(bob->getHistorique(), (std::vector<std::string>{"d"}));
}

TEST_F(Registre, SavingAllHistoriesCoversTheRootGroupsTree) {
  auto h = demarrer();
  Utilisateur* bob = h->ajouterUtilisateur("bob", nullptr, "x", "", 0);
  // Makes bob an owner, so that the save must reach the owners of subgroups and not just the
  // members of the root group.
  h->ajouterGroupe("club", nullptr, bob);
  Utilisateur* eve = h->ajouterUtilisateur("eve", h->getGroupeBannis(), "x", "", 0);
  for (Utilisateur* u : {h->getAdmin(), bob, eve}) u->ajoutHistorique("17");
  EXPECT_TRUE(h->enregistrerHistoriqueUtilisateurs());
  EXPECT_TRUE(contient(lire("Utilisateur/admin"), "17\n"));
  EXPECT_TRUE(contient(lire("Utilisateur/bob"), "17\n"));
  // eve is in the banned group, outside the tree that is walked: her entry is not written and lire
  // reports the file as absent.
  EXPECT_EQ(lire("Utilisateur/eve"), "<absent>");
}

TEST_F(Registre, AHistoryIsNeverWrittenUnderANameThatIsNotOneFileName) {
  auto h = demarrer();
  // The name becomes the last part of a path under Utilisateur/. An empty name, "." and ".."
  // designate directories, a "/" leads elsewhere, and 256 bytes exceed the usual limit of 255 for
  // one file name.
  const std::vector<std::string> nomsRefuses = {
      "", ".", "..", "../utilisateurs", "a/b", std::string(256, 'n')};
  for (const std::string& nom : nomsRefuses) {
    SCOPED_TRACE("nom : " + nom.substr(0, 20));
    Utilisateur* u = h->ajouterUtilisateur(nom, nullptr, "x", "", 0);
    u->ajoutHistorique("04#root");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h->enregistrerHistoriqueUtilisateur(u));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "L'historique de l'utilisateur " + nom +
                  " n'est pas enregistré : son nom ne peut pas servir de nom de fichier.\n");
  }
  // "../utilisateurs" would have led from Utilisateur/ to the accounts file, so its absence shows
  // that the refusal came before any opening.
  EXPECT_EQ(lire("utilisateurs"), "<absent>");
  // The boundary itself: 255 bytes are still accepted.
  Utilisateur* limite = h->ajouterUtilisateur(std::string(255, 'n'), nullptr, "x", "", 0);
  EXPECT_TRUE(h->enregistrerHistoriqueUtilisateur(limite));
}

TEST_F(Registre, AHistoryThatCannotBeOpenedIsReportedAndWrittenLater) {
  auto h = demarrer();
  Utilisateur* bob = h->ajouterUtilisateur("bob", nullptr, "x", "", 0);
  bob->ajoutHistorique("a");
  ::mkdir("Utilisateur/bob", 0755);
  testing::internal::CaptureStdout();
  // A directory stands where the history file goes, so the opening fails even though the name is
  // valid.
  EXPECT_FALSE(h->enregistrerHistoriqueUtilisateur(bob));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Impossible d'ouvrir le fichier Utilisateur/bob en écriture !\n");
  ::rmdir("Utilisateur/bob");
  // The failed call kept "a" in memory. With the directory gone, the same entry is written once,
  // under a single separator.
  ASSERT_TRUE(h->enregistrerHistoriqueUtilisateur(bob));
  EXPECT_EQ(lire("Utilisateur/bob"),
            "----------------------JOUR.MOIS.ANNEE---------------------\na\n");
}

}  // namespace

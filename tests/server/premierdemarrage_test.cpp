// The first start's dialogue, which the program runs for the user registry: its
// questions, its answers and the end of its input.
#include "server/premierdemarrage.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "tests/accounts/registre.h"
#include "tests/harness/motsdepasse.h"

namespace {

using wikitest::contient;
using wikitest::kInfos;

// The registry's fixture, for the registry that the dialogue configures.
class PremierDemarrage : public wikitest::Registre {};

// Feeds std::cin from a text for its scope.
class EntreeConsole {
 public:
  explicit EntreeConsole(const std::string& texte) : flux_(texte) {
    ancien_ = std::cin.rdbuf(flux_.rdbuf());
    std::cin.clear();
  }
  ~EntreeConsole() {
    std::cin.rdbuf(ancien_);
    std::cin.clear();
  }

 private:
  std::istringstream flux_;
  std::streambuf* ancien_;
};

// The program's dialogue on std::cin, as main runs it (no terminal here).
std::optional<ReponsesConfiguration> demandeConsole() {
  return premierdemarrage::demander(std::cin, -1);
}

TEST_F(PremierDemarrage, FirstStartAsksTheFourAnswersAndWritesTheIdentity) {
  testing::internal::CaptureStdout();
  std::unique_ptr<HierarchieUtilisateur> h;
  {
    EntreeConsole entree("  admin\nsecret\n tous exclus\n");
    h = std::make_unique<HierarchieUtilisateur>(demandeConsole);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contient(console,
                       "Impossible d'ouvrir le fichier des utilisateurs en lecture !\n"
                       "Veuillez configurer la partie utilisateur du serveur...\n"
                       "Veuillez entrer le pseudo de l'admin : "
                       "Veuillez entrer le mot de passe de l'admin : "
                       "Entrez le nom du groupe qui contiendra tous les utilisateurs et tous "
                       "les sous-groupes d'utilisateurs : "
                       "Entrez le nom du groupe qui contiendra les utilisateurs bannis : "));
  const std::string digest = h->cryptageSha1("secret");
  EXPECT_EQ(wikitest::hachesLisibles(lire(kInfos), {digest}),
            "tous#admin#scrypt(" + digest + ")##0\ntous\nexclus\n");
  Utilisateur* admin = h->getAdmin();
  ASSERT_NE(admin, nullptr);
  EXPECT_EQ(admin->getNom(), "admin");
  EXPECT_EQ(h->estUtilisateur("admin", digest), admin);
  EXPECT_EQ(admin->getGroupe(), h->getGroupeRoot());
  EXPECT_EQ(h->getGroupeRoot()->getProprietaire(), admin);
  EXPECT_EQ(h->getGroupeBannis()->getProprietaire(), admin);
  EXPECT_EQ(decrire(*h), "[tous proprio=admin:][exclus proprio=admin:]");
  EXPECT_TRUE(existe("Utilisateur"));
  // The administrator identifies with the digest text, never with the clear password.
  EXPECT_EQ(h->estUtilisateur("admin", digest), admin);
  EXPECT_EQ(h->estUtilisateur("admin", "secret"), nullptr);

  // Second start: no dialogue, the same identity.
  h.reset();
  std::string suite;
  h = demarrer(suite);
  EXPECT_FALSE(contient(suite, ("Veuillez")));
  EXPECT_EQ(h->getAdmin()->getNom(), "admin");
  EXPECT_EQ(h->getAdmin()->getGroupe(), h->getGroupeRoot());
  EXPECT_EQ(h->getGroupeRoot()->getNom(), "tous");
  EXPECT_EQ(h->getGroupeBannis()->getNom(), "exclus");
}

TEST_F(PremierDemarrage, AnIdentityNamingNoKnownGroupRunsTheDialogueAgain) {
  ecrire(kInfos, "ailleurs#vieux#x##0\ntous\nexclus\n");
  testing::internal::CaptureStdout();
  std::unique_ptr<HierarchieUtilisateur> h;
  {
    EntreeConsole entree("chef mdp racine bannis");
    h = std::make_unique<HierarchieUtilisateur>(demandeConsole);
  }
  EXPECT_TRUE(contient(testing::internal::GetCapturedStdout(), "Veuillez entrer le pseudo"));
  const std::string mdp = h->cryptageSha1("mdp");
  EXPECT_EQ(wikitest::hachesLisibles(lire(kInfos), {mdp}),
            "racine#chef#scrypt(" + mdp + ")##0\nracine\nbannis\n");
  EXPECT_EQ(h->estUtilisateur("vieux"), nullptr);
  EXPECT_EQ(h->getGroupeRoot()->tousMesUtilisateursRecursif().size(), 1u);
}

TEST_F(PremierDemarrage, ANameWithTheFieldSeparatorIsAskedForAgain) {
  // "#" separates the fields of every data file: such a name would make them unreadable.
  testing::internal::CaptureStdout();
  std::unique_ptr<HierarchieUtilisateur> h;
  {
    EntreeConsole entree("ad#min admin se#cret tous#gens tous ex#clus exclus");
    h = std::make_unique<HierarchieUtilisateur>(demandeConsole);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string refus =
      "Un nom ne peut pas contenir le caractère #, veuillez en choisir un autre.\n";
  EXPECT_TRUE(contient(console, "Veuillez entrer le pseudo de l'admin : " + refus +
                                    "Veuillez entrer le pseudo de l'admin : Veuillez entrer le "
                                    "mot de passe de l'admin : Entrez"));
  // The password may hold "#": only its digest text is stored.
  const std::string mdp = h->cryptageSha1("se#cret");
  EXPECT_EQ(wikitest::hachesLisibles(lire(kInfos), {mdp}),
            "tous#admin#scrypt(" + mdp + ")##0\ntous\nexclus\n");
}

TEST_F(PremierDemarrage, InputEndingBeforeTheFourAnswersConfiguresNothingAndWritesNothing) {
  for (const char* entree : {"", "admin", "admin secret", "admin secret tous"}) {
    SCOPED_TRACE(std::string("entrée : \"") + entree + "\"");
    EntreeConsole console(entree);
    testing::internal::CaptureStdout();
    EXPECT_THROW(HierarchieUtilisateur{demandeConsole}, ConfigurationAbsente);
    // The sentence the operator reads before the process ends (main returns 1).
    EXPECT_TRUE(contient(testing::internal::GetCapturedStdout(),
                         "L'entrée standard s'est terminée avant les quatre réponses : le "
                         "serveur n'est pas configuré et s'arrête.\n"));
    EXPECT_FALSE(existe(kInfos));
  }
  // A registry given no way to ask refuses the same way.
  EXPECT_THROW(HierarchieUtilisateur{}, ConfigurationAbsente);
  EXPECT_FALSE(existe(kInfos));
}

}  // namespace

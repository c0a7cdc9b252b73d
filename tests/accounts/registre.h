#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accounts/groupe.h"
#include "accounts/hierarchieutilisateur.h"
#include "accounts/utilisateur.h"
#include "tests/harness/repertoiretest.h"

// The fixture of the user registry's tests, for those of the accounts library and those
// of the first start's dialogue that the server runs for it.
namespace wikitest {

inline testing::AssertionResult contient(const std::string& texte, const std::string& morceau) {
  if (texte.find(morceau) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << morceau << "\" absent de : \"" << texte << "\"";
}

inline constexpr const char* kInfos = "infos_serveur";

class Registre : public wikitest::RepertoireTest {
 protected:
  // A registry started on an existing identity: administrator admin in the root group
  // "utilisateurs", banned group "Bannis".
  static std::unique_ptr<HierarchieUtilisateur> demarrer() {
    if (!existe(kInfos)) ecrire(kInfos, "utilisateurs#admin#d1g3st##0\nutilisateurs\nBannis\n");
    return std::make_unique<HierarchieUtilisateur>();
  }
  // The registry built here with its console output.
  static std::unique_ptr<HierarchieUtilisateur> demarrer(std::string& console) {
    testing::internal::CaptureStdout();
    auto h = demarrer();
    console = testing::internal::GetCapturedStdout();
    return h;
  }

  static std::string noms(const std::vector<Utilisateur*>& liste) {
    std::string texte;
    for (const auto* u : liste) texte += u->getNom() + " ";
    return texte;
  }

  // The whole tree as text: each group with its owner, its direct users (all fields) and
  // its subgroups, in order; then the banned group.
  static std::string decrire(const Groupe* g) {
    const Utilisateur* o = g->getProprietaire();
    std::string texte = "[" + g->getNom() + " proprio=" + (o ? o->getNom() : "-") + ":";
    for (const Utilisateur* u : const_cast<Groupe*>(g)->tousMesUtilisateurs()) {
      texte += " " + u->getNom() + "(" + u->getMotDePasse() + "," + u->getIp() + "," +
               std::to_string(u->getPort()) + ")";
    }
    for (const Groupe* s : g->tousMesGroupes()) texte += " " + decrire(s);
    return texte + "]";
  }
  static std::string decrire(HierarchieUtilisateur& h) {
    return decrire(h.getGroupeRoot()) + decrire(h.getGroupeBannis());
  }
};

}  // namespace wikitest

#include "server/commandes.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// What a code's registration gave: the lock mode its handler was written for, the
// handler (null: served by the connection loop).
struct Gestionnaire {
  bool enregistre = false;
  bool deuxFois = false;
  Wiki::ModeVerrou verrou = Wiki::ModeVerrou::kParEtapes;
  Executer executer = nullptr;
};

// One slot per possible code, filled by the registrations as the program starts; the
// codes that the connection loop serves itself (identification, registration, the end
// of the connection) are there from the first.
std::array<Gestionnaire, 100>& registre() {
  static std::array<Gestionnaire, 100> r = [] {
    std::array<Gestionnaire, 100> initial{};
    for (const int code : {kCodeIdentification, kCodeInscription, kCodeDeconnexion})
      initial[static_cast<std::size_t>(code)] = {true, false, Wiki::ModeVerrou::kExclusif, nullptr};
    return initial;
  }();
  return r;
}

const Gestionnaire* gestionnaire(int code) {
  if (code < 0 || code > 99) return nullptr;
  const Gestionnaire& g = registre()[static_cast<std::size_t>(code)];
  return g.enregistre ? &g : nullptr;
}

// The protocol's rows with their handlers, made once; a disagreement of the two tables
// ends the program at its first request, before anything runs on it.
const std::vector<Commande>& table() {
  static const std::vector<Commande> lignes = [] {
    const std::vector<std::string> ecarts = ecartsDesTables();
    for (const std::string& e : ecarts)
      std::fprintf(stderr, "table des commandes : %s\n", e.c_str());
    if (!ecarts.empty()) std::abort();
    std::vector<Commande> t;
    for (const protocole::Commande& ligne : protocole::tableServeur()) {
      t.push_back(Commande{ligne, gestionnaire(ligne.code)->executer});
    }
    return t;
  }();
  return lignes;
}

const std::array<const Commande*, 100>& indexDesCodes() {
  static const std::array<const Commande*, 100> index = [] {
    std::array<const Commande*, 100> i{};
    for (const auto& c : table()) i[static_cast<std::size_t>(c.code)] = &c;
    return i;
  }();
  return index;
}

}  // namespace

std::vector<std::string> ecartsDesTables() {
  std::vector<std::string> ecarts;
  for (const protocole::Commande& ligne : protocole::tableServeur()) {
    const Gestionnaire* g = gestionnaire(ligne.code);
    if (g == nullptr) {
      ecarts.push_back(std::to_string(ligne.code) + " n'a pas de gestionnaire");
    } else if (g->verrou != ligne.verrou) {
      ecarts.push_back(std::to_string(ligne.code) + " : le gestionnaire n'attend pas ce verrou");
    }
  }
  for (int code = 0; code < static_cast<int>(registre().size()); ++code) {
    const Gestionnaire* g = gestionnaire(code);
    if (g != nullptr && protocole::commandeServeur(code) == nullptr) {
      ecarts.push_back(std::to_string(code) + " n'est pas une commande du protocole");
    }
    if (g != nullptr && g->deuxFois) {
      ecarts.push_back(std::to_string(code) + " a plusieurs gestionnaires");
    }
  }
  return ecarts;
}

Enregistrement::Enregistrement(int code, Wiki::ModeVerrou verrou, Executer executer) {
  if (code < 0 || code > 99) {
    std::fprintf(stderr, "table des commandes : le code %d n'a pas deux chiffres\n", code);
    std::abort();
  }
  Gestionnaire& g = registre()[static_cast<std::size_t>(code)];
  g.deuxFois = g.enregistre;
  g.enregistre = true;
  g.verrou = verrou;
  g.executer = executer;
}

// Accepts any int: the -1 that codeDeRequete gives for a malformed request comes out as null, just
// like an unassigned code.
const Commande* trouverCommande(int code) {
  if (code < 0 || code > 99) return nullptr;
  return indexDesCodes()[static_cast<std::size_t>(code)];
}

const Commande* debutTable() { return table().data(); }
const Commande* finTable() { return table().data() + table().size(); }

// Needs a non-null, terminated string. "40" followed by anything gives 40 and "07" gives 7, while
// "7" alone gives -1 because its second character is the terminator.
int codeDeRequete(const char* requete) {
  const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
  // The first test short-circuits, so an empty request is not read past its terminator.
  if (!chiffre(requete[0]) || !chiffre(requete[1])) return -1;
  return (requete[0] - '0') * 10 + (requete[1] - '0');
}

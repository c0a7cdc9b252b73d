/*
 * Carries out the server's multi-step exchanges as single calls that return a string for a test to
 * compare. Reads share one routine: send the request, take the decimal length, answer "ok", then
 * gather that many bytes. Uploads wait for the server's go-ahead before ClientTest::televerser
 * sends the length and the text. Refusals, silence and closure come back inside the returned
 * string, so a failing comparison shows what arrived.
 */
#include "tests/harness/aidesprotocole.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "protocol/echanges.h"
#include "tests/harness/serveurprocessus.h"

namespace wikitest {

// The EXPECT checks record a failure without stopping, so the caller gets a client even when the
// connection or the registration failed.
std::unique_ptr<ClientTest> inscrit(const std::string& nom) {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->inscrire(nom, "pw-" + nom)) << nom;
  return c;
}

std::unique_ptr<ClientTest> administrateur() {
  auto c = std::make_unique<ClientTest>();
  EXPECT_TRUE(c->connecter());
  EXPECT_TRUE(c->identifier(kAdmin, kMotDePasseAdmin));
  return c;
}

std::string recevoirAuMoins(ClientTest& c, std::size_t taille, std::chrono::milliseconds delai) {
  std::string recu;
  while (recu.size() < taille) {
    const std::string m = c.suivant(delai);
    // The markers must be caught before the append: their bytes would otherwise count towards
    // `taille` and pass for text from the server.
    if (m == "<délai>" || m == "<fermé>") return recu + m;
    recu += m;
  }
  return recu;
}

std::string editer(ClientTest& c, const std::string& chemin, const std::string& nom,
                   const std::string& present, const std::string& nouveau) {
  // A present text "abc" makes the expected start "#t3"; the size counts bytes, so "é" in UTF-8
  // adds two.
  const std::string debut = "#t" + std::to_string(present.size());
  c.envoyer("12#mdArt#" + chemin + "#" + nom + "#" + nom);
  const std::string recu = recevoirAuMoins(c, debut.size());
  if (recu != debut) return "début: " + recu;
  // Padded: with an empty text the upload follows at once.
  c.envoyer(echanges::accuseEdition());
  const std::string texte = present.empty() ? "" : recevoirAuMoins(c, present.size());
  c.televerser(nouveau);
  return texte + "|" + c.suivant();
}

std::string creerArticle(ClientTest& c, const std::string& chemin, const std::string& nom,
                         const std::string& texte) {
  const std::string invitation = c.requete("11#mkArt#" + chemin + "#" + nom);
  if (invitation != "#t") return invitation;
  c.televerser(texte);
  return c.suivant();
}

std::string lire(ClientTest& c, const std::string& chemin, const std::string& nom) {
  return echangeLecture(c, "24#cat#" + chemin + "#" + nom);
}

namespace {

// The reading exchange after `requete`; a reply that is no length comes back after
// `prefixeRefus`.
std::string lecture(ClientTest& c, const std::string& requete, std::string_view prefixeRefus) {
  const std::string longueur = c.requete(requete);
  // A refusal, "<délai>" or "<fermé>" holds a character that is no digit, so it returns here
  // before "ok" is sent, and std::stoul below sees digits only.
  if (longueur.empty() || longueur.find_first_not_of("0123456789") != std::string::npos) {
    return std::string(prefixeRefus) + longueur;
  }
  c.envoyer("ok");
  if (longueur == "0") return c.rienNArrive() ? "" : "<reçu après une longueur nulle>";
  return recevoirAuMoins(c, std::stoul(longueur));
}

}  // namespace

std::string echangeLecture(ClientTest& c, const std::string& requete) {
  return lecture(c, requete, "refus: ");
}

std::string chercher(ClientTest& c, const std::string& chemin, const std::string& mots) {
  return lecture(c, "40#chercher#" + chemin + "#" + mots, "");
}

std::string liens(ClientTest& c, const std::string& chemin, const std::string& nom) {
  return lecture(c, "53#liens#" + chemin + "#" + nom, "");
}

int ecouterAnnonces(std::chrono::seconds delai) {
  const int ecoute = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (ecoute < 0) return -1;
  const int oui = 1;
  ::setsockopt(ecoute, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  // Zero initialisation leaves sin_addr at INADDR_ANY, which is what binds the socket on every
  // address.
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(12241);
  if (::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(ecoute);
    return -1;
  }
  const timeval attente{static_cast<time_t>(delai.count()), 0};
  ::setsockopt(ecoute, SOL_SOCKET, SO_RCVTIMEO, &attente, sizeof attente);
  return ecoute;
}

}  // namespace wikitest

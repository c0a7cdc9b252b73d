#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "tests/harness/clienttest.h"

// The protocol steps that tests of the real binary take again and again.
namespace wikitest {

// A connected client registered under `nom` (password "pw-" + nom).
std::unique_ptr<ClientTest> inscrit(const std::string& nom);
// A connected client identified as the administrator of the first start.
std::unique_ptr<ClientTest> administrateur();

// Messages received until they make up at least `taille` bytes (TCP may merge two
// replies that the server sends one right after the other); "<délai>" or "<fermé>" is
// appended when they stop coming.
std::string recevoirAuMoins(ClientTest& c, std::size_t taille,
                            std::chrono::milliseconds delai = 15s);

// mkArt with a whole upload: the final reply, or the refusal.
std::string creerArticle(ClientTest& c, const std::string& chemin, const std::string& nom,
                         const std::string& texte);

// The text edit of mdArt with the article's present text known: the present text as
// received, "|", then the final reply after the upload of `nouveau` ("début: " and what
// came instead of the length, when it is not that of `present`).
std::string editer(ClientTest& c, const std::string& chemin, const std::string& nom,
                   const std::string& present, const std::string& nouveau);

// The reading exchange of cat: the text, or "refus: " and the refusal. After a length
// of 0, nothing else may arrive.
std::string lire(ClientTest& c, const std::string& chemin, const std::string& nom);

// The reading exchange of cat after any request that answers with it (the history
// commands): the text, or "refus: " and the refusal.
std::string echangeLecture(ClientTest& c, const std::string& requete);

// chercher (40) in `chemin`: the lines found, read through the reading exchange, or the
// single reply that came instead of a length.
std::string chercher(ClientTest& c, const std::string& chemin, const std::string& mots);

// liens (53) on the article `nom` of `chemin`: the paths, read through the reading
// exchange, or the single reply that came instead of a length.
std::string liens(ClientTest& c, const std::string& chemin, const std::string& nom);

// A UDP socket bound to the announce port 12241 on every address, whose reads wait at
// most `delai`; -1 when it cannot be bound.
int ecouterAnnonces(std::chrono::seconds delai);

}  // namespace wikitest

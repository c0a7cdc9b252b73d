#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What every fuzz target shares: a working directory of its own, made once and emptied
// between inputs, the data files of a small wiki, and the checks that end a run with the
// input recorded by the fuzzer.
namespace fuzz {

// Makes a fresh working directory (under /dev/shm when it exists, where the flushes of
// the atomic rewrites cost nothing) inside a directory of its own, and enters it.
// Standard output goes to /dev/null unless WIKI_FUZZ_CONSOLE is set, so the console
// lines of the code under test do not bury the fuzzer's reports. Call once.
void initialiser();

// Removes everything the working directory holds.
void vider();

// Writes a file of the working directory, its parent directories made when missing.
void ecrire(const std::string& chemin, std::string_view contenu);
// The whole content of a file, or "<absent>".
std::string lire(const std::string& chemin);

// The password digest text of the accounts below.
std::string digest(std::string_view motDePasse);

// The data files of a small wiki: the administrator "admin" (password "secret") and the
// groups "utilisateurs" and "Bannis"; the group "club" owned by "bob" with the member
// "alice"; "carol" in the root group; "dan" banned; every password "pw-" + name. The tree:
// root/cours (bob) holding the article notes and the category prive (alice, closed to
// others), the article root/libre (carol), denounced. Settings: loopback broadcast, an
// inactivity delay of one second.
void installerWikiDeBase();

// Removes the message queue that the code under test may have created, so no mail
// carries over from one input to the next.
void supprimerFileMessages();

// True when each of the three directories above the working directory holds nothing but
// the next one: no path escaped it.
bool estConfine();

// Reports the failed check on standard error and aborts: the fuzzer keeps the input.
[[noreturn]] void echec(std::string_view message);

}  // namespace fuzz

#define FUZZ_VERIFIER(condition, message)     \
  do {                                        \
    if (!(condition)) ::fuzz::echec(message); \
  } while (false)

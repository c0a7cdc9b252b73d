#pragma once

#include <string>
#include <vector>

namespace wikitest {

// `contenu` (an accounts file) with each hashed password field (accounts/motdepasse.h)
// written "scrypt(D)", D the digest text among `digests` that it hashes, or "scrypt(?)"
// for none: a test then says which password a line holds, and that it is hashed.
std::string hachesLisibles(const std::string& contenu, const std::vector<std::string>& digests);

}  // namespace wikitest

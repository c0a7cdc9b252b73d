// The reader of backup archives (main --restaurer) on any bytes: the first byte chooses
// the raw tar stream or the gzip layer above it, and the size of the pieces the input is
// given in. Every member it hands out has a checked relative path (no "..", no leading
// "/", no empty component) and exactly the data its header announced, each member
// opened and closed in turn; nothing else may come out, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/archive.h"

namespace {

void verifier(bool condition) {
  if (!condition) __builtin_trap();
}

class Controle : public archive::Recepteur {
 public:
  std::string debut(const archive::Membre& m) override {
    verifier(!ouvert_);
    verifier(!m.chemin.empty() && m.chemin[0] != '/' && m.chemin.back() != '/');
    verifier(m.chemin.find("//") == std::string::npos);
    const std::string entoure = "/" + m.chemin + "/";
    verifier(entoure.find("/../") == std::string::npos && entoure.find("/./") == std::string::npos);
    verifier(m.sorte == archive::Membre::Sorte::kFichier || m.taille == 0);
    ouvert_ = true;
    attendus_ = m.taille;
    recus_ = 0;
    return {};
  }
  std::string donnees(const char*, std::size_t n) override {
    verifier(ouvert_);
    recus_ += n;
    verifier(recus_ <= attendus_);
    return {};
  }
  std::string fin() override {
    verifier(ouvert_ && recus_ == attendus_);
    ouvert_ = false;
    return {};
  }

 private:
  bool ouvert_ = false;
  std::uint64_t attendus_ = 0;
  std::uint64_t recus_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille < 1) return 0;
  const bool gzip = (donnees[0] & 1) != 0;
  const std::size_t morceau = 1 + (donnees[0] >> 1) * 37;
  const char* octets = reinterpret_cast<const char*>(donnees + 1);
  std::size_t reste = taille - 1;
  Controle controle;
  archive::LecteurTar tar(controle);
  archive::LecteurGzip decompresseur(tar);
  std::string erreur;
  while (reste > 0 && erreur.empty()) {
    const std::size_t n = reste < morceau ? reste : morceau;
    erreur = gzip ? decompresseur.lire(octets, n) : tar.lire(octets, n);
    octets += n;
    reste -= n;
  }
  if (erreur.empty()) erreur = gzip ? decompresseur.terminer() : tar.terminer();
  // A refusal is one sentence fragment, never empty when the stream is not whole.
  verifier(erreur.empty() || erreur.size() < 4096);
  return 0;
}

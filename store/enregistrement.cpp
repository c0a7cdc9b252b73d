/*
 * Turns changes, account changes and the list of banned texts into byte strings and back, and does
 * the same for the nodes of a removed subtree. The small writing helpers and Lecteur mirror each
 * other: nothing in the bytes names a field, so the reading order must follow the writing order
 * exactly. A record is closed by a checksum, which is verified before its fields are read; the
 * bytes of a subtree carry neither version nor checksum of their own. Malformed input yields
 * nullopt, and no state is kept between calls.
 */
#include "store/enregistrement.h"

#include <zlib.h>

#include <cstdint>

namespace store {

namespace {

constexpr unsigned char kVersion = 1;
// Kinds of the document changes are Sorte's values; account changes come after them.
constexpr unsigned char kPremiereSorteCompte = 64;
constexpr unsigned char kDerniereSorte = static_cast<unsigned char>(Sorte::kRetablissement);
constexpr unsigned char kSorteListeBannis = 128;

// zlib's CRC-32 (the IEEE polynomial, reflected, as in gzip).
std::uint32_t somme(std::string_view octets) {
  return static_cast<std::uint32_t>(::crc32_z(
      ::crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(octets.data()), octets.size()));
}

// Seven bits per byte, lowest first, the top bit telling that more follow: 300 gives 0xAC 0x02.
// Values below 128 take one byte, a full 64-bit value ten.
void ecrireEntier(std::string& sortie, std::uint64_t v) {
  while (v >= 0x80) {
    sortie.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  sortie.push_back(static_cast<char>(v));
}

void ecrireSigne(std::string& sortie, std::int64_t v) {
  // Zigzag: the sign moves to the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3 and small negative
  // numbers stay short instead of taking ten bytes.
  ecrireEntier(sortie, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

void ecrireTexte(std::string& sortie, const std::string& texte) {
  ecrireEntier(sortie, texte.size());
  sortie += texte;
}

// Reads the fields in order; any read past the end leaves it failed for good.
class Lecteur {
 public:
  // Only a view is kept: the bytes must outlive the reader.
  explicit Lecteur(std::string_view octets) : reste_(octets) {}

  std::uint64_t entier() {
    std::uint64_t v = 0;
    // Shifts 0 to 63 allow ten bytes; a tenth that still announces another ends the loop as a
    // failure.
    for (int decalage = 0; decalage < 64; decalage += 7) {
      if (reste_.empty()) break;
      const auto o = static_cast<unsigned char>(reste_.front());
      reste_.remove_prefix(1);
      v |= static_cast<std::uint64_t>(o & 0x7F) << decalage;
      if ((o & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  std::int64_t signe() {
    const std::uint64_t v = entier();
    // Undoes the zigzag: 3 gives 1 xor all ones, that is -2. A failed read gives 0.
    return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
  }
  std::string texte() {
    const std::uint64_t taille = entier();
    // The length comes from the input, so it is compared with what is left before anything is
    // copied.
    if (!ok_ || taille > reste_.size()) {
      ok_ = false;
      return {};
    }
    std::string t(reste_.substr(0, taille));
    reste_.remove_prefix(taille);
    return t;
  }
  // Stricter than ok(): bytes left over after the last field count as damage too.
  bool fini() const { return ok_ && reste_.empty(); }
  bool ok() const { return ok_; }
  std::size_t reste() const { return reste_.size(); }

 private:
  std::string_view reste_;
  bool ok_ = true;
};

// The kinds of a node of encoderArbre.
constexpr unsigned char kNoeudArticle = 0;
constexpr unsigned char kNoeudCategorie = 1;

}  // namespace

std::string cheminApres(const Changement& c) {
  if (c.sorte == Sorte::kDeplacement) return c.nouveauNom;
  if (c.sorte != Sorte::kRenommage) return c.chemin;
  // "root/cours/notes" renamed "td" gives "root/cours/td"; a path without a slash is replaced
  // whole.
  const std::size_t barre = c.chemin.rfind('/');
  return barre == std::string::npos ? c.nouveauNom : c.chemin.substr(0, barre + 1) + c.nouveauNom;
}

std::string encoderArbre(const std::vector<NoeudConserve>& noeuds) {
  std::string sortie;
  for (const NoeudConserve& n : noeuds) {
    sortie.push_back(static_cast<char>(n.categorie ? kNoeudCategorie : kNoeudArticle));
    ecrireTexte(sortie, n.chemin);
    ecrireTexte(sortie, n.proprietaire);
    ecrireTexte(sortie, n.droits);
    // A category's texte is dropped here, and decoderArbre skips it under the same condition.
    if (!n.categorie) ecrireTexte(sortie, n.texte);
  }
  return sortie;
}

std::optional<std::vector<NoeudConserve>> decoderArbre(std::string_view octets) {
  std::vector<NoeudConserve> noeuds;
  while (!octets.empty()) {
    const auto sorte = static_cast<unsigned char>(octets.front());
    if (sorte != kNoeudArticle && sorte != kNoeudCategorie) return std::nullopt;
    NoeudConserve n;
    n.categorie = sorte == kNoeudCategorie;
    Lecteur lecteur(octets.substr(1));
    n.chemin = lecteur.texte();
    n.proprietaire = lecteur.texte();
    n.droits = lecteur.texte();
    if (!n.categorie) n.texte = lecteur.texte();
    if (!lecteur.ok()) return std::nullopt;
    // Drops the node just read: of 30 bytes, a node of 12 leaves 18 in the reader, so the view
    // moves on by 12. At least the kind byte goes each time, so the loop ends.
    octets = octets.substr(octets.size() - lecteur.reste());
    noeuds.push_back(std::move(n));
  }
  // The removed node itself, whose path is "", must come first; empty input is refused as well.
  if (noeuds.empty() || !noeuds.front().chemin.empty()) return std::nullopt;
  return noeuds;
}

std::string encoder(const Contenu& contenu) {
  std::string sortie;
  sortie.push_back(static_cast<char>(kVersion));
  if (const auto* c = std::get_if<Changement>(&contenu)) {
    // The enumerator's number is what gets stored: reordering Sorte would change the meaning of
    // records already written.
    sortie.push_back(static_cast<char>(c->sorte));
    sortie.push_back(c->categorie ? 1 : 0);
    ecrireTexte(sortie, c->chemin);
    ecrireTexte(sortie, c->nouveauNom);
    ecrireTexte(sortie, c->texte);
    ecrireTexte(sortie, c->auteur);
    ecrireSigne(sortie, c->date);
    ecrireSigne(sortie, c->revision);
    ecrireTexte(sortie, c->droits);
  } else if (const auto* liste = std::get_if<ListeBannis>(&contenu)) {
    sortie.push_back(static_cast<char>(kSorteListeBannis));
    ecrireEntier(sortie, liste->chemins.size());
    for (const std::string& chemin : liste->chemins) ecrireTexte(sortie, chemin);
  } else if (const auto* compte = std::get_if<ChangementCompte>(&contenu)) {
    sortie.push_back(static_cast<char>(kPremiereSorteCompte + static_cast<int>(compte->sorte)));
    ecrireTexte(sortie, compte->utilisateur);
    ecrireTexte(sortie, compte->groupe);
    ecrireTexte(sortie, compte->ip);
    ecrireSigne(sortie, compte->port);
  }
  // A Suivi is never stored as a record (the journal hands it to the observers only):
  // its bytes would be the version alone, which decoder refuses.
  const std::uint32_t crc = somme(sortie);
  // Lowest byte first whatever the machine's byte order, as decoder reassembles it.
  for (int i = 0; i < 4; ++i) sortie.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return sortie;
}

std::optional<Contenu> decoder(std::string_view octets) {
  // The shortest record is an empty list: version, kind, a zero count and four checksum bytes.
  // This also guarantees that corps[0] to corps[2] exist below.
  if (octets.size() < 7) return std::nullopt;
  const std::string_view corps = octets.substr(0, octets.size() - 4);
  std::uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) {
    crc |= static_cast<std::uint32_t>(static_cast<unsigned char>(octets[corps.size() + i]))
           << (8 * i);
  }
  if (crc != somme(corps) || static_cast<unsigned char>(corps[0]) != kVersion) {
    return std::nullopt;
  }
  const auto sorte = static_cast<unsigned char>(corps[1]);
  if (sorte <= kDerniereSorte) {
    const auto drapeau = static_cast<unsigned char>(corps[2]);
    if (drapeau > 1) return std::nullopt;
    Changement c;
    c.sorte = static_cast<Sorte>(sorte);
    c.categorie = drapeau == 1;
    Lecteur lecteur(corps.substr(3));
    c.chemin = lecteur.texte();
    c.nouveauNom = lecteur.texte();
    c.texte = lecteur.texte();
    c.auteur = lecteur.texte();
    c.date = lecteur.signe();
    const std::int64_t revision = lecteur.signe();
    c.droits = lecteur.texte();
    // One check covers all the reads above, since a failure sticks. The range is tested before the
    // cast, which would otherwise alter a revision too large for an int.
    if (!lecteur.fini() || revision < INT32_MIN || revision > INT32_MAX) return std::nullopt;
    c.revision = static_cast<int>(revision);
    return Contenu(std::move(c));
  }
  if (sorte == kSorteListeBannis) {
    Lecteur lecteur(corps.substr(2));
    ListeBannis liste;
    const std::uint64_t nombre = lecteur.entier();
    // Each path takes at least its length's byte: a count beyond that is damage.
    if (nombre > corps.size()) return std::nullopt;
    // After a failed read the remaining turns add empty strings, at most corps.size() in all, and
    // fini() then refuses the list.
    for (std::uint64_t i = 0; i < nombre; ++i) liste.chemins.push_back(lecteur.texte());
    if (!lecteur.fini()) return std::nullopt;
    return Contenu(std::move(liste));
  }
  // Account kinds run from 64 to 67; one added after kComptesEcrits is refused until this bound
  // follows.
  if (sorte < kPremiereSorteCompte ||
      sorte > kPremiereSorteCompte + static_cast<int>(SorteCompte::kComptesEcrits)) {
    return std::nullopt;
  }
  Lecteur lecteur(corps.substr(2));
  ChangementCompte compte;
  compte.sorte = static_cast<SorteCompte>(sorte - kPremiereSorteCompte);
  compte.utilisateur = lecteur.texte();
  compte.groupe = lecteur.texte();
  compte.ip = lecteur.texte();
  const std::int64_t port = lecteur.signe();
  if (!lecteur.fini() || port < INT32_MIN || port > INT32_MAX) return std::nullopt;
  compte.port = static_cast<int>(port);
  return Contenu(std::move(compte));
}

}  // namespace store

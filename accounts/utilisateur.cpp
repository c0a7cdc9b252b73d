/*
 * Keeps the state of one account and lets threads share it with short locks. Slow work stays
 * outside the locks that readers and appenders need: a new password field is prepared first and
 * then swapped in if the old one is unchanged, and history entries are moved out before they are
 * written. Entries whose write fails return to the front of the list. The message key is settled
 * at construction, while the group is kept by the base class as the parent.
 */
#include "accounts/utilisateur.h"

#include <iterator>
#include <utility>

#include "accounts/groupe.h"
#include "common/sha1.h"

// `nom` is copied, not moved, into the first argument: cleDepuisNom reads it in the same call, and
// the order in which arguments are evaluated is not fixed.
Utilisateur::Utilisateur(std::string nom, Groupe* groupe, std::string motDePasse, std::string ip,
                         int port)
    : Utilisateur(nom, groupe, std::move(motDePasse), std::move(ip), port, cleDepuisNom(nom, 0)) {}

Utilisateur::Utilisateur(std::string nom, Groupe* groupe, std::string motDePasse, std::string ip,
                         int port, long cleMessage)
    : GroupeComposite(std::move(nom), groupe),
      motDePasse_(std::move(motDePasse)),
      ip_(std::move(ip)),
      port_(port),
      cleMessage_(cleMessage) {
  // Done in the body, once every field is initialised, so the group receives a complete record.
  rejoindreParent(groupe);
}

// Try 0 hashes the name alone, try 1 the name followed by "#1", and so on. Changing the bytes
// hashed would change the keys of existing users.
long Utilisateur::cleDepuisNom(std::string_view nom, unsigned essai) {
  for (;; ++essai) {
    SHA1 sha;
    sha.Input(nom.data(), static_cast<unsigned>(nom.size()));
    if (essai != 0) {
      const std::string suffixe = "#" + std::to_string(essai);
      sha.Input(suffixe.data(), static_cast<unsigned>(suffixe.size()));
    }
    unsigned mots[5];
    sha.Result(mots);
    // The first 62 bits: positive whatever the width of the sign bit's neighbour.
    const auto bits = (static_cast<unsigned long long>(mots[0]) << 32 | mots[1]) >> 2;
    // The shift by 2 keeps the value below 2^62, so it stays positive in a 64-bit long. Words 0
    // and 3 give 0, and the loop goes on to the next try.
    if (bits != 0) return static_cast<long>(bits);
  }
}

std::string Utilisateur::getMotDePasse() const {
  const MutexLock garde(verrouMotDePasse_);
  return motDePasse_;
}

void Utilisateur::setMotDePasse(std::string motDePasse) {
  const MutexLock garde(verrouMotDePasse_);
  motDePasse_ = std::move(motDePasse);
}

// Comparison and replacement share one lock, so a password set since the caller read `ancien` is
// never overwritten.
bool Utilisateur::remplacerMotDePasse(const std::string& ancien, std::string nouveau) {
  const MutexLock garde(verrouMotDePasse_);
  if (motDePasse_ != ancien) return false;
  motDePasse_ = std::move(nouveau);
  return true;
}

Groupe* Utilisateur::getGroupe() const { return getParent(); }

void Utilisateur::setGroupe(Groupe* groupe) { setParent(groupe); }

std::string Utilisateur::getIp() const { return ip_; }

int Utilisateur::getPort() const { return port_; }

void Utilisateur::setIp(std::string ip) { ip_ = std::move(ip); }

void Utilisateur::setPort(int port) { port_ = port; }

Groupe* Utilisateur::estEnAttentePourRejoindreGroupe() const { return enAttente_; }

void Utilisateur::mettreEnAttentePourRejoindreGroupe(Groupe* groupe) { enAttente_ = groupe; }

bool Utilisateur::estConnecte() const { return connecte_.load(); }

void Utilisateur::setConnecte(bool connecte) { connecte_.store(connecte); }

std::size_t Utilisateur::ajoutHistorique(std::string texte) {
  const MutexLock garde(verrouHistorique_);
  historique_.push_back(std::move(texte));
  return historique_.size();
}

std::vector<std::string> Utilisateur::getHistorique() const {
  const MutexLock garde(verrouHistorique_);
  return historique_;
}

bool Utilisateur::ecrireNouvellesEntrees(
    const std::function<bool(std::span<const std::string>)>& ecrire) {
  const MutexLock ecrivain(ecriture_);
  std::vector<std::string> nouvelles;
  {
    const MutexLock garde(verrouHistorique_);
    // Swapping holds the lock only briefly, whatever the number of entries, and leaves an empty
    // list for new ones.
    nouvelles.swap(historique_);
  }
  // The file is written without the history's lock: requests go on being recorded.
  if (ecrire(nouvelles)) return true;
  // Not written: the entries stay, before those recorded meanwhile.
  const MutexLock garde(verrouHistorique_);
  // With a and b taken out and c recorded meanwhile, the list becomes a, b, c. `ecriture_` is
  // still held, so no other writer can take c before a and b are back.
  historique_.insert(historique_.begin(), std::make_move_iterator(nouvelles.begin()),
                     std::make_move_iterator(nouvelles.end()));
  return false;
}

void Utilisateur::pendantEcritureHistorique(const std::function<void()>& f) const {
  // Only the writers' lock is taken, so requests are still recorded in memory while `f` runs.
  const MutexLock ecrivain(ecriture_);
  f();
}

long Utilisateur::getCleMessage() const { return cleMessage_; }

/*
 * Splits the bytes of one read at their markers and returns the pieces as messages in the order
 * received. Text before the first marker goes to decouperSansMarque; each stretch from one marker
 * to the next goes to decouperMarque, which passes what follows its marked message back to
 * decouperSansMarque. The functions work on views into the received bytes, and ajouter makes the
 * copies, so nothing is kept between calls.
 */
#include "protocol/decoupeur.h"

#include "protocol/phrases.h"
#include "protocol/protocole.h"

namespace {

constexpr std::string_view kDebutExclusion = "Le propriétaire du groupe ";
constexpr std::string_view kFinExclusion = " vous a bannis de son groupe.";

// `position` must not exceed the text's size, or substr throws.
bool estMarque(std::string_view texte, std::size_t position) {
  const std::string_view reste = texte.substr(position);
  return reste.starts_with(protocole::kMarqueMessage) ||
         reste.starts_with(protocole::kMarqueNotice);
}

// Position of the next "98#" / "99#" at or after `depuis`, or npos.
std::size_t prochaineMarque(std::string_view texte, std::size_t depuis) {
  for (std::size_t p = texte.find('#', depuis); p != std::string_view::npos;
       p = texte.find('#', p + 1)) {
    // The first test keeps the unsigned p - 2 from wrapping, the second refuses digits that stand
    // before `depuis`. In "ok98#x" the "#" is at 4 and the result is 2.
    if (p >= 2 && p - 2 >= depuis && estMarque(texte, p - 2)) return p - 2;
  }
  return std::string_view::npos;
}

void ajouter(std::vector<Message>* sortie, Message::Genre genre, std::string_view texte) {
  if (!texte.empty()) sortie->push_back(Message{genre, std::string(texte)});
}

// Cuts the unmarked notice out of a piece that holds no marker.
void decouperSansMarque(std::string_view morceau, std::vector<Message>* sortie) {
  while (!morceau.empty()) {
    const std::size_t debut = morceau.find(kDebutExclusion);
    // The closing words are searched from the opening ones, so an earlier stray occurrence cannot
    // pair with them.
    const std::size_t fin =
        debut == std::string_view::npos ? debut : morceau.find(kFinExclusion, debut);
    if (fin == std::string_view::npos) break;
    const std::size_t apres = fin + kFinExclusion.size();
    ajouter(sortie, Message::Genre::kReponse, morceau.substr(0, debut));
    ajouter(sortie, Message::Genre::kNotice, morceau.substr(debut, apres - debut));
    // What follows may hold another such notice, so the loop goes on with it.
    morceau.remove_prefix(apres);
  }
  ajouter(sortie, Message::Genre::kReponse, morceau);
}

}  // namespace

std::string_view sansMarque(const Message& message) {
  std::string_view texte = message.texte;
  // The unmarked notice is a kNotice too, hence the second test. The view points into `message`,
  // which must outlive it.
  if (message.genre != Message::Genre::kReponse && estMarque(texte, 0)) texte.remove_prefix(3);
  return texte;
}

std::vector<Message> Decoupeur::decouper(std::string_view recu) const {
  std::vector<Message> sortie;
  std::size_t marque = prochaineMarque(recu, 0);
  // With no marker, npos makes this the whole read and the loop does not run.
  decouperSansMarque(recu.substr(0, marque), &sortie);
  while (marque != std::string_view::npos) {
    // Searching past the three bytes of the current marker keeps it from being found again.
    const std::size_t suivante = prochaineMarque(recu, marque + 3);
    decouperMarque(recu.substr(marque, suivante == std::string_view::npos ? std::string_view::npos
                                                                          : suivante - marque),
                   &sortie);
    marque = suivante;
  }
  return sortie;
}

// `morceau` starts with a marker and holds no other one.
void Decoupeur::decouperMarque(std::string_view morceau, std::vector<Message>* sortie) const {
  const auto genre = morceau.starts_with(protocole::kMarqueMessage) ? Message::Genre::kMessage
                                                                    : Message::Genre::kNotice;
  std::size_t fin = morceau.find('#', 3);
  // In "98#saluf#La" the "f" goes with the refusal, leaving "98#salu"; in "98#neuf#t" it stays in
  // the message. The size test comes before the read of morceau[fin + 1].
  if (fin != std::string_view::npos && morceau[fin - 1] == 'f' && morceau.substr(fin).size() > 1 &&
      morceau[fin + 1] != 't' && fin - 1 > 3) {
    --fin;  // the "f#" of a refused listing
  }
  // A notice of the server's own words ends where they end: a reply glued behind it
  // comes out.
  std::size_t coupe = fin;
  if (genre == Message::Genre::kNotice) {
    const std::string_view texte = morceau.substr(0, fin).substr(protocole::kMarqueNotice.size());
    if (const std::size_t n = phrases::longueurAvis(texte); n != std::string_view::npos) {
      coupe = protocole::kMarqueNotice.size() + n;
    }
  }
  ajouter(sortie, genre, morceau.substr(0, coupe));
  // When fin is npos the length is still huge and substr stops at the end of the piece.
  if (coupe != fin) decouperSansMarque(morceau.substr(coupe, fin - coupe), sortie);
  if (fin != std::string_view::npos) decouperSansMarque(morceau.substr(fin), sortie);
}

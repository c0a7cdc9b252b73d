// Helpers of the document commands: node name rules, tree membership, client reads.
#include "server/wikidocuments.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "accounts/utilisateur.h"
#include "common/console.h"
#include "common/noms.h"
#include "documents/article.h"
#include "documents/categorie.h"
#include "documents/categoriecomposite.h"
#include "documents/hierarchiedoc.h"
#include "server/section.h"
#include "server/textes.h"
#include "server/wiki.h"
#include "store/reprise.h"

namespace outilsdoc {

// Gives the document commands their common ground: path lengths and tree membership, removal and
// rights changes, the records of changes, and the timed exchanges with a client. A tree change is
// made first and then noted, under the same exclusive lock; an old path or the contents of a
// removed node must be captured before the change. Most records are dropped when estDansArbre
// finds that the node has left the tree. The text exchanges read through lireClient, whose result
// codes separate a closed connection, a failure and an expired delay, and the last of these leads
// to the end of the connection.
std::string joindre(const std::string& chemin, const std::string& nom) {
  return chemin + "/" + nom;
}

bool estNomDeNoeud(const std::string& nom, const std::string& nomRoot) {
  return estComposantDeChemin(nom) && tientSurUneLigne(nom) && nom != nomRoot;
}

// Works upwards from the leaves: each element counts its slash, its name and the longest tail
// below it. For a category "ab" holding an article "c", the tail is max(2, 4) = 4, so the result
// is 1 + 2 + 4 = 7, the length of "/ab/.ab". The rights file of `noeud` itself is not counted; a
// caller who needs it adds it with longueurFichierDroits.
std::size_t longueurSousArbre(const CategorieComposite& noeud) {
  if (!noeud.estCategorie()) return 0;
  const auto& categorie = dynamic_cast<const Categorie&>(noeud);
  std::size_t plusLongue = 0;
  for (const auto& element : categorie.getElements()) {
    std::size_t dessous = longueurSousArbre(*element);
    if (element->estCategorie())
      dessous = std::max(dessous, longueurFichierDroits(element->getNom()));
    plusLongue = std::max(plusLongue, 1 + element->getNom().size() + dessous);
  }
  return plusLongue;
}

std::size_t longueurFichierDroits(const std::string& nom) { return 2 + nom.size(); }

bool cheminTropLong(const std::string& cheminParent, const std::string& nom,
                    std::size_t sousArbre) {
  // Lengths are in bytes and the limit itself is allowed. "root" with "abc" and a tail of 5 gives
  // 4 + 1 + 3 + 5 = 13.
  return cheminParent.size() + 1 + nom.size() + sousArbre > kLongueurMaxChemin;
}

bool estDansArbre(const CategorieComposite& noeud, const HierarchieDoc& hierarchie) {
  const CategorieComposite* courant = &noeud;
  std::shared_ptr<Categorie> parent = courant->getParentPartage();
  while (parent != nullptr) {
    const auto freres = parent->find(courant->getNom());
    // Compares addresses, not names: a removed node may have been replaced by another of the same
    // name, which must not pass for it.
    if (std::none_of(freres.begin(), freres.end(),
                     [courant](const auto& f) { return f.get() == courant; })) {
      return false;
    }
    courant = parent.get();
    parent = courant->getParentPartage();
  }
  // The climb must end at this tree's root; the top of a detached branch has no parent either.
  return courant == hierarchie.getCategorieRoot();
}

bool autreElementNomme(const Categorie& categorie, const std::string& nom,
                       const CategorieComposite* sauf) {
  const auto homonymes = categorie.find(nom);
  // Excluding `sauf` by address lets a node keep its own name; with null, any homonym counts.
  return std::any_of(homonymes.begin(), homonymes.end(),
                     [sauf](const auto& h) { return h.get() != sauf; });
}

std::string supprimerElement(Wiki& wiki, Categorie& conteneur, CategorieComposite& noeud,
                             const std::vector<std::string>& champs, const std::string& auteur) {
  // Membership is settled by address among the homonyms, so a namesake is not removed in the
  // node's place.
  const auto homonymes = conteneur.find(noeud.getNom());
  const bool estElement = std::any_of(homonymes.begin(), homonymes.end(),
                                      [&noeud](const auto& h) { return h.get() == &noeud; });
  if (estElement) {
    // Path and contents are captured while the node is still in place, for the record written
    // after the removal.
    std::string chemin = noeud.absoluteAdresse();
    // What the node was goes to the trash with the removal's record.
    std::string contenu = store::encoderArbre(store::conserverArbre(noeud));
    wiki.getHierarchieDoc()->retirerEntreesBannis(chemin);
    // The node is still used below for the record and the reply, so the caller must hold a
    // reference that keeps it alive once the container lets go of it.
    conteneur.removeElement(&noeud);
    noterSuppression(wiki, noeud, std::move(chemin), std::move(contenu), auteur);
    wiki.reclamerFichiersLiberes();
    return noeud.getNom() + std::string(reponsesdoc::kBienSupprime);
  }
  return champs[1] + std::string(reponsesdoc::kNonTrouveDans) + champs[0] +
         std::string(reponsesdoc::kEtSousCategories);
}

namespace {

// Fills what the records have in common. The path is a parameter because a rename, a move or a
// removal records the one from before the change, which the node can no longer be relied on to
// give.
store::Changement changementDe(store::Sorte sorte, const CategorieComposite& noeud,
                               std::string chemin, const std::string& auteur) {
  store::Changement c;
  c.sorte = sorte;
  c.categorie = noeud.estCategorie();
  c.chemin = std::move(chemin);
  c.auteur = auteur;
  return c;
}

}  // namespace

void noterCreation(Wiki& wiki, const CategorieComposite& noeud, const std::string& auteur) {
  // A node that left the tree before its change could be made gets no record.
  if (!estDansArbre(noeud, *wiki.getHierarchieDoc())) return;
  store::Changement c = changementDe(
      noeud.estCategorie() ? store::Sorte::kCreationCategorie : store::Sorte::kCreationArticle,
      noeud, noeud.absoluteAdresse(), auteur);
  c.droits = store::texteDroits(noeud.getDroits());
  // A category fails the cast and its record keeps an empty text.
  if (const auto* article = dynamic_cast<const Article*>(&noeud)) c.texte = article->cat();
  wiki.noterChangement(std::move(c), noeud);
}

void noterTexte(Wiki& wiki, const Article& article, const std::string& auteur) {
  if (!estDansArbre(article, *wiki.getHierarchieDoc())) return;
  store::Changement c =
      changementDe(store::Sorte::kTexte, article, article.absoluteAdresse(), auteur);
  // The whole text is recorded, not the difference from the previous one.
  c.texte = article.cat();
  wiki.noterChangement(std::move(c), article);
}

void noterDroits(Wiki& wiki, const CategorieComposite& noeud, const std::string& auteur) {
  if (!estDansArbre(noeud, *wiki.getHierarchieDoc())) return;
  store::Changement c = changementDe(store::Sorte::kDroits, noeud, noeud.absoluteAdresse(), auteur);
  c.droits = store::texteDroits(noeud.getDroits());
  wiki.noterChangement(std::move(c), noeud);
}

void noterRenommage(Wiki& wiki, const CategorieComposite& noeud, std::string ancienChemin,
                    const std::string& auteur) {
  if (!estDansArbre(noeud, *wiki.getHierarchieDoc())) return;
  store::Changement c =
      changementDe(store::Sorte::kRenommage, noeud, std::move(ancienChemin), auteur);
  // Only the last component is new: renaming "root/a" to "b" records the path "root/a" and the new
  // name "b".
  c.nouveauNom = noeud.getNom();
  wiki.noterChangement(std::move(c), noeud);
}

void noterDeplacement(Wiki& wiki, const CategorieComposite& noeud, std::string ancienChemin,
                      const std::string& auteur) {
  if (!estDansArbre(noeud, *wiki.getHierarchieDoc())) return;
  store::Changement c =
      changementDe(store::Sorte::kDeplacement, noeud, std::move(ancienChemin), auteur);
  // Unlike a rename, a move stores a full path in nouveauNom: "root/a/x" moved into "root/b"
  // records "root/b/x".
  c.nouveauNom = noeud.absoluteAdresse();
  wiki.noterChangement(std::move(c), noeud);
}

void noterSuppression(Wiki& wiki, const CategorieComposite& noeud, std::string chemin,
                      std::string contenu, const std::string& auteur) {
  // No estDansArbre test here: supprimerElement calls this once the node is out of its container,
  // and the test would drop the record.
  store::Changement c = changementDe(store::Sorte::kSuppression, noeud, std::move(chemin), auteur);
  c.texte = std::move(contenu);
  wiki.noterChangement(std::move(c), noeud);
}

void modifierDroits(Wiki& wiki, int slot, const Wiki::Champs& champs, bool categorie,
                    const TextesDroits& textes) {
  // Two fields for the path and the name, then nine flags in champs[2] to champs[10].
  if (champs.size() < 11) {
    wiki.Envoyer(slot, textes::kArgumentsInsuffisants);
    return;
  }
  bool f[9];
  for (std::size_t i = 0; i < 9; ++i) {
    f[i] = champs[2 + i] == "1" || (!categorie && champs[2 + i] == "t");
  }
  // Declared outside the steps because the resolving one fills it and the changing one uses it,
  // possibly after a wait; the shared pointer keeps the node alive meanwhile.
  std::shared_ptr<CategorieComposite> noeud;
  wiki.Envoyer(slot,
               changerSousVerrouDeNoeud(
                   wiki, std::nullopt,
                   [&]() REQUIRES(wiki.verrouServeur()) -> Cible {
                     noeud = wiki.extractionChemin(joindre(champs[0], champs[1]));
                     if (noeud == nullptr) return Verdict::refus(textes.introuvable);
                     if (noeud->estCategorie() != categorie)
                       return Verdict::refus(textes.mauvaiseSorte);
                     const Utilisateur* proprietaire = noeud->getProprietaire();
                     // A node without an owner is refused to everyone, the administrator included.
                     if (proprietaire == nullptr ||
                         proprietaire->getNom() != wiki.getUtilisateur(slot)->getNom()) {
                       return Verdict::refus(textes.pasProprietaire);
                     }
                     return noeud;
                   },
                   // Nothing to check again: the flags of a node removed meanwhile go with it.
                   [] { return Verdict::admis(); },
                   [&]() REQUIRES(wiki.verrouServeur()) {
                     noeud->changementDroits(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
                     // Noted in the same exclusive section as the change; noterDroits itself drops
                     // the record if the node was removed during the wait.
                     noterDroits(wiki, *noeud, wiki.getUtilisateur(slot)->getNom());
                     return std::string(textes.modifie);
                   }));
}

void signalerHistoriqueIllisible(const std::exception& erreur) {
  console::ligne(std::string("Historique illisible : ") + erreur.what());
}

ssize_t lireClient(Wiki& wiki, int slot, char* tampon, std::size_t taille) {
  const int fd = wiki.getSocket(slot);
  // A fixed deadline on the steady clock: interrupted or empty waits do not lengthen it, and
  // setting the system time does not move it.
  const auto limite =
      std::chrono::steady_clock::now() + std::chrono::seconds(wiki.getParametres().delaiInactivite);
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (reste.count() <= 0) return kLectureExpiree;
    pollfd attente{fd, POLLIN, 0};
    // Waits in slices of at most a minute, which also keeps the value within an int. A delay of
    // 150 s is waited as about 60, 60 and 30 s.
    const int pret =
        ::poll(&attente, 1, static_cast<int>(std::min<long long>(reste.count(), 60000)));
    if (pret < 0 && errno == EINTR) continue;
    if (pret < 0) return kLectureEchouee;
    // Only the slice has ended; the top of the loop decides whether the whole delay has.
    if (pret == 0) continue;
    const ssize_t lus = ::recv(fd, tampon, taille, 0);
    if (lus < 0 && errno == EINTR) continue;
    return lus < 0 ? kLectureEchouee : lus;
  }
}

namespace {

// Reports a failed exchange read (a closed connection needs no report).
void signalerLecture(ssize_t resultat, const char* libelle) {
  if (resultat == kLectureEchouee) console::erreurSysteme(libelle);
}

// The announced length as atoi reads it, saturated instead of overflowing; negative
// lengths count as 0.
long long lireLongueur(const char* texte) {
  // Needs a terminated text. "12abc" gives 12, "abc" gives 0 and "-5" gives 0.
  const long long longueur = std::strtoll(texte, nullptr, 10);
  return longueur < 0 ? 0 : longueur;
}

}  // namespace

void envoyerTexteLu(Wiki& wiki, int slot, const std::string& texte, const char* libelle) {
  // The length goes first, so that the client knows how much text to expect after its
  // acknowledgement.
  wiki.Envoyer(slot, std::to_string(texte.size()));
  char accuse[Wiki::kTailleRequete];
  const ssize_t lus = lireClient(wiki, slot, accuse, sizeof accuse);
  // A text sent after the delay would meet a client that no longer waits for it, and
  // its acknowledgement, should it come, would be read as a request.
  if (lus == kLectureExpiree) {
    finirEchangeExpire(wiki, slot, {});
    return;
  }
  // Only an expired delay holds the text back; after a failed read or a closed connection it is
  // still sent.
  if (lus == kLectureEchouee) console::erreurSysteme(libelle);
  wiki.Envoyer(slot, texte);
}

std::string_view refusDeLecture(const Wiki& wiki, const CategorieComposite* noeud,
                                const Utilisateur* utilisateur) {
  // Must come first, as the next tests use the node. The empty view at the end means that reading
  // is allowed.
  if (noeud == nullptr) return reponsesdoc::kArticleIntrouvable;
  if (noeud->estCategorie()) return reponsesdoc::kCatDansCategorie;
  if (!wiki.aLeDroit(Wiki::Droit::kLecture, noeud, utilisateur)) {
    return reponsesdoc::kLectureInterdite;
  }
  return {};
}

std::vector<bool> articlesLisibles(Wiki& wiki, const std::vector<std::string>& chemins,
                                   const Utilisateur* utilisateur) {
  std::vector<bool> gardes;
  gardes.reserve(chemins.size());
  Section section(wiki, kEnPartage);
  // Paths come in order, so articles of one category follow each other: its verdict is
  // kept for the next one.
  const CategorieComposite* categorie = nullptr;
  bool categorieLisible = false;
  for (const std::string& chemin : chemins) {
    const CategorieComposite* n = wiki.noeudSousVerrou(chemin);
    if (n == nullptr || n->estCategorie()) {
      // An absent node or a category still takes its place, so that flag i always answers for path
      // i.
      gardes.push_back(false);
      continue;
    }
    // The kept pointer stays usable because the shared lock is held for the whole loop. Paths out
    // of order would only cost more checks, not change the result.
    if (n->getParent() != categorie) {
      categorie = n->getParent();
      categorieLisible = wiki.aLeDroit(Wiki::Droit::kLecture, categorie, utilisateur);
    }
    gardes.push_back(categorieLisible && wiki.aLeDroit(Wiki::Droit::kLecture, n, utilisateur));
  }
  return gardes;
}

void finirEchangeExpire(Wiki& wiki, int slot, std::string_view reponse) {
  console::ligne(reponsesdoc::kDelaiDepasse);
  // The reply has to leave before the connection is marked for closing.
  if (!reponse.empty()) wiki.Envoyer(slot, reponse);
  wiki.fermerApresRequete(slot);
}

Televersement televerserTexte(Wiki& wiki, int slot, const char* libelle, std::string& texte) {
  // Turns a read that brought nothing into an outcome. Expiry is left for the caller to report and
  // finish; a closed connection ends the upload without a console line.
  const auto fin = [libelle](ssize_t resultat) {
    if (resultat == kLectureExpiree) return Televersement::kExpire;
    signalerLecture(resultat, libelle);
    return Televersement::kInterrompu;
  };
  // One byte more than is read, and zeroed, so the announced length is terminated for
  // lireLongueur.
  char tampon[Wiki::kTailleRequete + 1] = {};
  const ssize_t lus = lireClient(wiki, slot, tampon, Wiki::kTailleRequete);
  if (lus <= 0) return fin(lus);
  const long long longueur = lireLongueur(tampon);
  // Refused on the announced length alone, before any of the text is read.
  if (longueur > wiki.getParametres().tailleMaxArticle) {
    console::ligne(reponsesdoc::kTexteTropLong);
    return Televersement::kInterrompu;
  }
  std::string recu;
  // An announced length of 0 skips the loop and gives an empty, complete text.
  while (static_cast<long long>(recu.size()) < longueur) {
    char morceau[kTailleLectureTexte];
    const ssize_t n = lireClient(wiki, slot, morceau, sizeof morceau);
    if (n <= 0) return fin(n);
    // The piece is not terminated, so the search for a zero byte is bounded by what was read. A
    // piece counts only up to its first zero byte: "ab", a zero byte, then "c" adds 2 bytes.
    recu.append(morceau, ::strnlen(morceau, static_cast<std::size_t>(n)));
  }
  // The caller's string is touched only here, so an interrupted or expired upload leaves it as it
  // was.
  texte = std::move(recu);
  return Televersement::kComplet;
}

}  // namespace outilsdoc

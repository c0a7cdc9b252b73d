/*
 * Sorts the server's replies into success, refusal or notice, rewords them for the browser, and
 * builds the notices about followed items. The table kTraductions drives the rewording: noms tests
 * a row against a reply and extracts its names, and remplir puts them into the row's sentence.
 * pourNavigateur takes the first row that matches, and falls back on sorteDe, which judges by the
 * command's own success forms. longueurAvis reads the same table to find where a notice stops, so
 * a change to a row affects both the wording and the cutting of messages.
 */
#include "protocol/phrases.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "protocol/commandes.h"
#include "protocol/protocole.h"

namespace phrases {

// Whatever is neither marked nor recognised by one of the command's success forms counts as a
// refusal. A new success wording therefore needs a form in the command's entry, or it is reported
// as a failure.
Sorte sorteDe(int code, std::string_view reponse) {
  // The marker is tested before the command, so a notice that arrives where a reply was expected
  // is not taken for a refusal of that command.
  if (reponse.starts_with(protocole::kMarqueNotice) ||
      reponse.starts_with(protocole::kMarqueMessage)) {
    return Sorte::kAvis;
  }
  // A code without a command gives null, and the test below then makes the reply a refusal.
  const protocole::Commande* commande = protocole::commandeServeur(code);
  const bool succes =
      commande != nullptr &&
      std::any_of(commande->succes.begin(), commande->succes.end(),
                  [&](const protocole::FormeSucces& f) { return f.reconnait(reponse); });
  return succes ? Sorte::kSucces : Sorte::kRefus;
}

// A notice gives false just as a refusal does; a caller that must tell them apart needs sorteDe.
bool estSucces(int code, std::string_view reponse) {
  return sorteDe(code, reponse) == Sorte::kSucces;
}

// After the prefix, auteur "u", action "act" and chemin "c/d" give "u a act c/d.". The pieces are
// joined as they are, without any check or escaping.
std::string avisSuivi(std::string_view auteur, std::string_view action, std::string_view chemin) {
  std::string avis(kAvisSuivi);
  avis.append(auteur).append(" a ").append(action).append(" ").append(chemin).append(".");
  return avis;
}

// The piece carries neither the author nor the final point, which avisSuivi puts around its
// action.
std::string actionRenomme(std::string_view nouveauNom) {
  return std::string(kActionRenomme).append(nouveauNom);
}

std::string actionDeplace(std::string_view nouveauChemin) {
  return std::string(kActionDeplace).append(nouveauChemin);
}

// kDe closes the piece, so that in avisSuivi the revision stands before it and the path after it.
std::string actionRestaure(int revision) {
  return std::string(kActionRestaure).append(std::to_string(revision)).append(kDe);
}

// As with kDe above, kA stands between the file's name and the path that avisSuivi appends.
std::string actionJoint(std::string_view fichier) {
  return std::string(kActionJoint).append(fichier).append(kA);
}

// Built from the two constants that the table's "kAvisSuivi kAutresChangements" row looks for, so
// that row gets the number back as its {1}.
std::string avisAutresChangements(long long nombre) {
  return std::string(kAvisSuivi).append(std::to_string(nombre)).append(kAutresChangements);
}

}  // namespace phrases

namespace phrases {

namespace {

// As the end of a row it takes off one final point, so points inside a name are kept.
constexpr std::string_view kPoint = ".";
// A follow notice without its mark, as pourNavigateur matches notices.
constexpr std::string_view kSuivi = kAvisSuivi.substr(protocole::kMarqueNotice.size());
// One letter each: they are read in every row of the table below.
// NOLINTBEGIN(readability-identifier-naming)
constexpr Sorte R = Sorte::kRefus;
constexpr Sorte S = Sorte::kSucces;
// Rows of this sort are the ones longueurAvis can cut after. The other sorts serve there just to
// recognise a text that is already whole.
constexpr Sorte A = Sorte::kAvis;
// NOLINTEND(readability-identifier-naming)

// A whole sentence; then sentences made of pieces around names. The more specific rows
// come first: the first that recognises a reply gives its sentence.
#define ENTIERE(k, sorte, navigateur) \
  { #k, k, {}, {}, true, sorte, navigateur }
// The values fill Traduction by position, so their order must follow its fields. An empty `milieu`
// means the row has a single name. `noms` is plain text that the compiler does not check against
// the constants, so it has to be kept in step by hand.
#define AUTOUR(noms, avant, milieu, apres, sorte, navigateur) \
  { noms, avant, milieu, apres, false, sorte, navigateur }

// Order decides here. The "f#La catégorie " row stands above the plain kNExistePas row, which has
// the same ending and would otherwise take those opening words into the name. Likewise the row
// ending in kAutresChangements stands above the one that accepts anything after kSuivi. A row with
// no opening words matches any text with its ending, so a more precise row added below it would
// never be reached. Notices are compared without their mark, except kServeurComplet, which
// pourNavigateur leaves whole.
const std::vector<Traduction> kTraductions = {
    ENTIERE(kPasIdentifie, R, "Vous n'êtes pas connecté."),
    ENTIERE(kBanni, R, "Votre compte est banni."),
    ENTIERE(kSeulAdministrateur, R, "Seul l'administrateur du serveur peut faire cela."),
    ENTIERE(kArgumentsInsuffisants, R, "Il manque des informations dans la demande."),
    ENTIERE(kEchecIdentification, R, "Nom ou mot de passe incorrect."),
    ENTIERE(kEchecEcriture, R,
            "Erreur du serveur : la modification n'a pas pu être enregistrée, elle sera perdue "
            "au redémarrage."),
    ENTIERE(kGroupeInexistant, R, "Ce groupe n'existe pas."),
    ENTIERE(kDejaEnAttente, R, "Vous attendez déjà d'être accepté dans un autre groupe."),
    ENTIERE(kServeurComplet, A, "Le serveur est complet, réessayez plus tard."),
    ENTIERE(kCategorieIntrouvable, R, "Cette catégorie n'existe pas."),
    ENTIERE(kPremiereLettrePoint, R, "Le nom d'une catégorie ne peut pas commencer par un point."),
    ENTIERE(kNomInvalide, R, "Ce nom n'est pas valide."),
    ENTIERE(kCategorieExiste, R, "Une catégorie porte déjà ce nom."),
    ENTIERE(kArticleExiste, R,
            "Un article porte déjà ce nom : choisissez-en un autre ou modifiez celui-ci."),
    ENTIERE(kChercherDansFichier, R, "On ne cherche que dans une catégorie."),
    ENTIERE(kLsDansArticle, R, "C'est un article, pas une catégorie."),
    ENTIERE(kMdArtSurCategorie, R, "C'est une catégorie : modifiez-la depuis sa page."),
    ENTIERE(kArticleIntrouvable, R, "Cet article n'existe pas."),
    ENTIERE(kCatDansCategorie, R, "C'est une catégorie, pas un article."),
    ENTIERE(kLectureInterdite, R, "Vous n'avez pas le droit de lire cet article."),
    ENTIERE(kTexteTropLong, R, "Texte refusé : il dépasse la taille maximale d'un article."),
    ENTIERE(kTexteNonEnregistre, R, "Délai dépassé : le texte n'a pas été enregistré."),
    ENTIERE(kArticleNonCree, R, "Délai dépassé : l'article n'a pas été créé."),
    ENTIERE(kNomInvisible, R,
            "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible."),
    ENTIERE(kNomPris, R, "Ce nom est déjà pris."),
    ENTIERE(kRevisionIntrouvable, R, "Cette révision n'existe pas."),
    ENTIERE(kAucuneDifference, A, "Les deux versions sont identiques."),
    ENTIERE(kAucunePageIci, A, "Aucune page ne mène ici."),
    ENTIERE(kCorbeilleVide, A, "La corbeille est vide."),
    ENTIERE(kRienARetablir, R, "Rien à rétablir sous ce nom."),
    ENTIERE(kElementExiste, R, "Un élément porte déjà ce nom."),
    ENTIERE(kDansElleMeme, R, "Une catégorie ne peut pas être déplacée dans elle-même."),
    ENTIERE(kAncienMotDePasseIncorrect, R, "Ancien mot de passe incorrect."),
    ENTIERE(kEstProprietaire, R,
            "Vous êtes le propriétaire de ce groupe : pour le quitter, supprimez-le."),
    ENTIERE(kAdministrateurNonBannissable, R, "L'administrateur ne peut pas être banni."),
    ENTIERE(kCategorieCreee, S, "La catégorie a été créée."),
    ENTIERE(kCategorieModifiee, S, "La catégorie a été modifiée."),
    ENTIERE(kArticleModifie, S, "L'article a été modifié."),
    ENTIERE(kMessageEnvoye, S, "Message envoyé."),
    ENTIERE(kMessageNonRemis, R,
            "Message non envoyé : la file des messages est pleine, réessayez plus tard."),
    ENTIERE(kPartiDuGroupe, S, "Vous avez quitté votre groupe."),
    ENTIERE(kEnregistrementReussi, S, "Les données ont été enregistrées."),
    ENTIERE(kRedemarrage, S, "Les données ont été enregistrées ; le serveur redémarre."),
    ENTIERE(kMotDePasseChange, S, "Mot de passe changé."),
    AUTOUR("kNonTrouveDans kEtSousCategories", {}, kNonTrouveDans, kEtSousCategories, R,
           "Rien ne s'appelle « {1} » dans « {2} » ni dans ses sous-catégories."),
    AUTOUR("kNonTrouveDans", {}, kNonTrouveDans, kPoint, R,
           "Rien ne s'appelle « {1} » dans « {2} »."),
    AUTOUR("kDroitSupprimer", kDroitSupprimer, {}, kPoint, R,
           "Vous n'avez pas le droit de supprimer « {1} »."),
    AUTOUR("kNExistePas", "f#La catégorie ", {}, kNExistePas, R,
           "La catégorie « {1} » n'existe pas."),
    AUTOUR("kNExistePas", {}, {}, kNExistePas, R, "« {1} » n'existe pas."),
    AUTOUR("kNonTrouve", {}, {}, kNonTrouve, R, "« {1} » est introuvable."),
    AUTOUR("kDroitModifier", kDroitModifier, {}, kPoint, R,
           "Vous n'avez pas le droit de modifier « {1} »."),
    AUTOUR("kEnCoursDeModification", {}, {}, kEnCoursDeModification, R,
           "« {1} » est en cours de modification par quelqu'un d'autre, réessayez dans un "
           "moment."),
    AUTOUR("kPrefixeDelaiDepasse", kPrefixeDelaiDepasse, {}, {}, R, "Délai dépassé : {1}"),
    AUTOUR("kDroitCreerArticle", kDroitCreerArticle, {}, kPoint, R,
           "Vous n'avez pas le droit de créer un article dans « {1} »."),
    AUTOUR("kBienEnregistre", {}, {}, kBienEnregistre, S, "L'article « {1} » a été créé."),
    AUTOUR("kGroupeRenomme", {}, kGroupeRenomme, kPoint, S,
           "Le groupe « {1} » s'appelle désormais « {2} »."),
    AUTOUR("kBienModifie", {}, {}, kBienModifie, S, "« {1} » a été enregistré."),
    AUTOUR("kBienSupprime", {}, kBienSupprime, kPoint, S, "Le groupe « {1} » a été supprimé."),
    AUTOUR("kBienSupprime", {}, {}, kBienSupprime, S, "« {1} » a été supprimé."),
    AUTOUR("kMessageTropLong kMessageTropLongFin", kMessageTropLong, {}, kMessageTropLongFin, R,
           "Le message est trop long : {1} caractères au plus."),
    AUTOUR("kGroupeCree kBienCree", kGroupeCree, {}, kBienCree, S, "Le groupe « {1} » a été créé."),
    AUTOUR("kEnAttenteDeValidation", kEnAttenteDeValidation, {}, kPoint, S,
           "Votre demande pour rejoindre le groupe « {1} » attend l'accord de son "
           "propriétaire."),
    AUTOUR("kMembreAjoute kBienAjoute", kMembreAjoute, {}, kBienAjoute, S,
           "{1} fait maintenant partie de votre groupe."),
    AUTOUR("kMembreBanni kDuGroupe", kMembreBanni, {}, kDuGroupe, S,
           "{1} ne fait plus partie de votre groupe."),
    AUTOUR("kDemandeDeBannir kDesMembres", kDemandeDeBannir, {}, kDesMembres, S,
           "Vous avez signalé {1} à l'administrateur."),
    AUTOUR("kDemandeDeBannir kDesArticles", kDemandeDeBannir, {}, kDesArticles, S,
           "Vous avez signalé l'article « {1} » à l'administrateur."),
    AUTOUR("kDebanni", kDebanni, {}, kPoint, S, "« {1} » n'est plus signalé."),
    AUTOUR("kRestaure", {}, kRestaure, kPoint, S, "« {1} » a été restauré à la révision {2}."),
    AUTOUR("kRetabli", {}, {}, kRetabli, S, "« {1} » a été rétabli."),
    AUTOUR("kDeplaceDans", {}, kDeplaceDans, kPoint, S, "« {1} » a été déplacé dans « {2} »."),
    AUTOUR("kSauvegardeEcrite kOctets", kSauvegardeEcrite, {}, kOctets, S,
           "Sauvegarde écrite : {1} octets)."),
    ENTIERE(kDansUnFichier, R, "C'est un article : on ne crée un article que dans une catégorie."),
    ENTIERE(kAucunFichier, A, "Aucun fichier n'est joint à cette catégorie."),
    ENTIERE(kFichierIntrouvable, R, "Ce fichier n'existe pas."),
    ENTIERE(kLectureCategorieInterdite, R, "Vous n'avez pas le droit de lire cette catégorie."),
    ENTIERE(kFichierNonEcrit, R,
            "Erreur du serveur : le fichier n'a pas pu être écrit, rien n'a été gardé."),
    ENTIERE(kFichierIncomplet, R,
            "Le fichier n'est arrivé qu'en partie : rien n'a été gardé, envoyez-le de nouveau."),
    AUTOUR("kFichierTropVolumineux kOctetsAuPlus", kFichierTropVolumineux, {}, kOctetsAuPlus, R,
           "Fichier trop volumineux : {1} octets au plus."),
    AUTOUR("kFichier kJoint", kFichier, {}, kJoint, S, "Le fichier « {1} » est joint."),
    AUTOUR("kFichier kSupprime", kFichier, {}, kSupprime, S, "Le fichier « {1} » a été supprimé."),
    AUTOUR("kSauvegardeImpossible", kSauvegardeImpossible, {}, {}, R,
           "Sauvegarde impossible : {1}"),
    AUTOUR("kVousSuivezDeja", kVousSuivezDeja, {}, kPoint, R, "Vous suivez déjà « {1} »."),
    AUTOUR("kVousSuivez", kVousSuivez, {}, kPoint, S, "Vous suivez maintenant « {1} »."),
    AUTOUR("kVousNeSuivezPlus", kVousNeSuivezPlus, {}, kPoint, S, "Vous ne suivez plus « {1} »."),
    AUTOUR("kVousNeSuivezPas", kVousNeSuivezPas, {}, kPoint, R, "Vous ne suivez pas « {1} »."),
    ENTIERE(kVousNeSuivezRien, A, "Vous ne suivez rien."),
    // The follows' notices are already written for a person, once their mark is dropped.
    AUTOUR("kAvisSuivi kAutresChangements", kSuivi, {}, kAutresChangements, A,
           "Suivi : {1} autres changements dans ce que vous suivez depuis votre dernière "
           "visite."),
    AUTOUR("kAvisSuivi kActionCree kActionModifie kActionRenomme kActionSupprime kActionDroits "
           "kActionRestaure kActionJoint kDe kA kActionDeplace kActionRetabli",
           kSuivi, {}, {}, A, "Suivi : {1}"),
    AUTOUR("kAccepteDansLeGroupe", kAccepteDansLeGroupe, {}, kPoint, A,
           "Vous avez été accepté dans le groupe « {1} »."),
    AUTOUR("kDemandesDEntree", {}, {}, kDemandesDEntree, A,
           "Demandes pour rejoindre votre groupe : {1}. Acceptez-les depuis la page des "
           "groupes."),
    AUTOUR("kVousEtesDenonce kVerifieraHistorique kVotreMessage", kVousEtesDenonce,
           kVerifieraHistorique, kVotreMessage, A,
           "Un utilisateur vous a signalé. L'administrateur {1} va examiner votre compte ; "
           "vous pouvez lui écrire un message."),
    AUTOUR("kMembreDenonce kMembreDenonceFin", kMembreDenonce, {}, kMembreDenonceFin, A,
           "Un membre a été signalé : {1}. Son historique est dans les fichiers du serveur."),
};

#undef ENTIERE
#undef AUTOUR

// The names a row finds in `reponse`, or nothing when it does not recognise it.
std::optional<std::pair<std::string_view, std::string_view>> noms(const Traduction& t,
                                                                  std::string_view reponse) {
  if (t.entiere) {
    // A whole sentence has to be equal to the byte, so one with something glued behind it is not
    // recognised here.
    if (reponse != t.avant) return std::nullopt;
    // A pair of empty names is still a match; only nullopt means the row does not fit.
    return std::pair<std::string_view, std::string_view>{};
  }
  // Keeps the opening and closing words from sharing bytes. With "ab" and "bc", the reply "abc"
  // passes both tests below, but its 3 bytes are fewer than 4; without this check remove_suffix
  // would take more than is left.
  if (reponse.size() < t.avant.size() + t.milieu.size() + t.apres.size()) return std::nullopt;
  if (!reponse.starts_with(t.avant) || !reponse.ends_with(t.apres)) return std::nullopt;
  // The names are views into `reponse`, so they are valid as long as its bytes are.
  std::string_view nomme = reponse.substr(t.avant.size());
  nomme.remove_suffix(t.apres.size());
  // This case has to leave before the search: finding an empty string succeeds at 0 and would put
  // the whole name in second place.
  if (t.milieu.empty()) return std::pair{nomme, std::string_view()};
  // The first occurrence separates the names, so the middle words may appear again in the second
  // name but not in the first. With "|" as the middle, "a|b|c" gives "a" and "b|c".
  const std::size_t m = nomme.find(t.milieu);
  if (m == std::string_view::npos) return std::nullopt;
  return std::pair{nomme.substr(0, m), nomme.substr(m + t.milieu.size())};
}

// The scan runs over the model alone, so a name that itself contains "{2}" is inserted as it
// stands and not replaced in turn.
std::string remplir(std::string_view modele, std::string_view premier, std::string_view second) {
  // The edit's reply follows the "#t" of its exchange where a client joins the two.
  if (premier.starts_with("#t")) premier.remove_prefix(2);
  std::string texte;
  for (std::size_t i = 0; i < modele.size(); ++i) {
    // Near the end substr just returns fewer characters, which cannot equal a placeholder. A match
    // thus guarantees that modele[i + 1] exists.
    if (modele.substr(i, 3) == "{1}" || modele.substr(i, 3) == "{2}") {
      texte.append(modele[i + 1] == '1' ? premier : second);
      // Together with the loop's own step this passes the three characters. In "a{1}b" the match
      // is at 1, i becomes 3, then 4, and "b" is copied next.
      i += 2;
    } else {
      // Copying byte by byte keeps accented letters intact, since their bytes follow one another
      // unchanged.
      texte += modele[i];
    }
  }
  return texte;
}

}  // namespace

const std::vector<Traduction>& traductions() { return kTraductions; }

// `texte` comes without its "99#", as decouperMarque passes it, and the length returned does not
// count the mark. npos means there is nothing to cut, and the caller then keeps the text in one
// piece.
std::size_t longueurAvis(std::string_view texte) {
  for (const Traduction& t : kTraductions) {
    // A text that some row already accounts for from end to end is left alone. All sorts of rows
    // are tried, not just the notices.
    if (noms(t, texte)) return std::string_view::npos;
  }
  for (const Traduction& t : kTraductions) {
    // A row without opening words is passed over, because any text starts with an empty string and
    // nothing would show that the notice begins here.
    if (t.sorte != Sorte::kAvis || t.avant.empty() || !texte.starts_with(t.avant)) continue;
    // The sentence is its own length: one of 20 bytes at the head of a text of 26 gives 20, and
    // the other 6 become a separate piece.
    if (t.entiere) return t.avant.size() < texte.size() ? t.avant.size() : std::string_view::npos;
    // Without closing words the row offers no place to cut.
    if (t.apres.empty()) continue;
    // The last occurrence is taken so that a point inside a name does not end the notice early.
    // With "P " and "." around the name, "P a.b.ok" has its last point at 5, giving 6 and leaving
    // "ok".
    const std::size_t fin = texte.rfind(t.apres);
    // Closing words found within the opening ones do not count as the end of the notice.
    if (fin == std::string_view::npos || fin < t.avant.size()) continue;
    const std::size_t longueur = fin + t.apres.size();
    // Reaching the end of the text means nothing is glued behind, so the later rows are still
    // tried.
    if (longueur < texte.size()) return longueur;
  }
  return std::string_view::npos;
}

// A recognised reply takes both its sentence and its sort from the row, without looking at `code`,
// which matters only when no row fits.
PourNavigateur pourNavigateur(int code, std::string_view reponse) {
  std::string_view texte = reponse;
  // kServeurComplet is compared before anything is removed, because its row must equal the whole
  // constant. A user's message keeps its own mark, since only the notice's is dropped.
  if (texte.starts_with(protocole::kMarqueNotice) && texte != kServeurComplet) {
    texte.remove_prefix(protocole::kMarqueNotice.size());
  }
  for (const Traduction& t : kTraductions) {
    if (const auto trouves = noms(t, texte)) {
      return {remplir(t.navigateur, trouves->first, trouves->second), t.sorte};
    }
  }
  // The text is shown without the notice's mark, but sorteDe gets the full reply: the mark is what
  // makes it a notice, and without it the reply would be judged as the command's answer.
  return {std::string(texte), sorteDe(code, reponse)};
}

}  // namespace phrases

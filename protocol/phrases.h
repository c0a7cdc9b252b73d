#pragma once

#include <string>
#include <string_view>
#include <vector>

// The sentences of the server's replies, each written once for the server that sends it
// and the clients that read it, and the forms by which a client tells a success from a
// refusal without guessing from the words.
namespace phrases {

enum class Sorte {
  kSucces,  // the change is made (and durable)
  kRefus,   // nothing was changed, for the reason the sentence gives
  kAvis,    // a notice: neither, the server tells something
};

// --- Refusals and notices shared by several commands --------------------------------

inline constexpr std::string_view kPasIdentifie = "Vous n'êtes pas identifié !!";
inline constexpr std::string_view kBanni = "Vous êtes bannis !!";
inline constexpr std::string_view kSeulAdministrateur =
    "Seul l'administrateur du serveur peut effectuer cette opération.";
inline constexpr std::string_view kArgumentsInsuffisants = "Arguments insuffisants.";
inline constexpr std::string_view kEchecIdentification = "f";
// The reply of a change whose record could not be written to wiki.db.
inline constexpr std::string_view kEchecEcriture =
    "Erreur serveur : le changement n'a pas pu être enregistré, il sera perdu au redémarrage.";
// A group name that no group of the root group has (rmGrp, mdGrp, rjGrp).
inline constexpr std::string_view kGroupeInexistant = "Ce groupe n'existe pas.";
// mkGrp and rjGrp by a user who already stands on a waiting list.
inline constexpr std::string_view kDejaEnAttente =
    "Vous êtes déjà en attente de validation pour entrer dans un autre groupe.";

// The notice to a connection that arrives while every slot of the server is taken.
inline constexpr std::string_view kServeurComplet =
    "99#Le serveur est complet, veuillez réessayer plus tard.";

// The document commands'.
inline constexpr std::string_view kCategorieIntrouvable =
    "La catégorie dans laquelle vous êtes n'existe pas.";
inline constexpr std::string_view kPremiereLettrePoint =
    "Vous n'avez pas le droit de créer une catégorie avec comme première lettre un \".\".";
inline constexpr std::string_view kNomInvalide = "Nom invalide.";
// mkArt's (joindre shares it, and kDroitCreerArticle below): a path that names an article.
inline constexpr std::string_view kDansUnFichier = "Vous vous trouvez dans un fichier :~)??";
inline constexpr std::string_view kCategorieExiste = "Cette catégorie existe déjà.";
inline constexpr std::string_view kArticleExiste =
    "Cet article existe déjà veuillez changer de nom ou le modifier.";
inline constexpr std::string_view kDroitSupprimer = "Vous n'avez pas le droit de supprimer ";
inline constexpr std::string_view kNonTrouveDans = " non trouvé dans ";
inline constexpr std::string_view kEtSousCategories = " et ses sous-catégories.";
inline constexpr std::string_view kChercherDansFichier =
    "Vous ne pouvez pas chercher dans un fichier.";
inline constexpr std::string_view kNExistePas = " n'existe pas.";
inline constexpr std::string_view kLsDansArticle = "f#Vous ne pouvez pas entrer dans un article.";
// The refusals of mdArt before its exchange, in their order (restaurer shares them).
inline constexpr std::string_view kNonTrouve = " non trouvé.";
inline constexpr std::string_view kMdArtSurCategorie =
    "Pour modifier une catégorie veuillez entrer la commande mdCat";
inline constexpr std::string_view kDroitModifier = "Vous n'avez pas le droit de modifier ";
inline constexpr std::string_view kEnCoursDeModification =
    " est actuellement en cours de modification.";
// The refusals of cat, in the order of its checks (the history commands share them).
inline constexpr std::string_view kArticleIntrouvable = "Article non trouvé.";
inline constexpr std::string_view kCatDansCategorie =
    "Pour entrer dans une catégorie veuillez entrer la commande cd.";
inline constexpr std::string_view kLectureInterdite =
    "Vous n'avez pas le droit de lire cet article.";
inline constexpr std::string_view kTexteTropLong =
    "Texte refusé : la longueur annoncée dépasse la taille maximale d'un article.";
// The replies of an upload that the server's inactivity delay cut (mdArt's edit, mkArt's
// new article), after which the server ends the connection; both start with the prefix.
inline constexpr std::string_view kPrefixeDelaiDepasse = "Délai dépassé : ";
inline constexpr std::string_view kTexteNonEnregistre =
    "Délai dépassé : le texte n'a pas été enregistré.";
inline constexpr std::string_view kArticleNonCree = "Délai dépassé : l'article n'a pas été créé.";
// The refusals of a new name (users, groups, categories, articles) that is not visible,
// and of a new user name that passes for one in use (case and Latin accents ignored).
inline constexpr std::string_view kNomInvisible =
    "Nom invalide : pas d'espace au début ni à la fin, ni de caractère invisible.";
inline constexpr std::string_view kNomPris = "Ce nom est déjà pris.";
// The history's.
inline constexpr std::string_view kRevisionIntrouvable = "Révision introuvable.";
inline constexpr std::string_view kAucuneDifference = "Aucune différence.";
// liens: no article the user may read links to the one named.
inline constexpr std::string_view kAucunePageIci = "Aucune page ne mène ici.";

// The attached files'.
inline constexpr std::string_view kFichierTropVolumineux =
    "Fichier trop volumineux : ";  // then the limit, kOctetsAuPlus
inline constexpr std::string_view kOctetsAuPlus = " octets au plus.";
inline constexpr std::string_view kAucunFichier = "Aucun fichier.";
inline constexpr std::string_view kFichierIntrouvable = "Fichier introuvable.";
inline constexpr std::string_view kLectureCategorieInterdite =
    "Vous n'avez pas le droit de lire cette catégorie.";
// The reply of an upload that could not reach the disk, or did not arrive whole before
// the connection failed or went silent: nothing was kept.
inline constexpr std::string_view kFichierNonEcrit =
    "Erreur serveur : le fichier n'a pas pu être écrit, rien n'a été gardé.";
inline constexpr std::string_view kFichierIncomplet =
    "Fichier reçu en partie seulement : rien n'a été gardé.";
// The trash's and the moves'.
inline constexpr std::string_view kCorbeilleVide = "La corbeille est vide.";
inline constexpr std::string_view kRienARetablir = "Rien à rétablir sous ce nom.";
inline constexpr std::string_view kElementExiste = "Un élément de ce nom existe déjà.";
inline constexpr std::string_view kDansElleMeme =
    "Une catégorie ne peut pas être déplacée dans elle-même.";
inline constexpr std::string_view kDroitCreerArticle =
    "Vous n'avez pas le droit de créer un article dans la catégorie ";  // then the name, "."
inline constexpr std::string_view kAncienMotDePasseIncorrect = "Ancien mot de passe incorrect.";
// Follows (codes 45 to 47): a node that does not exist and one the requester may not
// read get the same refusal, NAME then kNonTrouve.
inline constexpr std::string_view kVousSuivez = "Vous suivez ";  // then the name, "."
inline constexpr std::string_view kVousSuivezDeja = "Vous suivez déjà ";
inline constexpr std::string_view kVousNeSuivezPlus = "Vous ne suivez plus ";
inline constexpr std::string_view kVousNeSuivezPas = "Vous ne suivez pas ";
inline constexpr std::string_view kVousNeSuivezRien = "Vous ne suivez rien.";
// The notice of a change to what a user follows: kAvisSuivi, the author, " a ", the
// action, " ", the node's path (before the change), ".".
inline constexpr std::string_view kAvisSuivi = "99#Suivi : ";
inline constexpr std::string_view kActionCree = "créé";
inline constexpr std::string_view kActionModifie = "modifié";
inline constexpr std::string_view kActionRenomme = "renommé en ";  // then the new name
inline constexpr std::string_view kActionSupprime = "supprimé";
inline constexpr std::string_view kActionDroits = "changé les droits de";
inline constexpr std::string_view kActionRestaure = "restauré la révision ";  // N, kDe
inline constexpr std::string_view kActionJoint = "joint le fichier ";         // then NAME, kA
inline constexpr std::string_view kDe = " de";
inline constexpr std::string_view kA = " à";
// After the first kAvisSuiviMax waiting notices: kAvisSuivi, K, kAutresChangements.
inline constexpr int kAvisSuiviMax = 20;
inline constexpr std::string_view kAutresChangements =
    " autres changements dans ce que vous suivez depuis votre dernière visite.";

std::string avisSuivi(std::string_view auteur, std::string_view action, std::string_view chemin);
std::string actionRenomme(std::string_view nouveauNom);
// A move (code 51): "déplacé vers " then the node's new path; a restore from the trash.
inline constexpr std::string_view kActionDeplace = "déplacé vers ";
inline constexpr std::string_view kActionRetabli = "rétabli";
std::string actionDeplace(std::string_view nouveauChemin);
std::string actionRestaure(int revision);
std::string actionJoint(std::string_view fichier);
std::string avisAutresChangements(long long nombre);

// The groups' and the denunciations' (notices start with the "99#" mark).
inline constexpr std::string_view kEstProprietaire =
    "Vous êtes le propriétaire du groupe. Veuillez entrer la commande rmGrp pour supprimer "
    "votre groupe.";
inline constexpr std::string_view kAdministrateurNonBannissable =
    "L'administrateur ne peut pas être bannis.";
inline constexpr std::string_view kAccepteDansLeGroupe =
    "Vous venez d'être accepter dans le groupe ";     // then the name, "."
inline constexpr std::string_view kDemandesDEntree =  // after the count
    " utilisateur(s) souhaite(nt) entrer dans votre groupe, veuillez entrer la commande "
    "<accepter pseudo> pour voir le pseudo tapez <ls -mg>.";
inline constexpr std::string_view kVousEtesDenonce =
    "Vous avez été dénoncé par un utilisateur. L'admin ";  // admin, kVerifieraHistorique
inline constexpr std::string_view kVerifieraHistorique =
    " va vérifier votre historique. Vous pouvez lui envoyer un message (mail s'il est "
    "hors-ligne) avec la commande <send ";  // then admin, kVotreMessage
inline constexpr std::string_view kVotreMessage = " votre message>.";
inline constexpr std::string_view kMembreDenonce =
    "Un membre a été dénoncé. Regardez dans le dossier \"Utilisateur\" et plus "
    "particulièrement le fichier \"";  // then the name, kMembreDenonceFin
inline constexpr std::string_view kMembreDenonceFin =
    "\". Vous pourez retrouver son pseudo en tapant <ls -mg>.";

// --- Successes -----------------------------------------------------------------------
// A success that names something is the text before it, the name, the text after it.

inline constexpr std::string_view kCategorieCreee = "Catégorie créée.";
inline constexpr std::string_view kCategorieModifiee = "Catégorie modifiée.";
inline constexpr std::string_view kArticleModifie = "Article modifiée.";
inline constexpr std::string_view kBienEnregistre = " bien enregistré.";  // after the name
inline constexpr std::string_view kBienModifie = " bien modifié.";        // after the name
inline constexpr std::string_view kBienSupprime = " est bien supprimé";   // after the name
inline constexpr std::string_view kMessageEnvoye = "Message bien envoyé.";
// A message the queue could not take within its wait: nothing was delivered.
inline constexpr std::string_view kMessageNonRemis =
    "Message non envoyé : la file des messages est pleine, réessayez plus tard.";
// A message longer than the queue carries with its heading: "…" N "…".
inline constexpr std::string_view kMessageTropLong = "Le message est trop long : ";
inline constexpr std::string_view kMessageTropLongFin = " caractères au plus.";
inline constexpr std::string_view kGroupeCree = "Groupe ";  // then the name, kBienCree
inline constexpr std::string_view kBienCree = " bien créé.";
inline constexpr std::string_view kGroupeRenomme = " est bien modifié en ";  // between names
inline constexpr std::string_view kEnAttenteDeValidation =
    "Vous êtes en attente de validation pour entrer dans le groupe ";  // then the name, "."
inline constexpr std::string_view kMembreAjoute = "Le membre ";        // then kBienAjoute
inline constexpr std::string_view kBienAjoute = " a bien été ajouté dans votre groupe.";
inline constexpr std::string_view kPartiDuGroupe = "Vous êtes partis de votre groupe.";
inline constexpr std::string_view kMembreBanni = "Vous avez bannis ";  // then kDuGroupe
inline constexpr std::string_view kDuGroupe = " de votre groupe.";
inline constexpr std::string_view kDemandeDeBannir = "Vous avez demandé à bannir ";
inline constexpr std::string_view kDesMembres = " des membres.";
inline constexpr std::string_view kDesArticles = " des articles.";
inline constexpr std::string_view kDebanni = "Vous avez débanni ";         // then the name, "."
inline constexpr std::string_view kRestaure = " restauré à la révision ";  // name, number
inline constexpr std::string_view kEnregistrementReussi =
    "L'enregistrement des données c'est bien déroulé.";
inline constexpr std::string_view kRedemarrage =
    "L'enregistrement des données c'est bien déroulé... Redémarrage";
inline constexpr std::string_view kFichier = "Fichier ";  // then the name, then:
inline constexpr std::string_view kJoint = " joint.";
inline constexpr std::string_view kSupprime = " supprimé.";
inline constexpr std::string_view kRetabli = " rétabli.";           // after the name
inline constexpr std::string_view kDeplaceDans = " déplacé dans ";  // between name and path
inline constexpr std::string_view kMotDePasseChange = "Mot de passe changé.";
// The backup's reply (also the console line of an automatic one): the archive's path in
// the data directory and its size follow, or the reason of the failure.
inline constexpr std::string_view kSauvegardeEcrite = "Sauvegarde écrite : ";
inline constexpr std::string_view kOctets = " octets).";  // after " (" and the size
inline constexpr std::string_view kSauvegardeImpossible = "Sauvegarde impossible : ";
// The identification's success: "t" then the root's name.
inline constexpr char kIdentifie = 't';

// A reply as a browser shows it: a sentence for a person (no command names, no "<ls -mg>",
// no "#t"), with its kind.
struct PourNavigateur {
  std::string texte;
  Sorte sorte = Sorte::kRefus;
};
// The browser's sentence for the reply `reponse` of command `code` (a notice's "99#" mark
// dropped): from the table of the server's sentences; a reply the table does not know is
// given as it is. Its kind: the table's, or sorteDe's for a reply it does not know.
PourNavigateur pourNavigateur(int code, std::string_view reponse);

// The length of the server's notice that `texte` (a "99#" notice without its mark) starts
// with, when more follows it: the end of a reply that one read brought glued behind it.
// npos when `texte` is one whole sentence of the table, or starts with no notice of it. A
// notice around a name ends at the last place its closing words stand.
std::size_t longueurAvis(std::string_view texte);

// One row of the table: a server sentence (the reply is `avant` alone when `entiere`,
// else `avant`, a name, `milieu` and a second name when it is not empty, `apres`), the
// constants of this file it is made of, its kind and the browser's sentence ("{1}" and
// "{2}" where the names go).
struct Traduction {
  std::string_view constantes;
  std::string_view avant;
  std::string_view milieu;
  std::string_view apres;
  bool entiere;
  Sorte sorte;
  std::string_view navigateur;
};
const std::vector<Traduction>& traductions();

// The kind of the reply `reponse` of command `code`: a success when it has one of the
// command's success forms, a refusal otherwise.
Sorte sorteDe(int code, std::string_view reponse);
bool estSucces(int code, std::string_view reponse);

}  // namespace phrases

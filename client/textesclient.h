/*
 * Gathers the French sentences and sentence pieces the client shows on its own behalf, as
 * compile-time views. A piece that ends in a space is completed by the code that shows it, with a
 * name, a path or a reason, and often a final full stop; the others stand alone. Being inline, the
 * constants can be included in several source files and still have one definition. A caller that
 * joins pieces with + first turns one into a std::string, as the article and file commands do.
 */
#pragma once

#include <string_view>

// The client's own sentences, each written once.
namespace textesclient {

inline constexpr std::string_view kMarqueMessage = "[message] ";
inline constexpr std::string_view kMarqueNotice = "[avis] ";
inline constexpr std::string_view kMarqueServeur = "[serveur] ";

inline constexpr std::string_view kPasConnecte = "Pas connecté au serveur.";
inline constexpr std::string_view kServeurParti = "Le serveur a fermé la connexion.";
inline constexpr std::string_view kPasDeReponse = "Le serveur n'a pas répondu à temps.";
inline constexpr std::string_view kCommandeInconnue = "Commande inconnue : ";
// Starts with the full stop that closes the sentence before it, so it can only follow other text.
inline constexpr std::string_view kLaPlusProche = ". La plus proche est ";
// The command's usage follows. mdArt shows it for too many arguments, and rmArt also for a second
// argument it does not know.
inline constexpr std::string_view kMauvaisNombre = "Nombre d'arguments incorrect. Usage : ";
inline constexpr std::string_view kDroitsInvalides =
    "Droits invalides : il faut neuf caractères 0 ou 1, dans l'ordre deu dlu dsu deg dlg dsg deo "
    "dlo dso.";
inline constexpr std::string_view kFichierIllisible = "Impossible de lire le fichier ";
inline constexpr std::string_view kFichierNonEcrit = "Impossible d'écrire le fichier ";
// Goes between a byte count and a path, hence the space at both ends: telecharger gives "a.pdf :
// 2048 octets écrits dans a.pdf."
inline constexpr std::string_view kOctetsEcrits = " octets écrits dans ";
// For a text read from a file, which is refused; a text from the editor is stripped and sent, with
// the next sentence.
inline constexpr std::string_view kOctetNul =
    "Le texte contient un octet nul, que le serveur ne sait pas recevoir.";
inline constexpr std::string_view kOctetsNulsRetires =
    "Le texte contenait des octets nuls ; ils ont été retirés avant l'envoi.";
// The starting text is empty for a new article and the current text for an edited one.
inline constexpr std::string_view kEditeurEchec =
    "L'éditeur a échoué ; le texte envoyé est celui de départ.";
inline constexpr std::string_view kIdentifie = "Vous êtes identifié en tant que ";
inline constexpr std::string_view kInscrit = "Compte créé ; vous êtes identifié en tant que ";
inline constexpr std::string_view kIdentificationRefusee =
    "Identification refusée : pseudo ou mot de passe incorrect.";
inline constexpr std::string_view kInscriptionRefusee =
    "Inscription refusée : ce pseudo est déjà pris.";
inline constexpr std::string_view kArret =
    "Le serveur s'est arrêté ; il redémarre dans environ 65 secondes.";
inline constexpr std::string_view kReponseInattendue = "Réponse inattendue du serveur : ";
inline constexpr std::string_view kGuillemet = "Guillemet non fermé.";
inline constexpr std::string_view kMotDePasse = "Mot de passe : ";
inline constexpr std::string_view kMotDePasseAbandonne = "Saisie du mot de passe abandonnée.";
inline constexpr std::string_view kAncienMotDePasse = "Ancien mot de passe : ";
inline constexpr std::string_view kNouveauMotDePasse = "Nouveau mot de passe : ";
inline constexpr std::string_view kConfirmationMotDePasse = "Nouveau mot de passe, encore : ";
inline constexpr std::string_view kMotsDePasseDifferents =
    "Les deux saisies du nouveau mot de passe diffèrent : rien n'est changé.";
inline constexpr std::string_view kMotDePasseVide =
    "Le nouveau mot de passe est vide : rien n'est changé.";
// After an upload that the server's deadline cut: where the text is. The connection made
// again (after that cut, or at the next command once the server closed it).
inline constexpr std::string_view kTexteGarde = "Votre texte n'est pas perdu : il est dans ";
// The system's error text and a full stop follow.
inline constexpr std::string_view kTexteNonGarde =
    "Votre texte n'a pas pu être gardé dans un fichier : ";
inline constexpr std::string_view kReconnecte =
    "Connexion rétablie ; vous êtes de nouveau identifié en tant que ";
inline constexpr std::string_view kConnexionRetablie = "Connexion au serveur rétablie.";
inline constexpr std::string_view kReconnexionImpossible =
    "La connexion n'a pas pu être rétablie : ";

}  // namespace textesclient

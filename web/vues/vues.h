#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/pages.h"
#include "web/html.h"
#include "web/listesgroupes.h"
#include "web/pagesliees.h"
#include "web/reponses.h"
#include "web/revisions.h"
#include "web/sessionweb.h"

struct Edition;

// The pages' contents, each in a file of its own (web/vues/<page>.cpp): what a handler
// asked the wiki server goes in, the page's HTML comes out, every outside text escaped by
// `Html`. A view asks nothing and changes nothing; the frame around it is pages::cadre.
namespace vues {

using Noms = std::vector<std::string>;

// The address prefixes of the node pages.
inline constexpr std::string_view kPrefixeWiki = "/wiki/";
inline constexpr std::string_view kPrefixeBrut = "/brut/";
inline constexpr std::string_view kPrefixeDroits = "/droits/";
inline constexpr std::string_view kPrefixeEdition = "/edition/";
inline constexpr std::string_view kPrefixeNouvelArticle = "/nouvel-article/";
inline constexpr std::string_view kPrefixeAction = "/action/";
inline constexpr std::string_view kPrefixeHistorique = "/historique/";
inline constexpr std::string_view kPrefixeRevision = "/revision/";
inline constexpr std::string_view kPrefixeDiff = "/diff/";
inline constexpr std::string_view kPrefixeCorbeille = "/corbeille/";
inline constexpr std::string_view kPrefixeDeplacer = "/deplacer/";

inline constexpr std::string_view kChampInterdit =
    "Les noms et les messages ne peuvent contenir ni « # » ni retour à la ligne.";

// The node path of a listing ("root/cours/notes", or without the root) as the names of
// its address.
Noms nomsDuChemin(const std::string& chemin, const std::string& racine);

// connexion.cpp: the sign-in and registration forms, which lead to `retour` once in (the
// root when empty), with the name of a refused try in its box.
Html connexion(const SessionWeb& s, const std::string& retour);

// categorie.cpp: a category's elements, with their rename and remove forms, and the
// tools to add one; the follow button as `suivi` says; its `fichiers` section.
Html categorie(const SessionWeb& s, const Noms& noms,
               const std::vector<reponses::Element>& elements, bool suivi, const Html& fichiers);

// article.cpp: an article, its text rendered in `corps`; the follow button as `suivi`
// says; the articles that lead to it (`sources`).
Html article(const SessionWeb& s, const Noms& noms, const Html& corps, bool suivi,
             const pagesliees::Sources& sources);

// brut.cpp: an article's raw text, or the server's refusal (`lu` false).
Html brut(const Noms& noms, bool lu, const std::string& texte);

// droits.cpp: a category's rights table and the nine-box forms.
Html droits(const SessionWeb& s, const Noms& noms, const std::vector<reponses::Droits>& lignes);

// nouvelarticle.cpp: the form of a new article in the category `noms`, holding `nom` and
// `texte`; with `apercu`, that text rendered above it.
Html nouvelArticle(const SessionWeb& s, const Noms& noms, const std::string& nom,
                   const std::string& texte, const Html* apercu);

// edition.cpp: the edit page of an open edit (with `apercu`, its text rendered above the
// form); the page offering to open one; the refusal of an opening (with the text handed
// back, when there is one); a text not saved.
Html edition(const SessionWeb& s, const Noms& noms, const Edition& edition, const Html* apercu);
Html editionFermee(const SessionWeb& s, const Noms& noms);
Html editionRefusee(const Noms& noms, const std::string& refus, const std::string* texteRendu);
Html texteRendu(const SessionWeb& s, const Noms& noms, const std::string& texte,
                std::string_view raison);

// What a search form shows below it.
struct Issue {
  enum class Genre {
    kAucune,         // nothing asked yet
    kChampInterdit,  // a field the server cannot carry
    kRefus,          // the server refused (no such category, no right...)
    kVide,           // nothing found: `texte` says so
    kTrouves,        // the results
  };
  Genre genre = Genre::kAucune;
  std::string texte;
};

// recherche.cpp: the search of a name, and the paths found.
Html recherche(const std::string& nom, const std::string& chemin, bool sous, const Issue& issue,
               const std::vector<std::string>& trouves, const std::string& racine);

// chercher.cpp: the search in the texts, and one page of its results (`enTete`: how many
// were found, which page of how many).
Html chercher(const std::string& mots, const std::string& chemin, const Issue& issue,
              const std::vector<revisions::Trouve>& trouves, const pages::EnTete& enTete,
              const std::string& racine);

// One user connected, as the list of who is connected shows him: once, however many
// connections he holds.
struct Connecte {
  std::string nom;
  int pages = 0;     // his pages open in this front end (live streams)
  int autres = 0;    // his connections to the wiki server from other clients (a terminal)
  int minutes = -1;  // minutes since his last request to this front end (-1: none)
};

// connectes.cpp: the users connected and the form that denounces one.
Html connectes(const SessionWeb& s, const std::vector<Connecte>& liste);

// groupes.cpp: the groups (`liste`) under the group of all users, the user's own (`mien`,
// null when the server gave none) with its owner, members and requests, and the buttons
// of the group commands.
Html groupes(const SessionWeb& s, const std::vector<std::string>& liste,
             const listesgroupes::Groupe* mien);

// messages.cpp: the unread messages and the form that sends one.
Html messages(const SessionWeb& s);

// administration.cpp: the denounced articles, the denounced and banned users (the
// waiting list and the members of `bannis`, null when the server gave no such group), the
// server's commands.
Html administration(const SessionWeb& s, const std::vector<std::string>& articles,
                    const listesgroupes::Groupe* bannis);

// arret.cpp: the confirmation of the crash (`crash`) or of the reboot.
Html confirmationArret(const SessionWeb& s, bool crash);

// suppression.cpp: the confirmation of a category's removal with its elements.
// The removal of a group, asked once more: it cannot be undone.
Html confirmationSuppressionGroupe(const SessionWeb& s, const std::string& nom,
                                   const std::string& retour);
Html confirmationSuppression(const SessionWeb& s, const std::string& chemin, const std::string& nom,
                             const std::string& retour,
                             const std::vector<reponses::Element>& elements);

// historique.cpp: one page of an article's revisions, `debut` the index of its first one
// in the whole history, `numeroPage` of `pages`.
Html historique(const SessionWeb& s, const Noms& noms,
                const std::vector<revisions::Revision>& liste, std::size_t debut,
                std::size_t numeroPage, std::size_t pages);

// revision.cpp: one revision, `corps` its text rendered, with its raw text and its line of
// the history (`ligne`, null when unknown; `actuelle` when it is the newest), or the
// refusal in `texte` (`lu` false).
Html revision(const SessionWeb& s, const Noms& noms, const std::string& numero, bool lu,
              const std::string& texte, const Html& corps, const revisions::Revision* ligne,
              bool actuelle);

// diff.cpp: the differences form and the differences from `a` to `b`; `issue`: kRefus
// (the refusal in `texte`), kVide (no difference, the server's sentence), kTrouves (the
// unified diff in `texte`), kAucune (only the form: not read yet).
Html difference(const Noms& noms, const std::vector<revisions::Revision>& historique,
                const std::string& a, const std::string& b, const Issue& issue);

// modifications.cpp: one page of the last `combien` changes (`enTete`: how many there
// are, which page of how many), each edit with a link to its differences; or the refusal
// (`lu` false). `combienDonne`: the address asked for that number (its page links do too).
inline constexpr std::size_t kModificationsParDefaut = 1000;
Html modifications(bool lu, const std::string& texte,
                   const std::vector<revisions::Modification>& liste, const pages::EnTete& enTete,
                   std::size_t combien, bool combienDonne, const std::string& racine);

// corbeille.cpp: what was removed in a category and below (the lines of the recent
// changes' layout), a restore form each; or the refusal (`lu` false).
Html corbeille(const SessionWeb& s, const Noms& noms, bool lu, const std::string& texte,
               const std::vector<revisions::Modification>& liste);

// deplacer.cpp: the move of a node to one of the `proposees` categories.
Html deplacer(const SessionWeb& s, const Noms& noms, const std::vector<std::string>& proposees);

// motdepasse.cpp: the password change form.
Html motDePasse(const SessionWeb& s);

}  // namespace vues

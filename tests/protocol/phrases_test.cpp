/*
 * Checks how the server's French replies are sorted into successes, refusals and notices, and how
 * they are reworded for the browser. The first test gives sorteDe() and estSucces() a command code
 * with a reply, because the same words can succeed for one command and not for another. The next
 * ones walk the traductions() table: the sentence constants are read out of the header's own
 * source text to prove that each has a row, then each row is fed a sentence built from its own
 * parts. The last test takes whole replies through pourNavigateur(), marks included.
 */
#include "protocol/phrases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "protocol/codes.h"
#include "protocol/commandes.h"

namespace {

using phrases::Sorte;

// Replies as the server writes them: each command's success, and refusals of the same
// command that share words with it.
TEST(Phrases, ChaqueReponseASaSorte) {
  // Several pairs differ by very little, so matching on a loose fragment would fail here: "Vous
  // êtes en attente de validation" is a success of kRjGrp, while "Vous êtes déjà en attente de
  // validation" is a refusal of it. The row starting with "99#" is expected to be a notice
  // although its words turn the user away.
  const struct {
    int code;
    const char* reponse;
    Sorte sorte;
  } cas[] = {
      {codes::kMkCat, "Catégorie créée.", Sorte::kSucces},
      {codes::kMkCat, "Cette catégorie existe déjà.", Sorte::kRefus},
      {codes::kMdCat, "Catégorie modifiée.", Sorte::kSucces},
      {codes::kMdCatD, "Catégorie modifiée.", Sorte::kSucces},
      {codes::kMdArtD, "Article modifiée.", Sorte::kSucces},
      {codes::kMdArtD, "Article non trouvée !", Sorte::kRefus},
      {codes::kMkArt, "notes bien enregistré.", Sorte::kSucces},
      {codes::kMkArt, "Cet article existe déjà veuillez changer de nom ou le modifier.",
       Sorte::kRefus},
      {codes::kMdArt, "notes bien modifié.", Sorte::kSucces},
      {codes::kMdArt, "notes est actuellement en cours de modification.", Sorte::kRefus},
      {codes::kRmCat, "td est bien supprimé", Sorte::kSucces},
      {codes::kRmArt, "td non trouvé dans root et ses sous-catégories.", Sorte::kRefus},
      {codes::kEnvoyerMessage, "Message bien envoyé.", Sorte::kSucces},
      {codes::kEnvoyerMessage, "Aucun utilisateur bob trouvé sur ce serveur.", Sorte::kRefus},
      {codes::kMkGrp, "Groupe g bien créé.", Sorte::kSucces},
      {codes::kMkGrp, "Ce groupe existe déjà veuillez changer de nom.", Sorte::kRefus},
      {codes::kRmGrp, "g est bien supprimé.", Sorte::kSucces},
      {codes::kRmGrp, "Ce groupe n'existe pas.", Sorte::kRefus},
      {codes::kMdGrp, "g est bien modifié en h.", Sorte::kSucces},
      {codes::kRjGrp, "Vous êtes en attente de validation pour entrer dans le groupe g.",
       Sorte::kSucces},
      {codes::kRjGrp, "Vous êtes déjà en attente de validation pour entrer dans un autre groupe.",
       Sorte::kRefus},
      {codes::kAccepter, "Le membre bob a bien été ajouté dans votre groupe.", Sorte::kSucces},
      {codes::kAccepter, "Le membre bob n'a pas demandé à entrer dans votre groupe.",
       Sorte::kRefus},
      {codes::kQuitGrp, "Vous êtes partis de votre groupe.", Sorte::kSucces},
      {codes::kUQuitGrp, "Vous avez bannis bob de votre groupe.", Sorte::kSucces},
      {codes::kUQuitGrp, "bob ne fait pas partis de vos membres.", Sorte::kRefus},
      {codes::kBannir, "Vous avez demandé à bannir bob des membres.", Sorte::kSucces},
      {codes::kBannir, "bob est déjà en demande d'être bannis.", Sorte::kRefus},
      {codes::kBannirArticle, "Vous avez demandé à bannir notes des articles.", Sorte::kSucces},
      {codes::kDebanUti, "Vous avez débanni bob.", Sorte::kSucces},
      {codes::kDebanUti, "bob n'est pas en attente d'être bannis.", Sorte::kRefus},
      {codes::kDebanTextes, "Vous avez débanni notes.", Sorte::kSucces},
      {codes::kRestaurer, "notes restauré à la révision 2.", Sorte::kSucces},
      {codes::kRestaurer, "Révision introuvable.", Sorte::kRefus},
      {codes::kEnregistrer, "L'enregistrement des données c'est bien déroulé.", Sorte::kSucces},
      {codes::kEnregistrer, "Seul l'administrateur du serveur peut effectuer cette opération.",
       Sorte::kRefus},
      // A success of another command is no success of this one.
      {codes::kMkCat, "Catégorie modifiée.", Sorte::kRefus},
      {codes::kMkGrp, "99#Le serveur est complet, veuillez réessayer plus tard.", Sorte::kAvis},
      {codes::kMkCat, "Vous êtes bannis !!", Sorte::kRefus},
      {codes::kMkCat,
       "Erreur serveur : le changement n'a pas pu être enregistré, il sera perdu au "
       "redémarrage.",
       Sorte::kRefus},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(phrases::sorteDe(c.code, c.reponse), c.sorte) << c.code << " " << c.reponse;
    // estSucces() has to agree with sorteDe() and so answers false for a notice as well as for a
    // refusal.
    EXPECT_EQ(phrases::estSucces(c.code, c.reponse), c.sorte == Sorte::kSucces) << c.reponse;
  }
}

}  // namespace

namespace {

// Every sentence constant of protocol/phrases.h, by its name.
std::vector<std::string> constantesDuFichier() {
  // WIKI_SOURCES has to name the source directory at build time. If the file cannot be opened, the
  // text is empty and so is the list, which the size check in the calling test turns into a
  // failure.
  std::ifstream f(std::string(WIKI_SOURCES) + "/protocol/phrases.h");
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  const std::string texte((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The pattern wants this exact spelling on one line and letters only after the "k": a name like
  // "kAb2" would be collected as "kAb", and a declaration with other spacing would be missed. The
  // regex and the text are named variables because the iterators refer to both while they advance.
  const std::regex declaration("inline constexpr std::string_view (k[A-Za-z]+)");
  std::vector<std::string> noms;
  for (auto it = std::sregex_iterator(texte.begin(), texte.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    noms.push_back((*it)[1]);
  }
  return noms;
}

bool couvre(const phrases::Traduction& t, const std::string& nom) {
  // The row's names are separated by spaces, so padding both sides compares whole names: " kAb "
  // is not found in " kAbc kD ", though "kAb" alone would be.
  const std::string mots = " " + std::string(t.constantes) + " ";
  return mots.find(" " + nom + " ") != std::string::npos;
}

// Each sentence the server can send has the browser's; the identification's success form
// ("t" and the root's name) and the notice mark are no sentence.
TEST(PhrasesNavigateur, ChaquePhraseDuServeurASaPhrasePourLeNavigateur) {
  const std::vector<std::string> noms = constantesDuFichier();
  // Without this floor, a pattern that no longer matches the header would give an empty list and
  // the loop would pass without checking anything.
  ASSERT_GT(noms.size(), 60u);
  for (const std::string& nom : noms) {
    const bool trouvee = std::any_of(phrases::traductions().begin(), phrases::traductions().end(),
                                     [&](const auto& t) { return couvre(t, nom); });
    EXPECT_TRUE(trouvee) << nom << " n'a pas de phrase pour le navigateur";
  }
}

// Each row recognises its own sentence (names "x" and "y" in it), and its browser sentence
// names no command, shows no "<...>" to type and no "#".
TEST(PhrasesNavigateur, ChaqueLigneReconnaitSaPhraseEtParleAUnePersonne) {
  std::vector<std::string> commandes;
  for (const auto& c : protocole::tableServeur()) {
    const std::string mot = c.mot;
    // Only command words with a capital are kept, as in "mkCat". A lower-case one such as "quit"
    // could sit inside an ordinary French word like "quitté" and fail a good sentence.
    if (std::any_of(mot.begin(), mot.end(), [](char l) { return l >= 'A' && l <= 'Z'; })) {
      commandes.push_back(mot);
    }
  }
  for (const phrases::Traduction& t : phrases::traductions()) {
    // A whole sentence stands in avant alone. Otherwise the names go between the parts, and an
    // empty milieu means there is only one: avant "", milieu " est bien modifié en " and apres "."
    // would give "x est bien modifié en y.".
    const std::string phrase = t.entiere ? std::string(t.avant)
                                         : std::string(t.avant) + "x" + std::string(t.milieu) +
                                               (t.milieu.empty() ? "" : "y") + std::string(t.apres);
    // Code 0 gives no command to lean on, so the words alone must lead to this row. If another row
    // took the sentence first, its text or its kind would differ from what is expected below.
    const phrases::PourNavigateur n = phrases::pourNavigateur(0, phrase);
    std::string attendu(t.navigateur);
    for (const auto& [marque, nom] : {std::pair{"{1}", "x"}, std::pair{"{2}", "y"}}) {
      // A mark may occur more than once, so the search restarts until none is left; it ends
      // because the inserted "x" or "y" contains no mark.
      for (auto p = attendu.find(marque); p != std::string::npos; p = attendu.find(marque)) {
        attendu.replace(p, 3, nom);
      }
    }
    EXPECT_EQ(n.texte, attendu) << t.constantes;
    EXPECT_EQ(n.sorte, t.sorte) << t.constantes;
    // The "{" catches a placeholder other than {1} and {2}, which the replacement above would
    // leave in view.
    for (const char* interdit : {"<", "#", "{"}) {
      EXPECT_EQ(attendu.find(interdit), std::string::npos) << t.navigateur;
    }
    for (const std::string& mot : commandes) {
      EXPECT_EQ(attendu.find(mot), std::string::npos) << mot << " dans " << t.navigateur;
    }
  }
}

TEST(PhrasesNavigateur, LesReponsesQueLeWebMontre) {
  // Marks glued in front must not reach the reader: "#t" before "histoire-de-france bien
  // modifié.", "99#" before a notice and "f#" before a refused listing all vanish. The final full
  // stop matters too: "club est bien supprimé." speaks of a group, while "notes est bien supprimé"
  // without one does not. Notices are given code 0, as they answer no command.
  const struct {
    int code;
    const char* reponse;
    const char* navigateur;
    Sorte sorte;
  } cas[] = {
      {codes::kMdArt, "#thistoire-de-france bien modifié.",
       "« histoire-de-france » a été enregistré.", Sorte::kSucces},
      {codes::kMdArtD, "Article modifiée.", "L'article a été modifié.", Sorte::kSucces},
      {codes::kMdGrp, "club est bien modifié en cercle.",
       "Le groupe « club » s'appelle désormais « cercle ».", Sorte::kSucces},
      {codes::kRmGrp, "club est bien supprimé.", "Le groupe « club » a été supprimé.",
       Sorte::kSucces},
      {codes::kRmArt, "notes est bien supprimé", "« notes » a été supprimé.", Sorte::kSucces},
      {codes::kEnregistrer, "L'enregistrement des données c'est bien déroulé.",
       "Les données ont été enregistrées.", Sorte::kSucces},
      {0, "99#Vous venez d'être accepter dans le groupe club.",
       "Vous avez été accepté dans le groupe « club ».", Sorte::kAvis},
      {0,
       "99#2 utilisateur(s) souhaite(nt) entrer dans votre groupe, veuillez entrer la commande "
       "<accepter pseudo> pour voir le pseudo tapez <ls -mg>.",
       "Demandes pour rejoindre votre groupe : 2. Acceptez-les depuis la page des groupes.",
       Sorte::kAvis},
      {codes::kFindR, "td non trouvé dans root/cours et ses sous-catégories.",
       "Rien ne s'appelle « td » dans « root/cours » ni dans ses sous-catégories.", Sorte::kRefus},
      {codes::kLs, "f#La catégorie root/x n'existe pas.", "La catégorie « root/x » n'existe pas.",
       Sorte::kRefus},
      // A reply the table does not know is shown as it is, with sorteDe's kind.
      {codes::kMkCat, "Une phrase nouvelle.", "Une phrase nouvelle.", Sorte::kRefus},
  };
  for (const auto& c : cas) {
    const phrases::PourNavigateur n = phrases::pourNavigateur(c.code, c.reponse);
    EXPECT_EQ(n.texte, c.navigateur) << c.reponse;
    EXPECT_EQ(n.sorte, c.sorte) << c.reponse;
  }
}

}  // namespace

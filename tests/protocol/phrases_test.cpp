#include "protocol/phrases.h"

#include <gtest/gtest.h>

#include "protocol/codes.h"

namespace {

using phrases::Sorte;

// Replies as the server writes them: each command's success, and refusals of the same
// command that share words with it.
TEST(Phrases, ChaqueReponseASaSorte) {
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
    EXPECT_EQ(phrases::estSucces(c.code, c.reponse), c.sorte == Sorte::kSucces) << c.reponse;
  }
}

}  // namespace

#include "protocol/phrases.h"

#include <algorithm>

#include "protocol/codes.h"
#include "protocol/protocole.h"

namespace phrases {

namespace {

// A success reply of a command: `avant`, then what the server names (holding `milieu`
// when it names two things), then `apres`. An `entiere` reply is `avant` alone.
struct Forme {
  int code;
  std::string_view avant;
  std::string_view milieu;
  std::string_view apres;
  bool entiere = false;

  bool reconnait(std::string_view reponse) const {
    if (entiere) return reponse == avant;
    if (reponse.size() <= avant.size() + milieu.size() + apres.size()) return false;
    if (!reponse.starts_with(avant) || !reponse.ends_with(apres)) return false;
    const std::string_view nomme =
        reponse.substr(avant.size(), reponse.size() - avant.size() - apres.size());
    return nomme.find(milieu) != std::string_view::npos;
  }
};

const std::vector<Forme>& formes() {
  using namespace codes;
  constexpr std::string_view kPoint = ".";
  static const std::vector<Forme> liste = {
      {kMkCat, kCategorieCreee, {}, {}, true},
      {kMdCat, kCategorieModifiee, {}, {}, true},
      {kMdCatD, kCategorieModifiee, {}, {}, true},
      {kMdArtD, kArticleModifie, {}, {}, true},
      {kMkArt, {}, {}, kBienEnregistre},
      {kMdArt, {}, {}, kBienModifie},
      {kRmCat, {}, {}, kBienSupprime},
      {kRmArt, {}, {}, kBienSupprime},
      {kEnvoyerMessage, kMessageEnvoye, {}, {}, true},
      {kMkGrp, kGroupeCree, {}, kBienCree},
      {kRmGrp, {}, kBienSupprime, kPoint},
      {kMdGrp, {}, kGroupeRenomme, kPoint},
      {kRjGrp, kEnAttenteDeValidation, {}, kPoint},
      {kAccepter, kMembreAjoute, {}, kBienAjoute},
      {kQuitGrp, kPartiDuGroupe, {}, {}, true},
      {kUQuitGrp, kMembreBanni, {}, kDuGroupe},
      {kBannir, kDemandeDeBannir, {}, kDesMembres},
      {kBannirArticle, kDemandeDeBannir, {}, kDesArticles},
      {kDebanUti, kDebanni, {}, kPoint},
      {kDebanTextes, kDebanni, {}, kPoint},
      {kRestaurer, {}, kRestaure, kPoint},
      {kEnregistrer, kEnregistrementReussi, {}, {}, true},
      {kRetablir, {}, {}, kRetabli},
      {kMotDePasse, kMotDePasseChange, {}, {}, true},
      {kDeplacer, {}, kDeplaceDans, kPoint},
      {kSauvegarde, kSauvegardeEcrite, {}, kOctets},
  };
  return liste;
}

}  // namespace

Sorte sorteDe(int code, std::string_view reponse) {
  if (reponse.starts_with(protocole::kMarqueNotice) ||
      reponse.starts_with(protocole::kMarqueMessage)) {
    return Sorte::kAvis;
  }
  const bool succes = std::any_of(formes().begin(), formes().end(), [&](const Forme& f) {
    return f.code == code && f.reconnait(reponse);
  });
  return succes ? Sorte::kSucces : Sorte::kRefus;
}

bool estSucces(int code, std::string_view reponse) {
  return sorteDe(code, reponse) == Sorte::kSucces;
}

}  // namespace phrases

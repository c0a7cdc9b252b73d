/*
 * Draws the attached files block of a page, builds the reply that delivers one file, and reads the
 * upload form back. section parses the server's text listing with lignes, then writes a row per
 * file and, for an identified session, the delete and upload forms. What the upload form posts
 * comes back through lireEnvoi, which separates the file from the ordinary fields. reponseFichier
 * decides from the bytes themselves whether a file is shown as an image or offered as a download.
 * The functions share no state and work from their arguments alone.
 */
#include "web/vuefichiers.h"

#include <cmath>
#include <cstdlib>

#include "files/typecontenu.h"
#include "web/multipart.h"
#include "web/pages.h"

namespace vuefichiers {

namespace {

// One line of the listing: "NAME | size | AAAA-MM-JJ HH:MM:SS | owner | type".
struct Ligne {
  // The fields stay as text, exactly as listed. Their order matters: lignes fills them by
  // position.
  std::string nom, taille, date, proprietaire, type;
};

// Reads each line from its end, because only the name can hold the separator. "a | b | 12 | D |
// bob | T" gives T, bob, D and 12 in turn, and what is left, "a | b", is the name.
std::vector<Ligne> lignes(const std::string& liste) {
  std::vector<Ligne> resultat;
  std::size_t debut = 0;
  while (debut < liste.size()) {
    std::size_t fin = liste.find('\n', debut);
    if (fin == std::string::npos) fin = liste.size();
    const std::string ligne = liste.substr(debut, fin - debut);
    debut = fin + 1;
    // The name may hold " | ": the four other fields are taken from the end.
    std::vector<std::string> champs;
    // End of the part not yet taken; it moves left with each field and finally marks the end of
    // the name.
    std::size_t reste = ligne.size();
    for (int i = 0; i < 4; ++i) {
      // A separator that ends before the field taken last.
      const std::size_t barre = reste >= 3 ? ligne.rfind(" | ", reste - 3) : std::string::npos;
      if (barre == std::string::npos) break;
      // Fields are found last to first, so inserting at the front restores the listing's order:
      // size, date, owner, type.
      champs.insert(champs.begin(), ligne.substr(barre + 3, reste - barre - 3));
      reste = barre;
    }
    // A line with fewer than four separators, an empty one included, is skipped rather than shown
    // with fields in the wrong places.
    if (champs.size() != 4) continue;
    resultat.push_back({ligne.substr(0, reste), champs[0], champs[1], champs[2], champs[3]});
  }
  return resultat;
}

// Rounds to the nearest whole unit from 1024 up: "1023" stays "1023 o", while "1536" is 1.5 and
// becomes "2 Kio". Mio is the largest unit, so bigger files just get a larger number. Text that is
// not a number reads as 0 and is shown unchanged before " o".
std::string tailleLisible(const std::string& octets) {
  const double n = std::strtod(octets.c_str(), nullptr);
  if (n < 1024) return octets + " o";
  if (n < 1024 * 1024) return std::to_string(std::lround(n / 1024)) + " Kio";
  return std::to_string(std::lround(n / (1024 * 1024))) + " Mio";
}

// A file name as a header may carry it: ASCII letters, digits and ". - _" kept, every
// other byte "_".
std::string nomAscii(std::string_view nom) {
  // Works byte by byte, so an accented letter in UTF-8 becomes two underscores: "été.txt" gives
  // "__t__.txt". Quotes, backslashes and line breaks are replaced as well, which keeps the name
  // inside the quoted header value.
  std::string sur;
  for (const char c : nom) {
    const bool garde = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    sur += garde ? c : '_';
  }
  return sur;
}

}  // namespace

Html section(const SessionWeb& session, const std::vector<std::string>& noms, bool lu,
             const std::string& reponse, std::string_view ici) {
  // The path of the page's node itself, with all its names, because the files belong to that node;
  // the file's name travels in a separate field.
  const std::string chemin = pages::cheminProtocole(noms, noms.size());
  Html h;
  h << "<section id=\"fichiers\" class=\"outils\"><h2>Fichiers joints</h2>"_html;
  // When the listing was not obtained, `reponse` holds the server's sentence instead of lines, and
  // it is shown in place of the list.
  if (!lu) {
    h << "<p id=\"fichiers-vide\">"_html << reponse << "</p>"_html;
  } else {
    h << "<ul id=\"liste-fichiers\">"_html;
    for (const Ligne& l : lignes(reponse)) {
      // A copy for each file: adding the name to `noms` itself would pile up the names from row to
      // row.
      std::vector<std::string> cible = noms;
      cible.push_back(l.nom);
      const std::string adresse = adresseNoeud(kPrefixeFichier, cible);
      h << "<li class=\"fichier\">"_html;
      // Only types recognised as images get a thumbnail, and its source is the file's own address,
      // so the browser scales the full image. Lazy loading puts off fetching those not yet in
      // view.
      if (typecontenu::estImage(l.type)) {
        h << "<img class=\"vignette\" loading=\"lazy\" width=\"96\" height=\"96\" alt=\"\" src=\""_html
          << adresse << "\"> "_html;
      }
      h << "<a class=\"lien-fichier\" href=\""_html << adresse << "\">"_html << l.nom
        << "</a> <span class=\"details\">"_html << tailleLisible(l.taille) << " · "_html << l.date
        << " · "_html << l.proprietaire << "</span>"_html;
      // A visitor reading without an account changes nothing.
      if (!session.identifiee()) {
        // This path skips the delete form, so it has to close the row itself; the other path
        // closes it after its button.
        h << "</li>"_html;
        continue;
      }
      h << pages::debutFormulaire(session, "/action/rmFichier", "class=\"form-rm-fichier\""_html,
                                  ici)
        << pages::champCache("chemin", chemin) << pages::champCache("nom", l.nom)
        << "<button type=\"submit\" class=\"danger\">Supprimer</button></form></li>"_html;
    }
    h << "</ul>"_html;
  }
  if (!session.identifiee()) {
    h << "</section>"_html;
    return h;
  }
  // The multipart encoding is what lets the browser send the file's bytes, and lireEnvoi expects
  // that format. The token and the return address are added as hidden fields, which come back
  // among the ordinary fields. The field for another name is optional.
  h << "<form method=\"post\" enctype=\"multipart/form-data\" id=\"form-joindre\" action=\""_html
    << adresseNoeud(kPrefixeJoindre, noms) << "\">"_html
    << pages::champCache(pages::kChampJeton, session.jeton())
    << pages::champCache(pages::kChampRetour, ici)
    << "<label for=\"joindre-fichier\">Joindre un fichier</label><input id=\"joindre-fichier\" "
       "name=\"fichier\" type=\"file\" required><label for=\"joindre-nom\">Sous le nom "
       "(facultatif)</label><input id=\"joindre-nom\" name=\"nom\"><button "
       "type=\"submit\">Joindre</button></form></section>"_html;
  return h;
}

Reponse reponseFichier(std::string octets, std::string_view nom) {
  Reponse r;
  r.fichier = true;
  // The type is worked out from the contents, not from the name, so a text file called photo.png
  // is not sent as an image. This must come before the bytes are moved into the reply below.
  const std::string type = typecontenu::typeDe(octets);
  if (typecontenu::estImage(type)) {
    r.type = type;
  } else {
    r.type = std::string(typecontenu::kOctets);
    // Two forms of the same name: a plain ASCII one for clients that know only filename, and the
    // exact one, percent-encoded as UTF-8, which clients that understand filename* prefer.
    r.disposition =
        "attachment; filename=\"" + nomAscii(nom) + "\"; filename*=UTF-8''" + encoderPourcent(nom);
  }
  r.corps = std::move(octets);
  return r;
}

// Gives nothing when the content type has no boundary, when the body cannot be decoded, or when no
// part is a file; the caller has to handle these as one case.
std::optional<Envoi> lireEnvoi(std::string_view typeContenu, std::string_view corps) {
  const std::optional<std::string> frontiere = multipart::frontiere(typeContenu);
  if (!frontiere) return std::nullopt;
  const auto parties = multipart::decoder(corps, *frontiere);
  if (!parties) return std::nullopt;
  Envoi envoi;
  bool fichier = false;
  for (const multipart::Partie& p : *parties) {
    // Only the first file part is kept. Later ones match neither branch, so they are ignored and
    // do not end up among the fields.
    if (p.fichier && !fichier) {
      fichier = true;
      envoi.octets = p.contenu;
      const std::string& nom = *p.fichier;
      // Some browsers send a path rather than a bare name; both kinds of slash are cut, so
      // "docs\plan.pdf" and "docs/plan.pdf" both give "plan.pdf".
      const std::size_t barre = nom.find_last_of("/\\");
      envoi.nomFichier = barre == std::string::npos ? nom : nom.substr(barre + 1);
    } else if (!p.fichier) {
      envoi.champs.emplace(p.nom, std::string(p.contenu));
    }
  }
  // Fields without a file do not make an upload, even when the form itself was well formed.
  if (!fichier) return std::nullopt;
  return envoi;
}

}  // namespace vuefichiers

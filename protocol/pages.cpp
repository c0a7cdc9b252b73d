/*
 * Turns a request's page field into a page number, and writes and reads the first line of a paged
 * reply. Writer and reader share the same constants, so a change of wording reaches both.
 */
#include "protocol/pages.h"

#include <charconv>
#include <limits>

namespace pages {

namespace {

constexpr std::string_view kResultats = "Résultats : ";
constexpr std::string_view kPage = ", page ";
constexpr std::string_view kSur = " sur ";
// A page beyond this one is taken as this one (no reply is that long).
constexpr std::size_t kPageMax = 1000000;

// The decimal number at the start of `texte`, taken off it.
std::optional<std::size_t> lireNombre(std::string_view* texte) {
  std::size_t n = 0;
  const auto [fin, erreur] = std::from_chars(texte->data(), texte->data() + texte->size(), n);
  // No digit or an overflow gives nothing and leaves `texte` as it was.
  if (erreur != std::errc() || fin == texte->data()) return std::nullopt;
  texte->remove_prefix(static_cast<std::size_t>(fin - texte->data()));
  return n;
}

bool prendre(std::string_view* texte, std::string_view attendu) {
  if (!texte->starts_with(attendu)) return false;
  texte->remove_prefix(attendu.size());
  return true;
}

}  // namespace

std::optional<std::size_t> numeroDemande(std::string_view champ) {
  if (champ.empty()) return std::nullopt;
  // A sign, a space or a letter gives page 1, so "-3" does too.
  if (champ.find_first_not_of("0123456789") != std::string_view::npos) return 1;
  std::size_t n = 0;
  const auto [fin, erreur] = std::from_chars(champ.data(), champ.data() + champ.size(), n);
  // Only digits remain here, so the one possible error is overflow. It leaves n at 0 and has to be
  // tested before the zero case below.
  if (erreur == std::errc::result_out_of_range || n > kPageMax) return kPageMax;
  return n == 0 ? 1 : n;
}

std::size_t nombrePages(std::size_t total) {
  // Rounds up: 50 lines make 99 / 50 = 1 page, 101 make 150 / 50 = 3.
  return total == 0 ? 1 : (total + kParPage - 1) / kParPage;
}

std::string ligneEnTete(std::size_t total, std::size_t page) {
  return std::string(kResultats) + std::to_string(total) + std::string(kPage) +
         std::to_string(page) + std::string(kSur) + std::to_string(nombrePages(total)) + "\n";
}

std::optional<EnTete> lireEnTete(std::string_view* texte) {
  // Parsing on a copy leaves `*texte` whole when a later part does not match.
  std::string_view reste = *texte;
  if (!prendre(&reste, kResultats)) return std::nullopt;
  const auto total = lireNombre(&reste);
  if (!total || !prendre(&reste, kPage)) return std::nullopt;
  const auto page = lireNombre(&reste);
  if (!page || !prendre(&reste, kSur)) return std::nullopt;
  const auto nombre = lireNombre(&reste);
  if (!nombre || !prendre(&reste, "\n")) return std::nullopt;
  *texte = reste;
  return EnTete{*total, *page, *nombre};
}

}  // namespace pages

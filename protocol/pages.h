#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The lists that page (chercher, modifications): a request's optional last field asks for
// page N, and the reply's text then starts with one line giving the total and the page,
// "Résultats : <total>, page <N> sur <pages>" and a line feed.
namespace pages {

// The lines of a page.
inline constexpr std::size_t kParPage = 50;

// The page a request's field asks for: nothing when the field is absent or empty (the
// reply is then the list as without pages); a number of decimal digits, at least 1, or 1
// for anything else.
std::optional<std::size_t> numeroDemande(std::string_view champ);

// How many pages `total` lines make (at least 1).
std::size_t nombrePages(std::size_t total);

// The first line of a page's reply, line feed included.
std::string ligneEnTete(std::size_t total, std::size_t page);

// What a reply's first line says, for the clients.
struct EnTete {
  std::size_t total = 0;
  std::size_t page = 0;
  std::size_t pages = 0;
};
// The first line of `texte` read, and `texte` left after it; nothing when it starts with
// no such line.
std::optional<EnTete> lireEnTete(std::string_view* texte);

}  // namespace pages

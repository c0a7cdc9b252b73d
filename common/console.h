#pragma once

#include <string_view>

// The server's console. Every piece is written whole and flushed at once: operators
// follow the console in a log file and the test harness waits for lines on a pipe.
// Thread safe: pieces written from several threads never interleave.
namespace console {

// Writes the text and a line end on standard output.
void ligne(std::string_view texte);

// Writes the text without a line end on standard output (prompts of the first start).
void texte(std::string_view texte);

// Reports a failed system call on standard error as perror does: the label, ": " and
// the text of the current errno. errno is left unchanged.
void erreurSysteme(const char* libelle);

}  // namespace console

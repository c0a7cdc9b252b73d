#pragma once

#include <string_view>

// The server's console. Every piece is written whole and flushed at once: operators
// follow the console in a log file and the test harness waits for lines on a pipe.
// Thread safe: pieces written from several threads never interleave and keep their
// order. A piece is written by the calling thread until ecrireEnArrierePlan(); from then
// on a writer thread of the console writes it an instant after its call returns, and
// vider() waits for everything written so far.
namespace console {

// Writes the text and a line end on standard output.
void ligne(std::string_view texte);
// Writes both texts and a line end as one piece.
void ligne(std::string_view debut, std::string_view suite);

// Writes the text without a line end on standard output (prompts of the first start).
void texte(std::string_view texte);

// Reports a failed system call on standard error as perror does: the label, ": " and
// the text of the current errno. errno is left unchanged.
void erreurSysteme(const char* libelle);

// Hands the writing to writer threads of the console's own (once per process, in the
// process that serves clients: a thread does not survive a fork).
void ecrireEnArrierePlan();

// Returns once every piece written so far has reached standard output and error (before
// the process ends without running its exit handlers).
void vider();

}  // namespace console

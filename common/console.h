#pragma once

#include <string_view>

// The server's console. Every piece is written whole and flushed at once: operators
// follow the console in a log file and the test harness waits for lines on a pipe.
// Thread safe: pieces written from several threads never interleave and keep their
// order. While one thread writes, pieces of other threads join its next write instead of
// each queueing for the stream, so a piece may reach the stream just after its call
// returns; vider() waits for everything written so far.
namespace console {

// Writes the text and a line end on standard output.
void ligne(std::string_view texte);

// Writes the text without a line end on standard output (prompts of the first start).
void texte(std::string_view texte);

// Reports a failed system call on standard error as perror does: the label, ": " and
// the text of the current errno. errno is left unchanged.
void erreurSysteme(const char* libelle);

// Returns once every piece written so far has reached standard output and error (before
// the process ends without running its exit handlers).
void vider();

}  // namespace console

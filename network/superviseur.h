#pragma once

#include <functional>

// The program's two processes. lancerSuperviseur forks: the child runs `serveur` (the
// server process) and returns its result; the parent supervises: it waits for the
// child to end, closes the sockets recorded in the socket segment, removes the segment,
// counts down 65 seconds and runs the program again ("./main", or the program's own
// file when "./main" cannot be run) with the same arguments.
//
// Returns in the child with the server's result, and in the parent only when fork,
// wait or the re-run failed (0).
int lancerSuperviseur(int argc, char** argv, const std::function<int()>& serveur);

// The supervisor's work after the server process ended: segment clean-up and countdown.
// Separate so that tests can run it.
void nettoyerSegmentEtDecompter();

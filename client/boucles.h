#pragma once

#include "client/affichageterminal.h"
#include "client/session.h"

// Script use: one command per line from `fd` (standard input or the script file), while
// what arrives unprompted is shown as it comes. At the end of the input the session
// disconnects. Returns the exit status: 0, or 1 when the connection failed or closed
// early.
int boucleScript(Session& session, Connexion& connexion, int fd);

// Interactive use on a terminal: line editing, history in ~/.wikiclient_history,
// completion of command words and of the current category's names, and messages shown
// as they arrive above the line being typed. Returns the exit status.
int boucleInteractive(Session& session, Connexion& connexion, AffichageTerminal& affichage);

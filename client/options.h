#pragma once

#include <string>
#include <vector>

// The command line of wikiclient.
struct Options {
  enum class Mode { kSession, kDecouverte, kAide, kErreur };
  Mode mode = Mode::kSession;
  std::string hote = "127.0.0.1";
  int port = 12241;
  std::string script;  // --script FILE; empty: standard input
  int secondesDecouverte = 3;
  std::string diffusion = "255.255.255.255";  // where --discover sends its probe
  int delaiReponse = 30;                      // seconds a reply is waited for
  std::string erreur;                         // one sentence when mode is kErreur
};

// Reads the arguments (without the program name).
Options lireOptions(const std::vector<std::string>& arguments);

// The man-style text of --help.
const char* texteAide();

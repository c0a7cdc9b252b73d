#pragma once

#include <string>

#include "client/session.h"

// The user's editor ($VISUAL, else $EDITOR, else vi) on a private temporary file (mode
// 0600, removed afterwards). The editor command is run by /bin/sh, so it may carry
// options ("emacs -nw").
class EditeurExterne : public Editeur {
 public:
  // False when the editor could not run or ended with a failure status.
  bool editer(const std::string& initial, std::string* resultat) override;
  // The command that editer() runs.
  virtual std::string commande() const;
};

#pragma once

#include <string>

// `main --restaurer ARCHIVE`: makes a data directory in the working directory, which must
// be empty (but for the archive itself), from a backup archive (sauvegardes/wiki-….tar.gz).
// The archive is read into a staging directory first: a damaged one (not gzip, cut short,
// a bad tar header, a member outside the directory, an absolute path, a link, a member no
// data directory holds, infos_serveur or wiki.db missing) is refused with one sentence on
// the console and leaves the directory as it was. Returns the process status (0: made).
int restaurerArchive(const std::string& archive);

#!/usr/bin/env bash
# Builds the server (Release) and runs it in the foreground in a data directory
# (default ./data): the directory is created, the program placed there as `main` (the
# supervisor runs ./main again after each restart) and `Utilisateur/` created. The first
# start asks its four questions on the console.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
donnees="${1:-./data}"
"$racine/scripts/dependances.sh"
cmake -S "$racine" -B "$racine/build/release-main" -DCMAKE_BUILD_TYPE=Release -DWIKI_TESTS=OFF \
  -DWIKI_BENCH=OFF >/dev/null
cmake --build "$racine/build/release-main" -j"$(nproc)" --target main
mkdir -p "$donnees/Utilisateur"
cp "$racine/build/release-main/server/main" "$donnees/main.nouveau"
mv -f "$donnees/main.nouveau" "$donnees/main"
cd "$donnees"
exec ./main

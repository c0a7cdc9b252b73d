#!/usr/bin/env bash
# Builds the server, the web front end and wikiclient (Release) and runs the first two in
# a data directory
# (default ./data): the directory is created, the server placed there as `main` (the
# supervisor runs ./main again after each restart) and `Utilisateur/` created. wikiweb
# runs in the background, its log in wikiweb.log of the directory; the server runs in the
# foreground, so its first start asks its four questions on this console. Ending the
# server (Ctrl-C) ends wikiweb too.
#
# Settings (environment): ECOUTE, where wikiweb listens (0.0.0.0:8080: every address).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
donnees="${1:-./data}"
ecoute="${ECOUTE:-0.0.0.0:8080}"
"$racine/scripts/dependances.sh"
construction="$racine/build/release-main"
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DWIKI_TESTS=OFF \
  -DWIKI_BENCH=OFF >/dev/null
cmake --build "$construction" -j"$(nproc)" --target main wikiweb wikiclient
mkdir -p "$donnees/Utilisateur"
cp "$construction/server/main" "$donnees/main.nouveau"
mv -f "$donnees/main.nouveau" "$donnees/main"
cd "$donnees"

# wikiweb waits for the server by itself: until the server is up, its pages say so.
"$construction/web/wikiweb" --ecoute "$ecoute" --serveur 127.0.0.1:12241 >>wikiweb.log 2>&1 &
web=$!
trap 'kill "$web" 2>/dev/null || true; wait "$web" 2>/dev/null || true' EXIT
sleep 0.3
if ! kill -0 "$web" 2>/dev/null; then
  echo "wikiweb n'a pas démarré :" >&2
  tail -5 wikiweb.log >&2
  exit 1
fi

port="${ecoute##*:}"
hote="${ecoute%:*}"
if [[ "$hote" == 0.0.0.0 ]]; then
  # The machine's first address on the LAN, as the browsers of the LAN reach it.
  hote=$(hostname -I 2>/dev/null | awk '{print $1}')
  hote=${hote:-127.0.0.1}
fi
echo "Le wiki s'ouvre dans un navigateur à l'adresse : http://$hote:$port/ (journal de wikiweb : $(pwd)/wikiweb.log)"
./main

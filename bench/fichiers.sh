#!/usr/bin/env bash
# The attached files' figures: upload and download of 16 MiB through the protocol beside a
# plain TCP copy over loopback in the same run, and the server's memory while 20 uploads
# of 16 MiB run at once. Runs in network and IPC namespaces of its own (loopback only).
#   bench/fichiers.sh              (TOURS=3 by default)
# The 100-browser page-and-image figure is bench/web.sh's (its --image set-up).
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/isolement.sh
source "$RACINE/bench/isolement.sh"
BUILD=${BUILD:-$RACINE/build-bench}
TOURS=${TOURS:-3}
export BUILD TOURS
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main bench_fichiers bench_donnees >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-fichiers.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi
verifier_isolement
BANNIERE="Il est accessible sur votre réseaux par le port : 12241"
SUP=""
arreter() {
  if [[ -n $SUP ]]; then
    kill -KILL -- -"$SUP" 2>/dev/null || true
    wait "$SUP" 2>/dev/null || true
    SUP=""
  fi
}
trap 'arreter; rm -rf "$TRAVAIL"' EXIT

demarrer() {  # DIR
  rm -rf "$1"
  "$BUILD/bench/bench_donnees" --dossier="$1" --base --comptes=1 >/dev/null
  cp "$BUILD/server/main" "$1/main"
  (cd "$1" && exec setsid ./main </dev/null >console.log 2>erreurs.log) &
  SUP=$!
  for _ in $(seq 1 6000); do
    grep -q "$BANNIERE" "$1/console.log" 2>/dev/null && return 0
    sleep 0.01
  done
  echo "the server did not start" >&2
  exit 1
}

demarrer "$TRAVAIL/debit"
"$BUILD/bench/bench_fichiers" --debit --tours="$TOURS"
arreter
demarrer "$TRAVAIL/memoire"
serveur=$(pgrep -P "$SUP" | head -1)
"$BUILD/bench/bench_fichiers" --memoire="$serveur"
arreter

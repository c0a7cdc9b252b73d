#!/usr/bin/env bash
# The attached files' figures: upload and download of 16 MiB through the protocol beside a
# plain TCP copy over loopback in the same run, and the server's memory while 20 uploads
# of 16 MiB run at once. Runs in network and IPC namespaces of its own (loopback only).
#   bench/fichiers.sh              (TOURS=3 by default)
# and 100 browsers (signed-in HTTP sessions) loading an article and its 200 KiB image
# through wikiweb: the latencies of the pages and the images together.
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/isolement.sh
source "$RACINE/bench/isolement.sh"
BUILD=${BUILD:-$RACINE/build-bench}
TOURS=${TOURS:-3}
DUREE=${DUREE:-3}
CONNEXIONS=${CONNEXIONS:-100}
export BUILD TOURS DUREE CONNEXIONS
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main wikiweb bench_fichiers bench_donnees bench_chargeweb \
    >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-fichiers.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi
verifier_isolement
BANNIERE="Il est accessible sur votre réseaux par le port : 12241"
SUP=""
WEB=""
arreter() {
  if [[ -n $WEB ]]; then
    kill -KILL "$WEB" 2>/dev/null || true
    wait "$WEB" 2>/dev/null || true
    WEB=""
  fi
  if [[ -n $SUP ]]; then
    kill -KILL -- -"$SUP" 2>/dev/null || true
    wait "$SUP" 2>/dev/null || true
    SUP=""
  fi
}
trap 'arreter; rm -rf "$TRAVAIL"' EXIT

demarrer() {  # DIR [ACCOUNTS]
  rm -rf "$1"
  "$BUILD/bench/bench_donnees" --dossier="$1" --base --comptes="${2:-1}" >/dev/null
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
demarrer "$TRAVAIL/web" "$CONNEXIONS"
"$BUILD/bench/bench_fichiers" --image=root/lecture
"$BUILD/web/wikiweb" --ecoute 127.0.0.1:8080 --serveur 127.0.0.1:12241 \
  --par-adresse $((CONNEXIONS + 16)) >"$TRAVAIL/wikiweb.log" 2>&1 &
WEB=$!
for _ in $(seq 1 500); do
  (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null && break
  sleep 0.02
done
echo "page et image ($CONNEXIONS navigateurs) : $("$BUILD/bench/bench_chargeweb" --mix=page \
  --connexions="$CONNEXIONS" --duree="$DUREE" --page=/wiki/root/lecture/illustre \
  --marque=xxxxxxxxxxxxxxxx --image=/fichier/root/lecture/photo.png --taille-image=204800 \
  --connexion=/connexion --champ-nom=nom --champ-mdp=mot_de_passe --champ-jeton=jeton \
  --flux=/evenements | tail -1)"
arreter

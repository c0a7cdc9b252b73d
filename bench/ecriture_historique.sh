#!/usr/bin/env bash
# The write mix (mkCat then rmCat of a fresh name, mdArtD on the account's own article) of
# bench_charge against two server programs in turn, on the base set-up: WIKI_MAIN (this
# tree, which records each change in the history) and WIKI_AVANT (the same server built
# from the commit before the history). Each round starts both in fresh working
# directories; the figures are the medians of TOURS rounds of DUREE seconds.
#
#   WIKI_AVANT=/path/to/main-before bench/ecriture_historique.sh
#
# Settings: DUREE (3), TOURS (3), CONNEXIONS (100), BUILD (build-bench), WIKI_MAIN.
source "$(dirname "$0")/isolement.sh"
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RACINE=$(dirname "$ICI")
BUILD=${BUILD:-$RACINE/build-bench}
WIKI_MAIN=${WIKI_MAIN:-$BUILD/server/main}
DUREE=${DUREE:-3}
TOURS=${TOURS:-3}
CONNEXIONS=${CONNEXIONS:-100}
: "${WIKI_AVANT:?WIKI_AVANT must name the server program of the commit before}"
export BUILD WIKI_MAIN WIKI_AVANT DUREE TOURS CONNEXIONS

if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-g" \
      -DWIKI_BENCH=ON -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main bench_charge bench_donnees >/dev/null
  TRAVAIL=$(mktemp -d /tmp/wiki-ecriture.XXXXXX)
  export TRAVAIL
  relancer_isole "$0" "$@"
fi

verifier_isolement
trap 'rm -rf "$TRAVAIL"' EXIT

# un_tour PROGRAM: one round against PROGRAM in a fresh base set-up; prints its line.
un_tour() {
  local d=$TRAVAIL/base ligne
  rm -rf "$d"
  "$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100 >/dev/null
  demarrer_wiki "$1" "$d"
  ligne=$(timeout 300 "$BUILD/bench/bench_charge" --port=12241 --mix=ecriture \
    --connexions="$CONNEXIONS" --chemin=root/ecriture --duree="$DUREE" --echauffement=1 \
    2>/dev/null | tail -1) || true
  arreter_wiki
  echo "$ligne"
}

champ() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

: >"$TRAVAIL/avant"
: >"$TRAVAIL/historique"
for _ in $(seq 1 "$TOURS"); do
  un_tour "$WIKI_AVANT" >>"$TRAVAIL/avant"
  un_tour "$WIKI_MAIN" >>"$TRAVAIL/historique"
done
for cote in avant historique; do
  echo "$cote: debit=$(champ debit <"$TRAVAIL/$cote" | mediane) p50_us=$(champ p50_us <"$TRAVAIL/$cote" | mediane) p99_us=$(champ p99_us <"$TRAVAIL/$cote" | mediane) erreurs=$(champ erreurs <"$TRAVAIL/$cote" | paste -sd+ | bc)"
done
a=$(champ debit <"$TRAVAIL/avant" | mediane)
h=$(champ debit <"$TRAVAIL/historique" | mediane)
awk -v a="$a" -v h="$h" 'BEGIN { printf "write mix with the history / before: %.2f (target >= 0.80)\n", h / a }'

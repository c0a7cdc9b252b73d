#!/usr/bin/env bash
# The links between pages: an article linked from LIENS articles (10,000), its backlinks
# listed by 53#liens on one connection (p50, p99: the whole exchange, the 10,000 paths
# read, their rights checked), and the start that fills the table from the texts of the
# tree when wiki.db has none. Each figure is the median of TOURS rounds (3). Runs in new
# network and IPC namespaces (loopback only), like bench/lancer.sh.
#
#   bench/liens.sh
source "$(dirname "$0")/isolement.sh"
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$RACINE/build-bench}
WIKI_MAIN=${WIKI_MAIN:-$BUILD/server/main}
TOURS=${TOURS:-3}
DUREE=${DUREE:-3}
LIENS=${LIENS:-10000}
export BUILD WIKI_MAIN TOURS DUREE LIENS
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-g" \
      -DWIKI_BENCH=ON -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main bench_charge bench_donnees >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-liens.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi
verifier_isolement
CONSTRUITE="Table des liens entre pages construite : "
CHARGE=$BUILD/bench/bench_charge
trap 'arreter_wiki; rm -rf "$TRAVAIL"' EXIT
m() { printf '%s\n' "$@" | mediane; }

declare -a depart table p50 p99
for tour in $(seq 1 "$TOURS"); do
  d=$TRAVAIL/donnees$tour
  "$BUILD/bench/bench_donnees" --dossier="$d" --comptes=10 --liens="$LIENS" >/dev/null
  echo "trace_envois=non" >>"$d/parametres"
  demarrer_wiki "$WIKI_MAIN" "$d"
  construite=$(sed -n "s/^$CONSTRUITE$((LIENS + 1)) articles lus en \([0-9]*\) ms\.$/\1/p" "$d/console.log")
  [[ -n $construite ]] || { echo "the table of links was not built" >&2; cat "$d/console.log" >&2; exit 1; }
  depart+=("$DEMARRAGE_MS")
  table+=("$construite")
  ligne=$("$CHARGE" --mix=liens --connexions=1 --nbcomptes=1 --duree="$DUREE" --echauffement=1 \
    --chemin=root/liens --nom=cible | tail -1)
  [[ $(echo "$ligne" | figure erreurs) == 0 ]] || { echo "errors: $ligne" >&2; exit 1; }
  p50+=("$(echo "$ligne" | figure p50_us)")
  p99+=("$(echo "$ligne" | figure p99_us)")
  arreter_wiki
  rm -rf "$d"
done
echo "backlinks of an article linked from $LIENS articles (53#liens, one connection): p50 $(m "${p50[@]}") us, p99 $(m "${p99[@]}") us (reference 5000 us)"
echo "start with $((LIENS + 1)) articles and no table of links: filled from their texts in $(m "${table[@]}") ms, $(m "${depart[@]}") ms to the banner"

#!/usr/bin/env bash
# wikiweb under one address that takes all it can: builds the programs, puts itself in new
# network and IPC namespaces (loopback only), starts the wiki server and wikiweb with its
# default limits, then runs bench_tenueweb: from 127.0.0.2, 600 live streams of one
# account and 700 connections that send half a request and stay (and more all along),
# while a client of 127.0.0.1 reads PAGES pages. Prints the pages' latency p50 and p99
# beside the 50 ms reference, and what 127.0.0.2 got to hold.
#
#   bench/tenue.sh                 1000 pages
#   PAGES=200 bench/tenue.sh
#
# Settings (environment): PAGES (1000), BUILD (build directory, default build-bench at the
# top of the tree), TRAVAIL (working directory, default a new one under /tmp, removed at
# the end unless GARDER=1).
source "$(dirname "$0")/isolement.sh"
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RACINE=$(dirname "$ICI")
BUILD=${BUILD:-$RACINE/build-bench}
PAGES=${PAGES:-1000}
PORT_WIKI=12241
PORT_WEB=8080
export BUILD PAGES

if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-g" \
      -DWIKI_BENCH=ON -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main wikiweb bench_tenueweb bench_donnees >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-bench-tenue.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi

verifier_isolement

WEB=""
arreter() {
  if [[ -n "$WEB" ]]; then
    kill "$WEB" 2>/dev/null || true
    wait "$WEB" 2>/dev/null || true
  fi
  arreter_wiki
  [[ "${GARDER:-}" == 1 ]] || rm -rf "$TRAVAIL"
}
trap arreter EXIT

d=$TRAVAIL/donnees
"$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=1
demarrer_wiki "$BUILD/server/main" "$d"
"$BUILD/web/wikiweb" --ecoute 127.0.0.1:$PORT_WEB --serveur 127.0.0.1:$PORT_WIKI \
  >"$TRAVAIL/wikiweb.log" 2>&1 &
WEB=$!
for _ in $(seq 1 500); do
  (exec 3<>/dev/tcp/127.0.0.1/$PORT_WEB) 2>/dev/null && break
  sleep 0.02
done

echo "wikiweb holding: $(nproc) cores, $PAGES pages from 127.0.0.1 while 127.0.0.2 takes all it can"
ligne=$("$BUILD/bench/bench_tenueweb" --port=$PORT_WEB --pages="$PAGES") || true
echo "$ligne"
awk -v l="$ligne" 'BEGIN {
  n = split(l, c, " "); for (i = 2; i <= n; ++i) { split(c[i], p, "="); v[p[1]] = p[2] }
  printf "page latency p99: %s ms (reference 50 ms): %s; p50 %s ms, max %s ms; refused %s\n",
    v["p99_ms"], (v["p99_ms"] + 0 < 50 && v["refus"] == 0) ? "met" : "MISSED", v["p50_ms"],
    v["max_ms"], v["refus"] }'

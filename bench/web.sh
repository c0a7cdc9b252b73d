#!/usr/bin/env bash
# The web front end's cost beside the wiki protocol, in one run: builds the programs,
# puts itself in new network and IPC namespaces (loopback only), starts the wiki server
# (100 accounts, root/lecture/doc1k of 1 KiB) and wikiweb in front of it, then
#   - 100 signed-in HTTP sessions with keep-alive reading the article page of doc1k
#     (bench_chargeweb), and 100 protocol connections reading the same article with
#     `cat` (bench_charge --mix=cat), in turn, TOURS rounds: throughput, p99, ratio;
#   - 100 idle signed-in sessions with their live stream open: wikiweb's CPU over 10 s
#     (from /proc/PID/stat) and its resident memory per session (RSS delta).
#
#   bench/web.sh                      3 rounds of 3 s
#   DUREE=2 TOURS=1 bench/web.sh      shorter
#
# Settings (environment): DUREE (3), TOURS (3), ECHAUFFEMENT (1), CONNEXIONS (100),
# BUILD (build directory, default build-bench at the top of the tree), TRAVAIL (working
# directory, default a new one under /tmp, removed at the end unless GARDER=1), FILS
# (wikiweb's --fils; default its own choice).
source "$(dirname "$0")/isolement.sh"
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RACINE=$(dirname "$ICI")
BUILD=${BUILD:-$RACINE/build-bench}
DUREE=${DUREE:-3}  # at least 2: wikiweb's CPU is sampled within the round
TOURS=${TOURS:-3}
ECHAUFFEMENT=${ECHAUFFEMENT:-1}
CONNEXIONS=${CONNEXIONS:-100}
PORT_WIKI=12241
PORT_WEB=8080
# What wikiweb's pages are: the article page and the sign-in form (see web/ROUTES.md).
PAGE=/wiki/root/lecture/doc1k
MARQUE=xxxxxxxxxxxxxxxx
OPTIONS_WEB=(--connexion=/connexion --champ-nom=nom --champ-mdp=mot_de_passe --champ-jeton=jeton
             --flux=/evenements)
FILS=${FILS:-}
export BUILD DUREE TOURS ECHAUFFEMENT CONNEXIONS FILS

# --- Outside the namespaces: build, then re-run inside new ones -------------------------
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-g" \
      -DWIKI_BENCH=ON -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main wikiweb bench_charge bench_chargeweb bench_donnees >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-bench-web.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi

verifier_isolement

RESULTATS=$TRAVAIL/resultats
WEB=""
arreter() {
  if [[ -n "$WEB" ]]; then
    kill -KILL "$WEB" 2>/dev/null || true
    wait "$WEB" 2>/dev/null || true
    WEB=""
  fi
  arreter_wiki
}
trap arreter EXIT

noter() { echo "$*" >>"$RESULTATS"; }
# v LABEL KEY: a recorded figure, or "-".
v() {
  awk -v e="$1" -v k="$2" '$1 == e { for (i = 2; i <= NF; ++i) { split($i, p, "="); if (p[1] == k) { print p[2]; exit } } }' \
    "$RESULTATS" | grep . || echo "-"
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# mesurer LABEL PROGRAM ARGS...: one load run; its figures are recorded under LABEL.
mesurer() {
  local etiquette=$1 programme=$2 ligne
  shift 2
  ligne=$(timeout 600 "$BUILD/bench/$programme" --duree="$DUREE" --echauffement="$ECHAUFFEMENT" \
    "$@" 2>>"$TRAVAIL/charge.err" | tail -1) || true
  noter "$etiquette ${ligne:-erreurs=absent}"
}

# resumer LABEL: the median of each figure of the rounds LABEL#1.., the errors summed.
resumer() {
  noter "$1 $(awk -v e="$1" '
    { split($1, t, "#"); if (t[1] != e || t[2] == "") next
      for (i = 2; i <= NF; ++i) {
        split($i, p, "=")
        if (p[2] !~ /^-?[0-9.]+$/) continue
        if (!(p[1] in n)) cles[++nc] = p[1]
        val[p[1], ++n[p[1]]] = p[2]
      } }
    END { for (c = 1; c <= nc; ++c) {
            k = cles[c]; m = n[k]
            for (i = 1; i <= m; ++i) a[i] = val[k, i]
            for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (a[j] + 0 < a[i] + 0) { x = a[i]; a[i] = a[j]; a[j] = x }
            if (k == "erreurs") { s = 0; for (i = 1; i <= m; ++i) s += a[i]; printf "%s=%s ", k, s }
            else printf "%s=%s ", k, a[int((m + 1) / 2)] } }' "$RESULTATS")"
}

mkdir -p "$TRAVAIL"
: >"$RESULTATS"
d=$TRAVAIL/donnees
"$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100
# The console traces every reply: some GB in this run, removed with the directory.
demarrer_wiki "$BUILD/server/main" "$d"
# demarrer_web: a fresh wikiweb (no session yet); sets WEB. Every session here comes from
# 127.0.0.1, as if from that many machines: the address may hold them all while they sign
# in (one address holds 16 connections by default).
demarrer_web() {
  "$BUILD/web/wikiweb" --ecoute 127.0.0.1:$PORT_WEB --serveur 127.0.0.1:$PORT_WIKI \
    --par-adresse $((CONNEXIONS + 16)) ${FILS:+--fils "$FILS"} >>"$TRAVAIL/wikiweb.log" 2>&1 &
  WEB=$!
  for _ in $(seq 1 500); do
    (exec 3<>/dev/tcp/127.0.0.1/$PORT_WEB) 2>/dev/null && break
    sleep 0.02
  done
}
arreter_web() {
  if [[ -n "$WEB" ]]; then
    kill "$WEB" 2>/dev/null || true
    wait "$WEB" 2>/dev/null || true
    WEB=""
  fi
  # Lets the server free the slots of the sessions' connections.
  sleep 1
}
demarrer_web

echo "web benchmark: $(nproc) cores, $CONNEXIONS sessions, medians of $TOURS rounds of ${DUREE}s after ${ECHAUFFEMENT}s, work in $TRAVAIL"

# Idle first, on a fresh gateway: the memory of 100 sessions is theirs alone.
rss0=$(rss_kib "$WEB")
"$BUILD/bench/bench_chargeweb" --mix=repos --connexions="$CONNEXIONS" --duree=16 --echauffement=0 \
  "${OPTIONS_WEB[@]}" >"$TRAVAIL/repos.out" 2>>"$TRAVAIL/charge.err" &
g=$!
for _ in $(seq 1 600); do
  grep -q pret "$TRAVAIL/repos.out" 2>/dev/null && break
  sleep 0.05
done
sleep 2
rss1=$(rss_kib "$WEB")
c0=$(ticks "$WEB")
sleep 10
c1=$(ticks "$WEB")
wait "$g" || true
grep -q pret "$TRAVAIL/repos.out" || echo "the idle sessions did not open: $(tail -2 "$TRAVAIL/repos.out" "$TRAVAIL/charge.err")" >&2
noter "repos ticks=$((c1 - c0)) hz=$(getconf CLK_TCK) secondes=10 rss0_kib=$rss0 rss1_kib=$rss1"
vivant() { kill -0 "$WEB" 2>/dev/null || echo "wikiweb ended during $1 (see $TRAVAIL/wikiweb.log)" >&2; }
vivant "the idle sessions' sign-out"
# The page rounds on a fresh gateway too, whatever the idle sessions left.
arreter_web
demarrer_web

# The CPU ticks of the server's processes (its process group: the supervisor and the server).
ticks_serveur() {
  local total=0 p
  for p in $(pgrep -g "$SUP"); do total=$((total + $(ticks "$p" 2>/dev/null || echo 0))); done
  echo "$total"
}
# echantillonner LABEL [WIKIWEB_PID]: the ticks of wikiweb (when given) and of the server
# over the measured window of the round LABEL, recorded under "tics LABEL".
echantillonner() {
  local t0 t1 w0=0 w1=0 s0 s1
  sleep "$(awk -v e="$ECHAUFFEMENT" 'BEGIN { print e + 0.5 }')"
  t0=$(date +%s%N); s0=$(ticks_serveur); [[ -z "$2" ]] || w0=$(ticks "$2")
  sleep "$(awk -v d="$DUREE" 'BEGIN { print d - 1 }')"
  t1=$(date +%s%N); s1=$(ticks_serveur); [[ -z "$2" ]] || w1=$(ticks "$2")
  noter "tics $1 web=$((w1 - w0)) serveur=$((s1 - s0)) ns=$((t1 - t0))"
} 2>/dev/null
# par_operation LABEL: the CPU per operation of the round LABEL, in microseconds, and
# wikiweb's share of a core (cpuweb).
par_operation() {
  local k=${1#*#}
  awk -v e="$1" -v k="$k" -v h="$(getconf CLK_TCK)" '
    function val(champ,   i, p) { for (i = 2; i <= NF; ++i) { split($i, p, "="); if (p[1] == champ) return p[2] } return "" }
    $1 == e { debit = val("debit") }
    $1 == "tics" && $2 == e { $1 = $2 = ""; $0 = "x " $0; w = val("web"); s = val("serveur"); ns = val("ns") }
    END {
      if (debit + 0 <= 0 || ns + 0 <= 0) exit
      sec = ns / 1e9
      split(e, t, "#")
      printf "parop%s#%s serveur_us=%.1f", t[1], k, s / h / sec / debit * 1e6
      if (t[1] == "web") printf " web_us=%.1f", w / h / sec / debit * 1e6
      printf "\n"
      if (t[1] == "web") printf "cpuweb#%s coeur_pct=%.0f\n", k, w / h / sec * 100
    }' "$RESULTATS" >>"$RESULTATS"
}
for k in $(seq 1 "$TOURS"); do
  if ! kill -0 "$WEB" 2>/dev/null; then
    echo "wikiweb ended after round $((k - 1)): started again" >&2
    WEB=""
    arreter_web
    demarrer_web
  fi
  # wikiweb's and the wiki server's CPU, sampled inside the measured window of each round.
  echantillonner "web#$k" "$WEB" &
  echantillon=$!
  mesurer "web#$k" bench_chargeweb --mix=page --connexions="$CONNEXIONS" --page="$PAGE" \
    --marque="$MARQUE" "${OPTIONS_WEB[@]}"
  wait "$echantillon" || true
  par_operation "web#$k"
  sleep 1
  echantillonner "cat#$k" "" &
  echantillon=$!
  mesurer "cat#$k" bench_charge --mix=cat --port=$PORT_WIKI --connexions="$CONNEXIONS" \
    --chemin=root/lecture --nom=doc1k
  wait "$echantillon" || true
  par_operation "cat#$k"
  sleep 1
done
vivant "the last page round"
resumer web
resumer cat
resumer cpuweb
resumer paropweb
resumer paropcat

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
verdict() { awk "BEGIN { if ($1) print \"met\"; else print \"MISSED\" }" 2>/dev/null || echo "-"; }

echo
echo "== The article doc1k (1 KiB) read by $CONNEXIONS clients, closed loop"
printf '%-42s %11s %9s %9s %8s\n' "" "req/s" "p50 us" "p99 us" errors
printf '%-42s %11s %9s %9s %8s\n' "wiki protocol, cat (bench_charge)" "$(v cat debit)" "$(v cat p50_us)" \
  "$(v cat p99_us)" "$(v cat erreurs)"
printf '%-42s %11s %9s %9s %8s\n' "wikiweb, GET $PAGE (keep-alive)" "$(v web debit)" "$(v web p50_us)" \
  "$(v web p99_us)" "$(v web erreurs)"
echo "wikiweb's CPU during the page rounds: $(v cpuweb coeur_pct)% of one core"
echo "CPU per operation: wikiweb $(v paropweb web_us) us a page; the wiki server" \
  "$(v paropweb serveur_us) us a page, $(v paropcat serveur_us) us a cat"
rt=$(ratio "$(v web debit)" "$(v cat debit)")
wp=$(v web p99_us)
echo "throughput web/cat: $rt (target >= 0.5): $(verdict "\"$rt\" != \"-\" && $rt >= 0.5");" \
  "web p99: $wp us (target < 10000): $(verdict "\"$wp\" != \"-\" && $wp < 10000")"

echo
echo "== Idle: $CONNEXIONS signed-in sessions, live streams open, silent"
ti=$(v repos ticks)
hz=$(v repos hz)
cpu=$(awk -v t="$ti" -v h="$hz" 'BEGIN { if (t == "-") print "-"; else printf "%.2f", t / h / 10 * 100 }')
echo "wikiweb CPU over 10 s: ${cpu}% of one core (target < 1): $(verdict "\"$cpu\" != \"-\" && $cpu < 1")"
par=$(awk -v a="$(v repos rss0_kib)" -v b="$(v repos rss1_kib)" -v n="$CONNEXIONS" \
  'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.1f", (b - a) / n }')
echo "wikiweb resident memory: $(v repos rss0_kib) KiB fresh, $(v repos rss1_kib) KiB with the sessions;" \
  "${par} KiB per session (target < 64): $(verdict "\"$par\" != \"-\" && $par < 64")"

arreter
if [[ "${GARDER:-0}" != 1 ]]; then
  rm -rf "$TRAVAIL"
else
  echo "(figures kept in $RESULTATS)"
fi

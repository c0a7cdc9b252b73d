#!/usr/bin/env bash
# The server's performance suite in one run: builds the programs, puts itself in new
# network and IPC namespaces (loopback only), then for each set-up starts the reference
# server and the wiki server (fresh working directory, console redirected to a file),
# runs the same closed-loop load against both and prints the tables with the targets.
#
#   bench/lancer.sh                  full run (about 13 minutes)
#   DUREE=2 TOURS=1 bench/lancer.sh  shorter: one round of 2 seconds per figure
#
# Every figure is the median of TOURS rounds; the two sides of a ratio are measured in
# turn, round after round.
#
# Settings (environment): DUREE (3), TOURS (3), ECHAUFFEMENT (1), CONNEXIONS (100),
# SCENARIOS (the set-ups to run, by default all: base, "comptes N", "articles N",
# inscription, recherche, mille, micro; the tables of those not run show "-"),
# BUILD (build directory, default build-bench at the top of the tree), WIKI_MAIN (the
# server program measured, default $BUILD/server/main), WIKI_MAIN_AVANT (a program without
# the search index, whose start the search set-up compares), TRAVAIL (working directory,
# default a new one under /tmp, removed at the end unless GARDER=1).
source "$(dirname "$0")/isolement.sh"
set -euo pipefail

ICI=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RACINE=$(dirname "$ICI")
BUILD=${BUILD:-$RACINE/build-bench}
WIKI_MAIN=${WIKI_MAIN:-$BUILD/server/main}
DUREE=${DUREE:-3}
TOURS=${TOURS:-3}
ECHAUFFEMENT=${ECHAUFFEMENT:-1}
CONNEXIONS=${CONNEXIONS:-100}
PORT_WIKI=12241
PORT_REF=12242
BANNIERE="Il est accessible sur votre réseaux par le port : $PORT_WIKI"
# The console line of the search index's build at its end ("... N articles écrits en T ms.").
CONSTRUIT="Index de recherche construit : "
export BUILD WIKI_MAIN DUREE TOURS ECHAUFFEMENT CONNEXIONS

# --- Outside the namespaces: build, then re-run inside new ones -------------------------
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-g" \
      -DWIKI_BENCH=ON -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main bench_reference bench_charge bench_donnees bench_serveur \
    bench_recherche >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-bench.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi

verifier_isolement

RESULTATS=$TRAVAIL/resultats
SUP=""
REF=""

arreter() {
  if [[ -n "$SUP" ]]; then
    kill -KILL -- "-$SUP" 2>/dev/null || true
    wait "$SUP" 2>/dev/null || true
    SUP=""
  fi
  if [[ -n "$REF" ]]; then
    kill "$REF" 2>/dev/null || true
    wait "$REF" 2>/dev/null || true
    REF=""
  fi
}

noter() { echo "$*" >>"$RESULTATS"; }
# v LABEL KEY: a recorded figure, or "-".
v() {
  awk -v e="$1" -v k="$2" '$1 == e { for (i = 2; i <= NF; ++i) { split($i, p, "="); if (p[1] == k) { print p[2]; exit } } }' \
    "$RESULTATS" | grep . || echo "-"
}

# demarrer_wiki DIR: starts ./main in DIR (own process group), waits for the banner;
# sets SUP (supervisor), SERVEUR (the server process) and DEMARRAGE_MS.
demarrer_wiki() {
  local dossier=$1 t0 t1
  # A renamed copy: the program of the previous start may still be running its last instant.
  cp "$WIKI_MAIN" "$dossier/main.nouveau"
  mv -f "$dossier/main.nouveau" "$dossier/main"
  t0=$(date +%s%N)
  (cd "$dossier" && exec setsid ./main </dev/null >console.log 2>erreurs.log) &
  SUP=$!
  for _ in $(seq 1 30000); do
    grep -q "$BANNIERE" "$dossier/console.log" 2>/dev/null && break
    kill -0 "$SUP" 2>/dev/null || break
    sleep 0.01
  done
  t1=$(date +%s%N)
  if ! grep -q "$BANNIERE" "$dossier/console.log" 2>/dev/null; then
    echo "the server did not start in $dossier" >&2
    tail -5 "$dossier/console.log" "$dossier/erreurs.log" >&2 || true
    return 1
  fi
  DEMARRAGE_MS=$(((t1 - t0) / 1000000))
  SERVEUR=$(awk '{print $1}' "/proc/$SUP/task/$SUP/children")
}

# demarrer_reference [SIZE]: SIZE, the length of its reply to "who" ("ok" without).
demarrer_reference() {
  "$BUILD/bench/bench_reference" "$PORT_REF" "$@" >"$TRAVAIL/reference.log" 2>&1 &
  REF=$!
  sleep 0.2
}

# mesurer LABEL ARGS...: one load run; its figures are recorded under LABEL.
mesurer() {
  local etiquette=$1 ligne
  shift
  ligne=$(timeout 600 "$BUILD/bench/bench_charge" --duree="$DUREE" --echauffement="$ECHAUFFEMENT" \
    "$@" 2>>"$TRAVAIL/charge.err" | tail -1) || true
  noter "$etiquette ${ligne:-erreurs=absent}"
  # Lets the server free the slots of the run before the next one.
  sleep 1
}

# resumer LABEL: records under LABEL the median of each figure of the rounds LABEL#1..,
# the errors summed. One round on this shared machine can be off by a third.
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

# charge LABEL ARGS...: TOURS rounds of the load, their medians recorded under LABEL.
charge() {
  local etiquette=$1 k
  shift
  for k in $(seq 1 "$TOURS"); do mesurer "$etiquette#$k" "$@"; done
  resumer "$etiquette"
}

# alterner LABEL_A LABEL_B: the loads of the arrays CHARGE_A and CHARGE_B in turn, TOURS
# times, so that both sides of a ratio see the same moments of the machine; medians
# recorded under each label.
alterner() {
  local k
  for k in $(seq 1 "$TOURS"); do
    mesurer "$1#$k" "${CHARGE_A[@]}"
    mesurer "$2#$k" "${CHARGE_B[@]}"
  done
  resumer "$1"
  resumer "$2"
}

# paire LABEL ARGS...: the same load against the reference and against the wiki, in turn.
paire() {
  local etiquette=$1
  shift
  CHARGE_A=(--port=$PORT_REF --reference "$@")
  CHARGE_B=(--port=$PORT_WIKI "$@")
  alterner "$etiquette.ref" "$etiquette.wiki"
}

# Both loads at once: the read mix on 80 connections, messages on 20 others (10 pairs,
# one message per pair every 10 ms: the read mix is the load, the messages the probe).
messages_pendant_ls() {
  local etiquette=$1 port=$2 ref=$3 f
  f=$TRAVAIL/pendant.$etiquette
  "$BUILD/bench/bench_charge" --port="$port" $ref --mix=ls --connexions=80 --duree="$DUREE" \
    --echauffement="$ECHAUFFEMENT" --chemin=root/lecture >"$f.ls" 2>>"$TRAVAIL/charge.err" &
  local g=$!
  "$BUILD/bench/bench_charge" --port="$port" $ref --mix=messages --connexions=20 --decalage=80 \
    --intervalle=10 --duree="$DUREE" --echauffement="$ECHAUFFEMENT" >"$f.msg" 2>>"$TRAVAIL/charge.err" || true
  wait "$g" || true
  noter "pendant_ls.$etiquette $(tail -1 "$f.ls")"
  noter "pendant_msg.$etiquette $(tail -1 "$f.msg")"
  sleep 1
}

messages_pendant_ls_en_alternance() {
  local k
  for k in $(seq 1 "$TOURS"); do
    messages_pendant_ls "ref#$k" $PORT_REF --reference
    messages_pendant_ls "wiki#$k" $PORT_WIKI ""
  done
  for e in pendant_ls.ref pendant_msg.ref pendant_ls.wiki pendant_msg.wiki; do resumer "$e"; done
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# --- The set-ups, each in namespaces of its own -----------------------------------------

scenario_base() {
  local d=$TRAVAIL/base profond
  "$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100
  demarrer_reference
  demarrer_wiki "$d"
  noter "memoire rss0_kib=$(rss_kib "$SERVEUR")"

  # Idle cost: 100 identified connections that send nothing for 30 s.
  "$BUILD/bench/bench_charge" --port=$PORT_WIKI --mix=repos --connexions=100 --duree=36 \
    --echauffement=0 >"$TRAVAIL/repos.out" 2>>"$TRAVAIL/charge.err" &
  local g=$!
  for _ in $(seq 1 600); do
    grep -q pret "$TRAVAIL/repos.out" 2>/dev/null && break
    sleep 0.05
  done
  sleep 2
  local c0 c1 rss100
  c0=$(ticks "$SERVEUR")
  rss100=$(rss_kib "$SERVEUR")
  sleep 30
  c1=$(ticks "$SERVEUR")
  wait "$g" || true
  noter "repos ticks=$((c1 - c0)) hz=$(getconf CLK_TCK) secondes=30 rss100_kib=$rss100"
  sleep 1

  local n=--connexions=$CONNEXIONS
  paire ls --mix=ls $n --chemin=root/lecture
  paire cat --mix=cat $n --chemin=root/lecture --nom=doc1k
  paire find --mix=find $n --chemin=root/arbre --nom=cible
  paire findR --mix=findR $n --chemin=root/arbre --nom=cible
  paire who --mix=who $n
  paire ecriture --mix=ecriture $n --chemin=root/ecriture
  paire messages --mix=messages $n
  messages_pendant_ls_en_alternance

  # who once more against a reference whose reply is as long as the wiki's list.
  local taille
  taille=$(v who.wiki reponse_octets)
  [[ $taille == - ]] && taille=2
  kill "$REF" 2>/dev/null || true
  wait "$REF" 2>/dev/null || true
  demarrer_reference "$taille"
  noter "liste octets=$taille"
  CHARGE_A=(--port=$PORT_REF --reference --mix=who $n)
  CHARGE_B=(--port=$PORT_WIKI --mix=who $n)
  alterner who_long.ref who_long.wiki

  # Depth 1 and depth 50 in turn.
  profond=root$(for i in $(seq 1 50); do printf '/p%d' "$i"; done)
  CHARGE_A=(--port=$PORT_WIKI --mix=ls $n --chemin=root/lecture)
  CHARGE_B=(--port=$PORT_WIKI --mix=ls $n --chemin="$profond")
  alterner haut_ls.wiki profond_ls.wiki
  CHARGE_A=(--port=$PORT_WIKI --mix=cat $n --chemin=root/lecture --nom=doc1k)
  CHARGE_B=(--port=$PORT_WIKI --mix=cat $n --chemin="$profond" --nom=doc1k)
  alterner haut_cat.wiki profond_cat.wiki
  arreter
  # Its console log reaches tens of gigabytes (every reply is traced).
  rm -rf "$d"
}

# Per-request figures with `1` extra accounts registered (10 bench accounts in all).
scenario_comptes() {
  local enplus=$1 d=$TRAVAIL/comptes$1
  "$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=10 --comptes-en-plus="$enplus"
  demarrer_wiki "$d"
  local n="--connexions=$CONNEXIONS --nbcomptes=10"
  charge "comptes$enplus.ls" --mix=ls $n --chemin=root/lecture
  charge "comptes$enplus.who" --mix=who $n
  charge "comptes$enplus.absent" --mix=absent $n
  charge "comptes$enplus.ident" --mix=ident $n
  arreter
}

# Per-request figures with `1` articles of 1 KiB in root/grand; for 100,000 also the
# start-up and the save of the whole store beside tar and cp of the same tree.
scenario_articles() {
  local nombre=$1 d=$TRAVAIL/articles$1
  "$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100 --grand="$nombre" --taille-grand=1024
  if [[ $nombre -ge 100000 ]]; then
    local t0 t1 t2
    (cd "$d" && tar cf /dev/null root)  # the tree in the page cache, as after its save
    t0=$(date +%s%N)
    (cd "$d" && tar cf /dev/null root)
    t1=$(date +%s%N)
    (cd "$d" && tar cf - root | cat >/dev/null)
    t2=$(date +%s%N)
    noter "tar ms=$(((t1 - t0) / 1000000)) lecture_ms=$(((t2 - t1) / 1000000))"
  fi
  demarrer_wiki "$d"
  [[ $nombre -ge 100000 ]] && noter "demarrage ms=$DEMARRAGE_MS"
  local n=--connexions=$CONNEXIONS
  charge "articles$nombre.cat" --mix=cat $n --chemin=root/grand --nom=doc1k
  charge "articles$nombre.find" --mix=find $n --chemin=root/grand --nom=doc1k
  charge "articles$nombre.ecriture" --mix=ecriture $n --chemin=root/grand --droits=root/ecriture
  if [[ $nombre -ge 100000 ]]; then
    local ligne t0 t1
    ligne=$("$BUILD/bench/bench_charge" --port=$PORT_WIKI --mix=une --compte=admin --motdepasse=admin \
      --requete=30#enregistrer 2>>"$TRAVAIL/charge.err" | tail -1) || true
    noter "sauvegarde $ligne"
    t0=$(date +%s%N)
    (cd "$d" && cp -a root copie)
    t1=$(date +%s%N)
    noter "cp ms=$(((t1 - t0) / 1000000))"
    rm -rf "$d/copie"
  fi
  arreter
  rm -rf "$d"
}

scenario_inscription() {
  local d=$TRAVAIL/inscription
  "$BUILD/bench/bench_donnees" --dossier="$d" --comptes=0
  demarrer_wiki "$d"
  local ligne
  ligne=$(timeout 900 "$BUILD/bench/bench_charge" --port=$PORT_WIKI --mix=inscription --connexions=10 \
    --total=100000 --comptes=r 2>>"$TRAVAIL/charge.err" | tail -1) || true
  noter "inscription $ligne"
  arreter
  rm -rf "$d"
}

# Full-text search over 100,000 articles of 1 KiB of French-like text: starts of the
# program of the commit before (WIKI_MAIN_AVANT, when given) beside the first starts of
# WIKI_MAIN (no wiki.db: the index is built from the tree, in the background once the
# banner is out; the build's own time is recorded from its console line) and its later
# starts, each TOURS times; then chercher of two words at 10 connections; then the write
# mix with the index beside the same mix run by WIKI_MAIN_AVANT (no index), on copies of
# the same tree, in turn.
scenario_recherche() {
  local d=$TRAVAIL/recherche k ligne
  "$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100 --grand=100000 --taille-grand=1024 \
    --francais
  [[ -n "${WIKI_MAIN_AVANT:-}" ]] && cp -a "$d" "$d.avant"
  (cd "$d" && tar cf /dev/null root)  # the tree in the page cache, as after its save
  for k in $(seq 1 "$TOURS"); do
    if [[ -n "${WIKI_MAIN_AVANT:-}" ]]; then
      rm -f "$d"/wiki.db*
      WIKI_MAIN=$WIKI_MAIN_AVANT demarrer_wiki "$d"
      noter "recherche_avant#$k ms=$DEMARRAGE_MS"
      arreter
    fi
    rm -f "$d"/wiki.db*
    demarrer_wiki "$d"
    noter "recherche_premier#$k ms=$DEMARRAGE_MS"
    for _ in $(seq 1 60000); do
      grep -q "$CONSTRUIT" "$d/console.log" 2>/dev/null && break
      sleep 0.01
    done
    ligne=$(grep "$CONSTRUIT" "$d/console.log" | tail -1)
    noter "recherche_construction#$k ms=$(echo "$ligne" | awk '{print $(NF-1)}')"
    arreter
    demarrer_wiki "$d"
    noter "recherche_suivant#$k ms=$DEMARRAGE_MS"
    arreter
  done
  resumer recherche_avant
  resumer recherche_premier
  resumer recherche_construction
  resumer recherche_suivant
  demarrer_wiki "$d"
  charge recherche.chercher --mix=chercher --connexions=10 --chemin=root --mots="école projet"
  arreter
  if [[ -n "${WIKI_MAIN_AVANT:-}" ]]; then
    rm -f "$d.avant"/wiki.db*
    local n="--mix=ecriture --connexions=$CONNEXIONS --chemin=root/grand --droits=root/ecriture"
    for k in $(seq 1 "$TOURS"); do
      WIKI_MAIN=$WIKI_MAIN_AVANT demarrer_wiki "$d.avant"
      # shellcheck disable=SC2086
      mesurer "recherche.ecriture_avant#$k" --port=$PORT_WIKI $n
      arreter
      demarrer_wiki "$d"
      # shellcheck disable=SC2086
      mesurer "recherche.ecriture#$k" --port=$PORT_WIKI $n
      arreter
    done
    resumer recherche.ecriture_avant
    resumer recherche.ecriture
    rm -rf "$d.avant"
  fi
  rm -rf "$d"
}

# connexions_max=1000: ls and cat over 1,000 connections beside the reference at 1,000.
scenario_mille() {
  local d=$TRAVAIL/mille n="--connexions=1000 --nbcomptes=1000"
  "$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=1000
  echo "connexions_max=1000" >>"$d/parametres"
  demarrer_reference
  demarrer_wiki "$d"
  paire mille_ls --mix=ls $n --chemin=root/lecture
  paire mille_cat --mix=cat $n --chemin=root/lecture --nom=doc1k
  arreter
  rm -rf "$d"
}

scenario_micro() {
  (cd "$TRAVAIL" && "$BUILD/bench/bench_serveur" --benchmark_min_time=0.2 >"$TRAVAIL/micro.txt" 2>&1) || true
}

if [[ "${1:-}" == "--scenario" ]]; then
  trap arreter EXIT
  shift
  "scenario_$1" "${@:2}"
  exit 0
fi

# --- The run -----------------------------------------------------------------------------

mkdir -p "$TRAVAIL"
: >"$RESULTATS"
echo "performance suite: $(nproc) cores, medians of $TOURS rounds of ${DUREE}s after ${ECHAUFFEMENT}s, work in $TRAVAIL"
for s in ${SCENARIOS:-base "comptes 0" "comptes 100000" "articles 10" "articles 100000" inscription recherche mille micro}; do
  echo "  set-up: $s ($(date +%T))"
  # shellcheck disable=SC2086
  unshare -n -i bash "$0" --scenario $s || echo "  set-up $s failed" >&2
done

# ratio A B: A / B with two decimals, or "-".
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
# verdict COND: "met" or "MISSED" (COND is an awk expression).
verdict() { awk "BEGIN { if ($1) print \"met\"; else print \"MISSED\" }" 2>/dev/null || echo "-"; }

echo
echo "== Side by side with the reference server ($(nproc) cores, $CONNEXIONS connections, closed loop)"
printf '%-30s %11s %9s %11s %9s %7s %7s  %-26s %s\n' mix "ref req/s" "ref p99" "wiki req/s" "wiki p99" "thr w/r" "p99 w/r" target verdict
ligne_paire() {
  local etiquette=$1 libelle=$2 seuil=$3 p99max=$4 rd rp wd wp rt rl
  rd=$(v "$etiquette.ref" debit)
  rp=$(v "$etiquette.ref" p99_us)
  wd=$(v "$etiquette.wiki" debit)
  wp=$(v "$etiquette.wiki" p99_us)
  rt=$(ratio "$wd" "$rd")
  rl=$(ratio "$wp" "$rp")
  local cible="thr >= $seuil" cond="$rt != \"-\" && $rt >= $seuil"
  if [[ -n "$p99max" ]]; then
    cible="$cible, p99 <= ${p99max}x"
    cond="$cond && $rl <= $p99max"
  fi
  [[ "$rt" == "-" ]] && cond=0
  printf '%-30s %11s %9s %11s %9s %7s %7s  %-26s %s\n' "$libelle" "$rd" "$rp" "$wd" "$wp" "$rt" "$rl" "$cible" "$(verdict "$cond")"
}
ligne_paire ls "ls (20 elements)" 0.7 2
ligne_paire cat "cat (1 KiB, 3 messages)" 0.7 2
ligne_paire find "find (1,000 nodes)" 0.7 2
ligne_paire findR "findR (1,000 nodes)" 0.7 2
ligne_paire who "who (100 identified)" 0.7 2
ligne_paire who_long "  who, ref. reply of $(v liste octets) B" 0.7 2
ligne_paire ecriture "write (mkCat,rmCat,mdArtD)" 0.5 ""
rp=$(v messages.ref p99_us)
wp=$(v messages.wiki p99_us)
printf '%-30s %11s %9s %11s %9s %7s %7s  %-26s %s\n' "messages (delivery)" "$(v messages.ref debit)" "$rp" \
  "$(v messages.wiki debit)" "$wp" "$(ratio "$(v messages.wiki debit)" "$(v messages.ref debit)")" "$(ratio "$wp" "$rp")" "-" "-"
wp=$(v pendant_msg.wiki p99_us)
printf '%-30s %11s %9s %11s %9s %7s %7s  %-26s %s\n' "messages, 10 ms pace, during ls" "$(v pendant_msg.ref debit)" \
  "$(v pendant_msg.ref p99_us)" "$(v pendant_msg.wiki debit)" "$wp" "-" "-" "delivery p99 < 2000 us" \
  "$(verdict "\"$wp\" != \"-\" && $wp < 2000")"
printf '%-30s %11s %9s %11s %9s\n' "  ls beside them (80 conn.)" "$(v pendant_ls.ref debit)" "$(v pendant_ls.ref p99_us)" \
  "$(v pendant_ls.wiki debit)" "$(v pendant_ls.wiki p99_us)"
echo "errors (ref/wiki): $(for e in ls cat find findR who ecriture messages; do printf '%s %s/%s  ' "$e" "$(v $e.ref erreurs)" "$(v $e.wiki erreurs)"; done)"

echo
echo "== 1,000 connections (connexions_max=1000), each side at 1,000, closed loop"
ligne_paire mille_ls "ls (20 elements)" 0.7 ""
ligne_paire mille_cat "cat (1 KiB, 3 messages)" 0.7 ""
echo "errors (ref/wiki): $(for e in mille_ls mille_cat; do printf '%s %s/%s  ' "$e" "$(v $e.ref erreurs)" "$(v $e.wiki erreurs)"; done)"

echo
echo "== Scale (wiki server): the same per-request figures at 10 and at the large size"
printf '%-34s %11s %9s %11s %9s %7s %7s  %s\n' figure "req/s @10" "p99 @10" "req/s @big" "p99 @big" "thr" "p99" "verdict (within 1.5x)"
ligne_echelle() {
  local petit=$1 grand=$2 libelle=$3 d1 p1 d2 p2 rt rl
  d1=$(v "$petit" debit)
  p1=$(v "$petit" p99_us)
  d2=$(v "$grand" debit)
  p2=$(v "$grand" p99_us)
  rt=$(ratio "$d1" "$d2")
  rl=$(ratio "$p2" "$p1")
  local cond="\"$rt\" != \"-\" && $rt <= 1.5 && $rl <= 1.5"
  [[ "$rt" == "-" || "$rl" == "-" ]] && cond=0
  printf '%-34s %11s %9s %11s %9s %7s %7s  %s\n' "$libelle" "$d1" "$p1" "$d2" "$p2" "$rt" "$rl" "$(verdict "$cond")"
}
for m in ls who absent ident; do
  ligne_echelle "comptes0.$m" "comptes100000.$m" "users 10 -> 100,010: $m"
done
for m in cat find ecriture; do
  ligne_echelle "articles10.$m" "articles100000.$m" "articles 10 -> 100,000: $m"
done
ligne_echelle haut_ls.wiki profond_ls.wiki "depth 1 -> 50: ls (20 elements)"
ligne_echelle haut_cat.wiki profond_cat.wiki "depth 1 -> 50: cat (1 KiB)"
pr=$(v inscription premiers_ms)
de=$(v inscription derniers_ms)
ra=$(v inscription rapport)
echo "registration of 100,000 in a row (10 connections): $(v inscription duree) s, first 1,000 ${pr} ms," \
  "last 1,000 ${de} ms, last/first $ra, errors $(v inscription erreurs): $(verdict "\"$ra\" != \"-\" && $ra <= 1.5")"

echo
echo "== Whole store: 100,000 articles of 1 KiB"
sv=$(v sauvegarde duree_ms)
cp_ms=$(v cp ms)
echo "save (command 30): $sv ms; cp -a of the saved tree: $cp_ms ms; ratio $(ratio "$sv" "$cp_ms"): $(verdict "\"$(ratio "$sv" "$cp_ms")\" != \"-\" && $(ratio "$sv" "$cp_ms") <= 2")"
dm=$(v demarrage ms)
tm=$(v tar ms)
echo "start to banner: $dm ms; tar cf /dev/null root: $tm ms; ratio $(ratio "$dm" "$tm"): $(verdict "\"$(ratio "$dm" "$tm")\" != \"-\" && $(ratio "$dm" "$tm") <= 2")" \
  "(tar cf - root | cat >/dev/null, which reads every byte: $(v tar lecture_ms) ms)"

echo
echo "== Full-text search: 100,000 articles of 1 KiB of French-like text"
cp99=$(v recherche.chercher p99_us)
echo "chercher \"école projet\" at 10 connections: $(v recherche.chercher debit) req/s, p50 $(v recherche.chercher p50_us) us," \
  "p99 $cp99 us, errors $(v recherche.chercher erreurs): $(verdict "\"$cp99\" != \"-\" && $cp99 < 5000") (p99 < 5000 us)"
av=$(v recherche_avant ms)
pr=$(v recherche_premier ms)
su=$(v recherche_suivant ms)
echo "start to banner: before the index (WIKI_MAIN_AVANT) $av ms; first start, building the index, $pr ms," \
  "ratio $(ratio "$pr" "$av"): $(verdict "\"$(ratio "$pr" "$av")\" != \"-\" && $(ratio "$pr" "$av") <= 3") (<= 3);" \
  "later start $su ms, ratio $(ratio "$su" "$av"): $(verdict "\"$(ratio "$su" "$av")\" != \"-\" && $(ratio "$su" "$av") <= 1.2") (<= 1.2)"
echo "the index's build in the background after the first start's banner: $(v recherche_construction ms) ms"
ea=$(v recherche.ecriture_avant debit)
ei=$(v recherche.ecriture debit)
echo "write mix (mkCat, rmCat, mdArtD; $CONNEXIONS connections) without the index (WIKI_MAIN_AVANT) $ea req/s," \
  "p99 $(v recherche.ecriture_avant p99_us) us; with it $ei req/s, p99 $(v recherche.ecriture p99_us) us;" \
  "ratio $(ratio "$ei" "$ea"): $(verdict "\"$(ratio "$ei" "$ea")\" != \"-\" && $(ratio "$ei" "$ea") >= 0.8") (>= 0.8)"

echo
echo "== Idle: 100 identified connections, silent"
ti=$(v repos ticks)
hz=$(v repos hz)
cpu=$(awk -v t="$ti" -v h="$hz" 'BEGIN { if (t == "-") print "-"; else printf "%.2f", t / h / 30 * 100 }')
echo "server CPU over 30 s: ${cpu}% of one core: $(verdict "\"$cpu\" != \"-\" && $cpu < 1")"
r0=$(v memoire rss0_kib)
r1=$(v repos rss100_kib)
par=$(awk -v a="$r0" -v b="$r1" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.1f", (b - a) / 100 }')
echo "resident memory: ${r0} KiB empty, ${r1} KiB with 100 identified; ${par} KiB per connection: $(verdict "\"$par\" != \"-\" && $par < 64")"

echo
echo "== Micro-benchmarks"
grep -E '^(BM_|Benchmark|-)' "$TRAVAIL/micro.txt" || cat "$TRAVAIL/micro.txt"

if [[ "${GARDER:-0}" != 1 ]]; then
  rm -rf "$TRAVAIL"
else
  echo "(figures kept in $RESULTATS)"
fi

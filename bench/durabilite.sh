#!/usr/bin/env bash
# The cost of durable changes, side by side with another server program (the commit
# before, built by you): WIKI_MAIN_AVANT=/path/to/main bench/durabilite.sh
#   - the write mix (mkCat, rmCat, mdArtD) at 100 connections: throughput, ratio; also for
#     the journal alone, the server linked without its history and search observers
#     (bench_main_journal_seul): what the durable records cost, apart from what those
#     features add to each commit;
#   - the p99 of 80 readers (ls) while 20 connections write;
#   - the start with 100,000 articles, and with 100,000 recorded changes to replay (made
#     by the write mix, then a kill before any save);
#   - the size of wiki.db after a save.
# Each figure is the median of TOURS rounds (3) of DUREE seconds (3), both servers in turn.
# Runs in new network and IPC namespaces (loopback only), like bench/lancer.sh.
source "$(dirname "$0")/isolement.sh"
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$RACINE/build-bench}
WIKI_MAIN=${WIKI_MAIN:-$BUILD/server/main}
WIKI_MAIN_SEUL=${WIKI_MAIN_SEUL:-$BUILD/bench/bench_main_journal_seul}
DUREE=${DUREE:-3}
TOURS=${TOURS:-3}
: "${WIKI_MAIN_AVANT:?WIKI_MAIN_AVANT: the server program to compare with}"
export BUILD WIKI_MAIN WIKI_MAIN_SEUL WIKI_MAIN_AVANT DUREE TOURS
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  cmake --build "$BUILD" -j4 --target main bench_main_journal_seul bench_charge bench_donnees >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-durabilite.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi
verifier_isolement
CHARGE=$BUILD/bench/bench_charge
trap 'arreter; rm -rf "$TRAVAIL"' EXIT

# The port left free a moment before the next server takes it.
arreter() {
  arreter_wiki
  sleep 0.5
}

# demarrer PROGRAM DIR: demarrer_wiki, its console emptied after the banner.
demarrer() {
  demarrer_wiki "$1" "$2"
  # The console log grows with every reply: keep it from filling the disk.
  : >"$2/console.log"
}

base() {  # DIR
  rm -rf "$1"
  "$BUILD/bench/bench_donnees" --dossier="$1" --base --comptes=100 >/dev/null
}

declare -A debit p99
for tour in $(seq 1 "$TOURS"); do
  for cote in avant apres seul; do
    programme=$WIKI_MAIN
    [[ $cote == avant ]] && programme=$WIKI_MAIN_AVANT
    [[ $cote == seul ]] && programme=$WIKI_MAIN_SEUL
    d=$TRAVAIL/$cote
    base "$d"
    demarrer "$programme" "$d"
    ligne=$("$CHARGE" --mix=ecriture --connexions=100 --duree="$DUREE" --chemin=root/ecriture | tail -1)
    debit[$cote]+="$(echo "$ligne" | figure debit) "
    # 80 readers and 20 writers at once, on different accounts.
    "$CHARGE" --mix=ecriture --connexions=20 --decalage=80 --duree="$((DUREE + 2))" \
      --echauffement=1 --chemin=root/ecriture >/dev/null &
    ecrivains=$!
    sleep 0.5
    ligne=$("$CHARGE" --mix=ls --connexions=80 --duree="$DUREE" --chemin=root/lecture | tail -1)
    wait "$ecrivains" || true
    p99[$cote]+="$(echo "$ligne" | figure p99_us) "
    arreter
  done
done
for cote in avant apres seul; do
  debit[$cote]=$(echo "${debit[$cote]}" | tr ' ' '\n' | grep . | mediane)
  p99[$cote]=$(echo "${p99[$cote]}" | tr ' ' '\n' | grep . | mediane)
done
echo "write mix, 100 connections: before ${debit[avant]}/s, after ${debit[apres]}/s, ratio $(awk -v a="${debit[apres]}" -v b="${debit[avant]}" 'BEGIN { printf "%.2f", a / b }')"
echo "write mix, journal alone (no history or search rows): ${debit[seul]}/s, ratio $(awk -v a="${debit[seul]}" -v b="${debit[avant]}" 'BEGIN { printf "%.2f", a / b }')"
echo "ls p99 under 80 readers + 20 writers: before ${p99[avant]} us, after ${p99[apres]} us, ratio $(awk -v a="${p99[apres]}" -v b="${p99[avant]}" 'BEGIN { printf "%.2f", a / b }'); journal alone ${p99[seul]} us"

# Start with 100,000 articles; then with 100,000 records to replay.
d=$TRAVAIL/grand
rm -rf "$d"
"$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100 --grand=100000 --taille-grand=1024 >/dev/null
declare -a sans avec
for tour in $(seq 1 "$TOURS"); do
  rm -f "$d"/wiki.db*
  demarrer "$WIKI_MAIN_AVANT" "$d"
  arreter
  demarrer "$WIKI_MAIN" "$d"
  sans+=("$DEMARRAGE_MS")
  arreter
done
rm -f "$d"/wiki.db*
demarrer "$WIKI_MAIN" "$d"
# mkCat + rmCat + mdArtD: three records a cycle; until some 100,000 are there.
"$CHARGE" --mix=ecriture --connexions=100 --duree=600 --chemin=root/ecriture >/dev/null &
charge=$!
while :; do
  sleep 1
  n=$(python3 -c "import sqlite3,sys; print(sqlite3.connect('file:$d/wiki.db?mode=ro', uri=True).execute('select count(*) from changements').fetchone()[0])" 2>/dev/null || echo 0)
  [[ $n -ge 100000 ]] && break
done
kill -KILL -- -"$SUP"
wait "$SUP" 2>/dev/null || true
SUP=""
kill "$charge" 2>/dev/null || true
wait "$charge" 2>/dev/null || true
enregistrements=$(python3 -c "import sqlite3; print(sqlite3.connect('$d/wiki.db').execute('select count(*) from changements').fetchone()[0])")
cp "$d"/wiki.db* "$TRAVAIL/" 2>/dev/null || true
for tour in $(seq 1 "$TOURS"); do
  cp "$TRAVAIL"/wiki.db* "$d/"
  demarrer "$WIKI_MAIN" "$d"
  avec+=("$DEMARRAGE_MS")
  [[ $tour -lt $TOURS ]] && arreter
done
sans_ms=$(printf '%s\n' "${sans[@]}" | mediane)
avec_ms=$(printf '%s\n' "${avec[@]}" | mediane)
echo "start, 100,000 articles: $sans_ms ms; with $enregistrements records to replay: $avec_ms ms, ratio $(awk -v a="$avec_ms" -v b="$sans_ms" 'BEGIN { printf "%.2f", a / b }')"
avant=$(du -b "$d/wiki.db" | cut -f1)
"$CHARGE" --mix=une --compte=admin --motdepasse=admin --requete=30#enregistrer >/dev/null
apres=$(du -b "$d/wiki.db" | cut -f1)
wal=$(du -b "$d/wiki.db-wal" 2>/dev/null | cut -f1 || echo 0)
restants=$(python3 -c "import sqlite3; print(sqlite3.connect('file:$d/wiki.db?mode=ro', uri=True).execute('select count(*) from changements').fetchone()[0])" 2>/dev/null || echo "-")
# What stays is the other features' tables (the search index of the 100,000 articles, being
# built since the start, and the history): the saved records themselves are gone.
echo "wiki.db: $avant bytes before the save, $apres bytes after it (wal $wal); records left after the save: $restants"

#!/usr/bin/env bash
# A backup (52#sauvegarde) of 100,000 articles of 1 KiB of French-like text (some 100 MiB
# of data files) while bench_charge reads (cat, 50 connections): the readers' p99 without
# and with the backup running, the backup's time and size, and `tar czf` of the same data
# directory beside it. Each figure is the median of TOURS rounds (3). Runs in new network
# and IPC namespaces (loopback only), like bench/lancer.sh.
#
#   bench/sauvegarde.sh
source "$(dirname "$0")/isolement.sh"
set -euo pipefail
RACINE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$RACINE/build-bench}
WIKI_MAIN=${WIKI_MAIN:-$BUILD/server/main}
TOURS=${TOURS:-3}
CONNEXIONS=${CONNEXIONS:-50}
export BUILD WIKI_MAIN TOURS CONNEXIONS
if [[ "${WIKI_BENCH_ISOLE:-}" != 1 ]]; then
  if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S "$RACINE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-g" \
      -DWIKI_BENCH=ON -DWIKI_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD" -j4 --target main bench_charge bench_donnees >/dev/null
  TRAVAIL=${TRAVAIL:-$(mktemp -d /tmp/wiki-sauvegarde.XXXXXX)}
  export TRAVAIL
  relancer_isole "$0" "$@"
fi
verifier_isolement
CONSTRUIT="Index de recherche construit : "
CHARGE=$BUILD/bench/bench_charge
trap 'arreter_wiki; rm -rf "$TRAVAIL"' EXIT

d=$TRAVAIL/donnees
"$BUILD/bench/bench_donnees" --dossier="$d" --base --comptes=100 --grand=100000 --taille-grand=1024 \
  --francais >/dev/null
echo "trace_envois=non" >>"$d/parametres"
echo "sauvegarde_heures=0" >>"$d/parametres"
donnees=$(du -sb "$d" | cut -f1)
demarrer_wiki "$WIKI_MAIN" "$d"
# The first start builds the search index in the background: the figures come after it.
for _ in $(seq 1 60000); do
  grep -q "$CONSTRUIT" "$d/console.log" 2>/dev/null && break
  sleep 0.01
done

lire() {  # SECONDS: the readers' line
  "$CHARGE" --mix=cat --connexions="$CONNEXIONS" --duree="$1" --echauffement=1 \
    --chemin=root/grand --nom=doc1k | tail -1
}
sauvegarder() {  # the reply's time in ms, then the archive's size
  local ligne
  ligne=$("$CHARGE" --mix=une --compte=admin --motdepasse=admin --requete=52#sauvegarde | tail -1)
  echo "$ligne" | figure duree_ms
  echo "$ligne" | sed -n 's/.*(\([0-9]*\) octets).*/\1/p'
}

declare -a seul sans avec tar taille tailletar
for tour in $(seq 1 "$TOURS"); do
  read -r ms octets < <(sauvegarder | paste -sd' ')
  seul+=("$ms")
  taille+=("$octets")
  duree=$(awk -v m="$ms" 'BEGIN { d = int(m / 1000) + 3; print d < 4 ? 4 : d }')
  sans+=("$(lire "$duree" | figure p99_us)")
  lire "$duree" >"$TRAVAIL/lecteurs" &
  lecteurs=$!
  sleep 1.5
  read -r ms octets < <(sauvegarder | paste -sd' ')
  wait "$lecteurs"
  avec+=("$(figure p99_us <"$TRAVAIL/lecteurs")")
  rm -f "$d"/sauvegardes/*.tar.gz
  t0=$(date +%s%N)
  tar czf "$TRAVAIL/main.tar.gz" -C "$d" --exclude=./sauvegardes --exclude=./main \
    --exclude=./console.log --exclude=./erreurs.log . 2>/dev/null || true
  t1=$(date +%s%N)
  tar+=("$(((t1 - t0) / 1000000))")
  tailletar+=("$(stat -c %s "$TRAVAIL/main.tar.gz")")
done
m() { printf '%s\n' "$@" | mediane; }
echo "data directory: $donnees bytes (100,000 articles of 1 KiB, French-like text)"
echo "backup alone: $(m "${seul[@]}") ms, archive $(m "${taille[@]}") bytes; tar czf of the same directory (server running): $(m "${tar[@]}") ms, $(m "${tailletar[@]}") bytes"
echo "cat p99, $CONNEXIONS readers: without a backup $(m "${sans[@]}") us, during one $(m "${avec[@]}") us, ratio $(awk -v a="$(m "${avec[@]}")" -v b="$(m "${sans[@]}")" 'BEGIN { printf "%.2f", a / b }') (reference 1.5)"

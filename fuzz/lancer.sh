#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) in build/fuzz and runs TARGET, or every target with "all", for SECONDS each,
# from the seed corpus of fuzz/corpus/TARGET. Targets run side by side (WIKI_FUZZ_JOBS at
# once, half the cores by default), each in new network and IPC namespaces. What the
# fuzzer learns goes to build/fuzz/corpus/TARGET; a crash, leak, sanitizer report or
# failed check leaves its input in build/fuzz/artefacts/ and the log in
# build/fuzz/journaux/. Prints one line per target: executions, seconds, outcome. With
# "construire" alone it only builds: the clang build whose -Wthread-safety errors stop the
# test command.
#
#   fuzz/lancer.sh all 600          # the long run
#   fuzz/lancer.sh requetes 30
#   fuzz/lancer.sh construire
set -euo pipefail
usage="usage: fuzz/lancer.sh CIBLE|all SECONDES | fuzz/lancer.sh construire"
[[ $# -eq 2 || ( $# -eq 1 && $1 == construire ) ]] || { echo "$usage" >&2; exit 2; }
choix=$1
secondes=${2:-0}
[[ $secondes =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }

racine=$(cd "$(dirname "$0")/.." && pwd)
build=$racine/build/fuzz
# The targets: the first word of each line of fuzz/cibles.txt (fuzz/CMakeLists.txt reads it too).
mapfile -t toutes < <(sed -n 's/^\([a-z][a-z_]*\).*/\1/p' "$racine/fuzz/cibles.txt")
if [[ $choix == all || $choix == construire ]]; then
  cibles=("${toutes[@]}")
else
  [[ " ${toutes[*]} " == *" $choix "* ]] || { echo "cible inconnue : $choix (${toutes[*]})" >&2; exit 2; }
  cibles=("$choix")
fi

command -v clang++ >/dev/null || { echo "clang++ manque (paquets clang et libclang-rt-dev)" >&2; exit 1; }
cmake -S "$racine" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DWIKI_FUZZ=ON -DWIKI_SANITIZE=address -DWIKI_TESTS=OFF \
  -DWIKI_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target cibles_fuzz >/dev/null
[[ $choix == construire ]] && exit 0

# Network and IPC namespaces of their own: the in-process server's sockets, its announce
# and its System V objects stay inside.
if [[ $(id -u) -eq 0 ]]; then isoler=(unshare -n -i); else isoler=(unshare -r -n -i); fi
travail=$(mktemp -d "${TMPDIR:-/tmp}/wikifuzz-lancer.XXXXXX")
[[ -d /dev/shm && -w /dev/shm ]] && travail=$(mktemp -d /dev/shm/wikifuzz-lancer.XXXXXX)
trap 'rm -rf "$travail"' EXIT
mkdir -p "$build/artefacts" "$build/journaux"

lancer() {  # cible
  local cible=$1 options=()
  mkdir -p "$build/corpus/$cible"
  [[ -f $racine/fuzz/$cible.dict ]] && options+=("-dict=$racine/fuzz/$cible.dict")
  local debut=$SECONDS statut=0
  WIKI_FUZZ_TMPDIR=$travail ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${isoler[@]}" sh -c 'ip link set lo up && exec "$@"' sh \
    "$build/fuzz/fuzz_$cible" -max_total_time="$secondes" -timeout=30 -rss_limit_mb=4096 \
    -handle_usr1=0 -print_final_stats=1 -artifact_prefix="$build/artefacts/$cible-" \
    "${options[@]}" "$build/corpus/$cible" "$racine/fuzz/corpus/$cible" \
    >"$build/journaux/$cible.log" 2>&1 || statut=$?
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/journaux/$cible.log" | tail -1)
  if [[ $statut -eq 0 ]]; then
    printf '%-14s %10s exécutions %5d s  ok\n' "$cible" "${executions:-?}" $((SECONDS - debut))
  else
    printf '%-14s %10s exécutions %5d s  ÉCHEC (statut %d, voir %s)\n' "$cible" "${executions:-?}" \
      $((SECONDS - debut)) "$statut" "$build/journaux/$cible.log"
    grep -m3 -E 'ERROR|échec de vérification|SUMMARY' "$build/journaux/$cible.log" || true
  fi
  return "$statut"
}

paralleles=${WIKI_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
echecs=0
en_cours=0
for cible in "${cibles[@]}"; do
  if (( en_cours >= paralleles )); then
    wait -n || echecs=$((echecs + 1))
    en_cours=$((en_cours - 1))
  fi
  lancer "$cible" &
  en_cours=$((en_cours + 1))
done
while (( en_cours > 0 )); do
  wait -n || echecs=$((echecs + 1))
  en_cours=$((en_cours - 1))
done
echo "fuzz : ${#cibles[@]} cible(s), $secondes s chacune, $echecs en échec"
(( echecs == 0 ))

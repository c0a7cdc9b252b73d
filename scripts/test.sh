#!/usr/bin/env bash
# Builds and runs every test: the normal build with the whole suite, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the concurrency tests built
# with ThreadSanitizer. Every test process isolates itself in new network and IPC
# namespaces, so the suite runs in parallel and sends nothing outside the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependances.sh

# Each stage announces itself with `etape`; its time is printed when the next one starts,
# and the last one's with the total when the script ends (on failure too).
nom_etape=""
debut_etape=$SECONDS
finir_etape() {
  [[ -z $nom_etape ]] || echo "-- $nom_etape : $((SECONDS - debut_etape)) s (total $SECONDS s)"
}
etape() {  # titre
  finir_etape
  nom_etape=$1
  debut_etape=$SECONDS
  echo "== $1 =="
}
trap finir_etape EXIT

jobs=$(nproc)
# Test processes mostly wait on sockets and timers: run more of them than there are cores.
tests_jobs=$(( jobs * 2 < 8 ? 8 : jobs * 2 ))

construire() {  # dossier, options cmake...
  local dossier=$1; shift
  cmake -S . -B "$dossier" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dossier" -j"$jobs"
}

etape "Construction normale et tests"
construire build/release
ctest --test-dir build/release -j"$tests_jobs" --output-on-failure

etape "AddressSanitizer + UndefinedBehaviorSanitizer"
construire build/asan -DWIKI_SANITIZE=address -DWIKI_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j"$tests_jobs" --output-on-failure

etape "ThreadSanitizer (tests de concurrence)"
construire build/tsan -DWIKI_SANITIZE=thread -DWIKI_BENCH=OFF -DWIKI_CONCURRENCE_SEULE=ON
# ThreadSanitizer needs a fixed address layout on kernels with wide mmap randomisation.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build/tsan -L concurrency -j"$tests_jobs" --output-on-failure

etape "Fuzzing (libFuzzer, clang) : 30 s par cible depuis le corpus"
# Each target from fuzz/corpus for 30 s; the long runs use fuzz/lancer.sh all SECONDS.
fuzz/lancer.sh all 30

#!/usr/bin/env bash
# Builds and runs every test: the normal build with the whole suite, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the concurrency tests built
# with ThreadSanitizer. Every test process isolates itself in new network and IPC
# namespaces, so the suite runs in parallel and sends nothing outside the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependances.sh

jobs=$(nproc)
# Test processes mostly wait on sockets and timers: run more of them than there are cores.
tests_jobs=$(( jobs * 2 < 8 ? 8 : jobs * 2 ))

construire() {  # dossier, options cmake...
  local dossier=$1; shift
  cmake -S . -B "$dossier" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dossier" -j"$jobs"
}

echo "== Mise en page (clang-format) =="
# Every tracked C++ file as .clang-format lays it out (under a second).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== Construction normale et tests =="
construire build/release
ctest --test-dir build/release -j"$tests_jobs" --output-on-failure

echo "== Analyse statique (clang-tidy) =="
# The checks of .clang-tidy over the project's own sources (tests, benchmarks and fuzz
# targets left out), from the compile commands of build/release, one file a process:
# about 165 s of CPU, 24 s on 8 cores. A finding is an error.
dossiers='common|network|accounts|documents|server|client|tools'
git ls-files -z '*.cpp' | grep -zE "^($dossiers)/" |
  xargs -0 -n1 -P"$jobs" clang-tidy -p build/release --quiet --warnings-as-errors='*' \
    --header-filter="^$PWD/($dossiers)/" --extra-arg=-Wno-unknown-warning-option 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
construire build/asan -DWIKI_SANITIZE=address -DWIKI_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j"$tests_jobs" --output-on-failure

echo "== ThreadSanitizer (tests de concurrence) =="
construire build/tsan -DWIKI_SANITIZE=thread -DWIKI_BENCH=OFF -DWIKI_CONCURRENCE_SEULE=ON
# ThreadSanitizer needs a fixed address layout on kernels with wide mmap randomisation.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build/tsan -L concurrency -j"$tests_jobs" --output-on-failure

echo "== Règles du verrou vérifiées par clang (-Wthread-safety) =="
# The clang build of the fuzz stage (build/fuzz) is the one that checks them: no other tree.
fuzz/lancer.sh construire

echo "== Fuzzing (libFuzzer, clang) : 30 s par cible depuis le corpus =="
# Each target from fuzz/corpus for 30 s; the long runs use fuzz/lancer.sh all SECONDS.
fuzz/lancer.sh all 30

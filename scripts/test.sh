#!/usr/bin/env bash
# Builds and runs every test: the normal build with the whole suite, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, the default clang build with the
# benchmarks, the concurrency tests built with ThreadSanitizer, then the fuzz targets. Every test process isolates itself in new network
# and IPC namespaces, so the suite runs in parallel and sends nothing outside the machine.
#
# Budget: on 2 cores the whole run must stay well under 45 minutes. The sanitizer build
# with the tests is also the fuzz targets' build (clang, same flags), and the load of the
# stress and fault tests and the fuzzing time scale with the cores (WIKI_COEURS, below).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependances.sh

# Each stage announces itself with `etape "title"` (a new stage too); its time is printed
# when the next one starts, and the last one's with the total when the script ends (on
# failure too).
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

# The stress and fault tests hold their rounds and seconds of load for 15 cores and scale
# them down to WIKI_COEURS (tests/harness/charge.h); each fuzz target runs 30 s at 15
# cores, 2 s per core below that, 5 s at least. Both can be set by hand.
export WIKI_COEURS=${WIKI_COEURS:-$jobs}
fuzz_secondes=${WIKI_FUZZ_SECONDES:-$(( WIKI_COEURS >= 15 ? 30 : (WIKI_COEURS * 2 < 5 ? 5 : WIKI_COEURS * 2) ))}

construire() {  # dossier, options cmake...
  local dossier=$1 debut=$SECONDS; shift
  cmake -S . -B "$dossier" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dossier" -j"$jobs"
  echo "-- construction de $dossier : $((SECONDS - debut)) s"
}

etape "Mise en page (clang-format)"
# Every tracked C++ file as .clang-format lays it out (under a second).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# build/fuzz: clang with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets,
# the tests included; fuzz/lancer.sh builds its targets in the same tree. Being a clang
# build, it is also the one whose -Wthread-safety errors check the lock rules.
options_fuzz=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWIKI_SANITIZE=address
              -DWIKI_FUZZ=ON -DWIKI_TESTS=ON -DWIKI_BENCH=OFF)

etape "Construction normale et tests"
construire build/release
ctest --test-dir build/release -j"$tests_jobs" --output-on-failure

etape "Analyse statique (clang-tidy)"
# The checks of .clang-tidy over the project's own sources (tests, benchmarks and fuzz
# targets left out), from the compile commands of build/release, one file a process:
# about 165 s of CPU, 24 s on 8 cores. A finding is an error.
dossiers='common|network|accounts|documents|store|history|search|files|liens|server|protocol|client|web|tools'
git ls-files -z '*.cpp' | grep -zE "^($dossiers)/" |
  xargs -0 -n1 -P"$jobs" clang-tidy -p build/release --quiet --warnings-as-errors='*' \
    --header-filter="^$PWD/($dossiers)/" --extra-arg=-Wno-unknown-warning-option 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }

etape "AddressSanitizer + UndefinedBehaviorSanitizer, règles du verrou (clang, arbre du fuzzing)"
construire build/fuzz "${options_fuzz[@]}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/fuzz -j"$tests_jobs" --output-on-failure

etape "Construction par défaut avec clang (benchmarks compris)"
# What `CXX=clang++ cmake -S . -B DIR` builds: the programs and the benchmarks, with the
# lock rules' errors of -Wthread-safety. The tests are left out here: the fuzz tree above
# builds them with clang and the same warnings.
construire build/clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWIKI_TESTS=OFF

etape "ThreadSanitizer (tests de concurrence)"
construire build/tsan -DWIKI_SANITIZE=thread -DWIKI_BENCH=OFF -DWIKI_CONCURRENCE_SEULE=ON
# ThreadSanitizer needs a fixed address layout on kernels with wide mmap randomisation.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build/tsan -L concurrency -j"$tests_jobs" --output-on-failure

etape "Fuzzing (libFuzzer, clang) : $fuzz_secondes s par cible depuis le corpus"
# Each target from fuzz/corpus; the long runs use fuzz/lancer.sh all SECONDS.
fuzz/lancer.sh all "$fuzz_secondes"

# Sourced by the benchmark scripts: they run their servers and their load in network and
# IPC namespaces of their own, so no byte of the load can leave the machine.

# Runs the calling script again in new namespaces (as a user, with a user namespace too),
# marked by WIKI_BENCH_ISOLE=1. Usage: relancer_isole "$0" "$@"
relancer_isole() {
  local options=(-n -i)
  [[ $(id -u) -eq 0 ]] || options=(-r -n -i)
  WIKI_BENCH_ISOLE=1 exec unshare "${options[@]}" bash "$@"
}

# Inside the namespaces: the loopback up, and a refusal to run when any other interface
# exists.
verifier_isolement() {
  ip link set lo up
  if ip -o link show | grep -qv ': lo:'; then
    echo "refusing to run: this namespace has an interface other than lo" >&2
    exit 1
  fi
}

# The wiki server of a benchmark, inside the namespaces.
BANNIERE_WIKI="Il est accessible sur votre réseaux par le port : 12241"
SUP=""

# demarrer_wiki PROGRAM DIR: PROGRAM copied to DIR/main and started there in a process
# group of its own (SUP); returns once the banner is on its console (at most 10 minutes),
# with the time it took in DEMARRAGE_MS.
demarrer_wiki() {
  cp "$1" "$2/main"
  local t0
  t0=$(date +%s%N)
  (cd "$2" && exec setsid ./main </dev/null >console.log 2>erreurs.log) &
  SUP=$!
  for _ in $(seq 1 60000); do
    grep -q "$BANNIERE_WIKI" "$2/console.log" 2>/dev/null && break
    sleep 0.01
  done
  DEMARRAGE_MS=$((($(date +%s%N) - t0) / 1000000))
  grep -q "$BANNIERE_WIKI" "$2/console.log" || { echo "the server did not start in $2" >&2; exit 1; }
}

# arreter_wiki: the server's whole process group killed and waited for.
arreter_wiki() {
  if [[ -n $SUP ]]; then
    kill -KILL -- -"$SUP" 2>/dev/null || true
    wait "$SUP" 2>/dev/null || true
    SUP=""
  fi
}

# figure KEY: the value of KEY=value in a bench_charge line on stdin.
figure() { tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'; }
# mediane: the median of the numbers on stdin, one a line.
mediane() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

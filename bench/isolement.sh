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

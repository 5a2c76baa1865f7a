#!/usr/bin/env bash
# Runs the whole of .ci/run, as CI does, in a fresh clone of this checkout's
# last commit, beside a CPU load on every core the run may use; then says
# for each run whether it passed, how long it and each of its steps took,
# and which tests failed. Tests whose verdict depends on the machine's
# speed show here.
#
#   tools/ci-under-load.sh [--runs N] [--cpus LIST] [--no-load] [--keep]
#
#   --runs N     runs one after another (default 3)
#   --cpus LIST  holds the run and the load to these cores (taskset), as in
#                --cpus 0,1 for a 2-core machine; default: every core
#   --no-load    the same run without the load, to compare times
#   --keep       keeps each run's clone beside its log
#
# The load is one process per core: stress-ng --cpu where it is installed,
# a shell busy loop elsewhere. Exits 0 only when every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
cpus=
load=yes
keep=no
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --no-load) load=no; shift ;;
    --keep) keep=yes; shift ;;
    *) echo "usage: $0 [--runs N] [--cpus LIST] [--no-load] [--keep]" >&2; exit 2 ;;
  esac
done

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are not part of the run; it clones $(git rev-parse --short HEAD)" >&2
fi

# The cores as a list of numbers, for one load process each.
if [ -z "$cpus" ]; then
  cpus=$(taskset -pc $$ | sed 's/.*: //')
fi
cores=()
for part in ${cpus//,/ }; do
  if [[ $part == *-* ]]; then
    for ((core = ${part%-*}; core <= ${part#*-}; core++)); do cores+=("$core"); done
  else
    cores+=("$part")
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ci-under-load.XXXXXX")
load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
}
trap stop_load EXIT

start_load() {
  if [ "$load" = no ]; then
    return
  fi
  if command -v stress-ng >/dev/null; then
    stress-ng --quiet --cpu "${#cores[@]}" --taskset "$cpus" &
    load_pids+=($!)
  else
    for core in "${cores[@]}"; do
      taskset -c "$core" bash -c 'while :; do :; done' &
      load_pids+=($!)
    done
  fi
}

load_text="no load"
if [ "$load" = yes ]; then
  load_text="a busy loop on each of them"
  command -v stress-ng >/dev/null && load_text="stress-ng --cpu ${#cores[@]}"
fi
echo "$runs run(s) of .ci/run at $(git rev-parse --short HEAD) on cores $cpus, beside $load_text"
echo "logs in $scratch"

head=$(git rev-parse HEAD)
passed=0
for ((run = 1; run <= runs; run++)); do
  clone=$scratch/clone-$run
  log=$scratch/run-$run.log
  # A clone of a worktree checks out the repository's own HEAD: the commit
  # of this checkout is taken by name.
  git clone --quiet --no-checkout . "$clone"
  git -C "$clone" checkout --quiet --detach "$head"
  echo
  echo "run $run: load average before it $(cut -d' ' -f1-3 /proc/loadavg)"
  start_load
  started=$(date +%s)
  status=0
  (cd "$clone" && CI=true taskset -c "$cpus" bash .ci/run </dev/null) >"$log" 2>&1 || status=$?
  seconds=$(($(date +%s) - started))
  stop_load

  if [ "$status" -eq 0 ]; then
    verdict=passed
    passed=$((passed + 1))
  else
    verdict="FAILED (exit $status)"
  fi
  echo "run $run: $verdict in $seconds s"
  # The steps' times as tools/test.sh prints them, and the tests that
  # failed in each build: GoogleTest's own names, then what CTest ran them
  # in (a suite or part of one, or a test of its own).
  grep '^== ' "$log" | sed 's/^== /  /' || true
  awk '/^Test project / { build = $NF; sub(/.*\//, "", build) }
       /^\[  FAILED  \] [^ ]+\.[^ ]+/ {
         name = $4; sub(/,$/, "", name)
         if (!seen[build " " name]++) print "    failed in " build ": " name
       }
       /The following tests FAILED:/ { listing = 1; next }
       listing && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); print "    (ctest, " build ": " $0 ")"; next }
       { listing = 0 }' "$log"
  if [ "$keep" = no ]; then
    rm -rf "$clone"
  fi
done

echo
echo "$passed of $runs run(s) passed"
[ "$passed" -eq "$runs" ]

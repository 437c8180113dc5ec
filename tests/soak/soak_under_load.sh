#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Many short soak runs in a row while the build's other suites run beside them, two at a time,
# over and over, as CI runs them: the load under which a board once went missing from another
# process's list. Prints one line per run and a count at the end: runs, failed runs, runs that
# left an answer unread on a board after a stop, and runs in which a board was missing from
# another process's list (with the probe step that failed, from the summary). Runs under a
# minute do not judge memory (see the soak). The whole log of every failed run (with the boards'
# states and recent events) is kept in KEEP_DIR when one is given.
#   tests/soak/soak_under_load.sh BUILD_DIR [RUNS] [SECONDS_PER_RUN] [KEEP_DIR]
# Exit status 0 when every run passed.
set -uo pipefail
build=${1:?usage: soak_under_load.sh BUILD_DIR [RUNS] [SECONDS_PER_RUN] [KEEP_DIR]}
runs=${2:-300}
seconds=${3:-10}
keep=${4:-}
[[ -z $keep ]] || mkdir -p "$keep"
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'kill "$load" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# The load: every suite but the slow ones (the soak is one), two at a time, again and again.
(
  while :; do
    ctest --test-dir "$build" -j2 -LE slow >"$work/load.log" 2>&1 || true
  done
) &
load=$!

failed=0
missed=0
unread=0
for ((run = 1; run <= runs; ++run)); do
  log=$work/run.log
  # One folder for every run, as the suite's soak has.
  ZEP3D_DEVICE_DIR=$work/devices-soak "$build/tests/soak/zep-soak" --seconds "$seconds" \
    --seed "$run" >"$log" 2>&1
  status=$?
  verdict=passed
  if ((status != 0)); then
    verdict=FAILED
    ((++failed))
  fi
  if grep -q 'missing from the list' "$log"; then
    ((++missed))
    verdict="$verdict, a board missing from another process's list"
  fi
  if ! grep -q 'answers left unread after a stop: 0' "$log"; then
    ((++unread))
    verdict="$verdict, answers left unread"
  fi
  echo "run $run (seed $run): $verdict"
  if [[ $verdict != passed ]]; then
    sed 's/^/    /' "$log" | grep -E 'missing|does not open|unread|FAILED|torn|order|slope' || true
    [[ -z $keep ]] || cp "$log" "$keep/run-$run.log"
  fi
done
echo "soak under load: $runs runs of $seconds s, $failed failed, $unread with answers left" \
  "unread after a stop, $missed with a board missing from another process's list"
((failed == 0))

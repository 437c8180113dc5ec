#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs a command while a board simulator daemon serves one board on loopback TCP, with
# ZEP3D_SIMULATOR and ZEP3D_SIMULATOR_KEY_FILE set for it (the key file as a wine path when the
# command is wine); exits with the command's status.
# Usage: with_simulator.sh DAEMON BOARD-SPEC COMMAND [ARG...]
set -euo pipefail
daemon=$1 spec=$2
shift 2
dir=$(mktemp -d "${TMPDIR:-/tmp}/zep3d-simulator.XXXXXX")
coproc SIM { exec "$daemon" --device-dir "$dir/devices" --timing none --tcp 127.0.0.1:0 \
  --board "$spec" 2>&1; }
sim_pid=$SIM_PID
exec {sim_out}<&"${SIM[0]}"  # kept when the coprocess ends and bash drops its own
stop() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap stop EXIT

address=
while read -r -t 20 line; do
  case $line in
    "tcp "*) address=${line#tcp } ;;
    ready) break ;;
    *) echo "simulator: $line" >&2 ;;
  esac
done <&"$sim_out"
if [ -z "$address" ]; then
  echo "with_simulator.sh: the simulator did not start" >&2
  exit 1
fi
key_file=$dir/devices/tcp-key
case $(basename "$1") in wine*) key_file=Z:$key_file ;; esac
export ZEP3D_SIMULATOR=$address ZEP3D_SIMULATOR_KEY_FILE=$key_file
status=0
"$@" || status=$?
exit "$status"

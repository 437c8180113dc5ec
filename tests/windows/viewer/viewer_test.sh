#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs the viewer's test build (ZEPsam4-test.exe, the program with the dialog layer's test hook)
# under wine on a virtual X display against a simulator daemon serving two boards on loopback
# TCP: the program is copied as ZEPsam4.exe with the four DLLs into a folder with non-ASCII
# letters, started twice with the test scripts of this folder,
# and what the scripts ask of the outside is done here: screenshots, the simulator's commands,
# checks of the saved bitmap and PNG file. Then the settings file beside the program is checked.
# Usage: viewer_test.sh DAEMON BIN_DIR WINE SCRIPT_DIR SHOT_DIR
set -euo pipefail
daemon=$1 bin=$2 wine=$3 scripts=$4 shots=$5
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/zep3d-viewer.XXXXXX")
app="$work/Zuvo Viewer ä"
out="$work/out"
mkdir -p "$app" "$out/Bilder ä"
# The program that ships holds no script runner; the test build does.
if strings -el "$bin/ZEPsam4.exe" | grep -q ZEPSAM_TEST_SCRIPT; then
  echo "viewer_test: ZEPsam4.exe holds the test hook" >&2
  exit 1
fi
strings -el "$bin/ZEPsam4-test.exe" | grep -q ZEPSAM_TEST_SCRIPT ||
  { echo "viewer_test: ZEPsam4-test.exe lacks the test hook" >&2; exit 1; }
cp "$bin"/ZEPsam4-test.exe "$app/ZEPsam4.exe"
cp "$bin"/ZEP3D[1-4].dll "$app/"

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT

# A virtual display of our own: the windows, the pointer and the screenshots are the test's.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "viewer_test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
# Wine's desktop lives as long as the prefix's server and draws through the display its first
# process had: one booted without a display leaves every window of this program without a
# driver. The server is ended here, so the program's first start begins one on this display.
"${wine%/*}/wineserver" -k >/dev/null 2>&1 || true
"${wine%/*}/wineserver" -w >/dev/null 2>&1 || true

# The simulator, reading its commands from a pipe.
mkfifo "$work/sim-in"
"$daemon" --device-dir "$work/devices" --tcp 127.0.0.1:0 \
  --board number=1,size=320x240 --board number=2,size=160x120 \
  <"$work/sim-in" >"$work/sim-out" 2>&1 &
pids+=($!)
exec {sim_in}>"$work/sim-in"
for _ in $(seq 200); do grep -q '^ready' "$work/sim-out" && break; sleep 0.1; done
address=$(sed -n 's/^tcp //p' "$work/sim-out")
[ -n "$address" ] || { echo "viewer_test: the simulator did not start" >&2; cat "$work/sim-out" >&2; exit 1; }
export ZEP3D_SIMULATOR=$address ZEP3D_SIMULATOR_KEY_FILE="Z:$work/devices/tcp-key"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Answers one request of the script: "host N WORDS".
answer() {
  local words=$1
  case $words in
    "shot "*) import -window root "$shots/${words#shot }.png" ;;
    "xclick "*)
      read -r x y <<<"${words#xclick }"
      xdotool mousemove "$x" "$y" click 1 ;;
    "xrclick "*)
      read -r x y <<<"${words#xrclick }"
      xdotool mousemove "$x" "$y" click 3 ;;
    "sim "*)
      echo "${words#sim }" >&"$sim_in"
      sleep 0.3 ;;
    "check-bitmap "*)
      local file="$out/${words#check-bitmap }"
      local size
      size=$(identify -format '%m %wx%h' "$file" 2>/dev/null || true)
      case $size in
        "BMP"*" 320x240" | "BMP"*" 160x120" | "PNG 320x240" | "PNG 160x120") ;;
        *) echo "viewer_test: saved bitmap '$file': '${size:-missing}'" >&2; return 1 ;;
      esac ;;
    *) echo "viewer_test: unknown request '$words'" >&2; return 1 ;;
  esac
}

# The stacks of the program's threads, its own frames named by function and line: a hang under
# load is rare, and the stacks say which wait it is.
print_stacks() {
  local base line
  base=$(x86_64-w64-mingw32-objdump -p "$app/ZEPsam4.exe" | awk '/^ImageBase/ { print "0x" $2 }')
  timeout 60 "$wine" winedbg --command "bt all" 2>/dev/null |
    awk '/^Backtracing for thread/ { show = /ZEPsam4/ } show' |
    while IFS= read -r line; do
      if [[ $line =~ \ in\ zepsam4\ \(\+(0x[0-9a-f]+)\) ]]; then
        line+=" $(x86_64-w64-mingw32-addr2line -f -C -p -e "$app/ZEPsam4.exe" \
          "$(printf '0x%x' $((base + BASH_REMATCH[1])))" 2>/dev/null)"
      fi
      printf '%s\n' "$line"
    done
}

# Runs the program with one script; fails unless every step passed.
run() {
  local script=$1 log="$work/$1.log"
  sed "s|@OUT@|$(winpath "$out" | sed 's/\\/\\\\/g')|g" "$scripts/$script" >"$work/$script"
  ZEPSAM_TEST_SCRIPT=$(winpath "$work/$script") ZEPSAM_TEST_LOG=$(winpath "$log") \
    "$wine" "$app/ZEPsam4.exe" >"$work/$script.out" 2>&1 &
  local viewer=$! answered=0 deadline=$((SECONDS + 150))
  while kill -0 "$viewer" 2>/dev/null; do
    if [ $SECONDS -gt $deadline ]; then
      echo "viewer_test: $script did not finish; where the program's threads wait:" >&2
      print_stacks >&2 || true
      kill "$viewer"
      break
    fi
    while read -r _ n words; do
      words=${words%$'\r'}  # the log is written with CRLF
      [ "$n" -gt "$answered" ] || continue
      answer "$words" || { cat "$log" >&2; kill "$viewer"; return 1; }
      touch "$log.host$n"
      answered=$n
    done < <(grep '^host ' "$log" 2>/dev/null || true)
    sleep 0.1
  done
  wait "$viewer" || true
  tr -d '\r' <"$log" | tee "$log.txt"
  grep -qx done "$log.txt" && ! grep -q '^FAIL' "$log.txt"
}

# A setting file for the transfer dialog to find.
printf 'w 8 40 01\r\n' >"$out/Einstellung ä.dat"
# A settings file as Notepad saves it: UTF-16LE with its mark, CRLF, a non-ASCII button text.
printf '[INI_SDK]\r\nBUTTON8=Binär\r\n' | iconv -f UTF-8 -t UTF-16LE |
  { printf '\xff\xfe'; cat; } >"$app/zepsdk.ini"
run first_run.script
# The settings file beside the program holds what the first run chose.
settings=$(/usr/bin/python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
print(data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode("utf-8", "replace"))
' "$app/zepsdk.ini")
for expected in PICTURETYPE_1=3 MONTIMEOUT=7 CLRBARHEX=1 BUTTON8=Binär; do
  grep -q "^$expected" <<<"${settings//$'\r'/}" || {
    echo "viewer_test: zepsdk.ini lacks $expected:" >&2
    echo "$settings" >&2
    exit 1
  }
done
run second_run.script
echo "viewer_test: both runs passed"

#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Windows distribution as a user meets it: makes the zip and the installer (cpack) and checks
# the zip's tree; installs silently under wine (/S) into Program Files and checks the files, the
# Start-menu entries and the uninstaller's registration; starts the installed viewer through its
# Start-menu entry on a virtual display against a simulator daemon serving one board, presses
# "Monitoring" with the X pointer and waits until the board's preview pane shows a picture; closes
# the viewer with Esc; uninstalls silently and checks that nothing the installer or the viewer
# wrote is left behind.
# Usage: installer_test.sh BUILD_DIR DAEMON WINE WORK_DIR
set -euo pipefail
build=$1 daemon=$2 wine=$3 work=$4
wine_dir=${wine%/*}
rm -rf "$work"
mkdir -p "$work"

fail() { echo "installer_test: $*" >&2; exit 1; }

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT

# The packages, where a user of the build finds them.
packages=$build/packages
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zip=$(find "$packages" -maxdepth 1 -name 'zep3d-*-win64.zip' -print -quit)
installer=$(find "$packages" -maxdepth 1 -name 'zep3d-*-win64.exe' -print -quit)
[ -n "$zip" ] && [ -n "$installer" ] || fail "cpack made no zip or no installer: $(ls "$packages")"

# What both hold, below the zip's top folder and the installation folder.
expected=(bin/ZEP3D1.dll bin/ZEP3D2.dll bin/ZEP3D3.dll bin/ZEP3D4.dll bin/ZEPsam4.exe
  bin/zepsdk.ini lib/ZEP3D1.lib lib/ZEP3D2.lib lib/ZEP3D3.lib lib/ZEP3D4.lib include/zep3d.h
  README.md COPYING.txt)
top=$(basename "$zip" .zip)
/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
  "$zip" | grep -v '/$' | sort >"$work/zip.list"
printf "$top/%s\n" "${expected[@]}" | sort >"$work/zip.expected"
diff -u "$work/zip.expected" "$work/zip.list" >&2 || fail "the zip's files differ (- expected, + found)"

# A virtual display of our own. Wine's desktop draws through the display of the prefix server's
# first process, so the server is ended here and the next wine program starts one on this display.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
"$wine_dir/wineserver" -k >/dev/null 2>&1 || true
"$wine_dir/wineserver" -w >/dev/null 2>&1 || true

prefix=${WINEPREFIX:-$HOME/.wine}
drive=$prefix/drive_c
# The files of the prefix that a program may change: all but Windows' own folder and the
# temporary folders (the uninstaller runs from a copy of itself there, as on Windows).
files_now() {
  (cd "$drive" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
}
files_now >"$work/before.list"

"$wine" "$installer" /S >"$work/install.log" 2>&1 || fail "the installer failed: $(cat "$work/install.log")"
app="$drive/Program Files/ZEP3D SDK"
for file in "${expected[@]}" Uninstall.exe; do
  [ -f "$app/$file" ] || fail "the installer did not put $file into $app"
done
# The program that ships holds no test hook (the viewer test drives a test build of its own).
if strings -el "$app/bin/ZEPsam4.exe" | grep -q ZEPSAM_TEST_SCRIPT; then
  fail "the installed ZEPsam4.exe holds the test hook"
fi
menu=$(find "$drive" -path '*/Start Menu/Programs/ZEP3D SDK' -type d -print -quit)
[ -n "$menu" ] || fail "no Start-menu folder 'ZEP3D SDK'"
for link in "ZEPsam4 viewer.lnk" Uninstall.lnk; do
  [ -f "$menu/$link" ] || fail "the Start-menu folder lacks '$link': $(ls "$menu")"
done
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEP3D SDK'
"$wine" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
  fail "the uninstaller is not registered ($uninstall_key)"

# The simulator: one board.
"$daemon" --device-dir "$work/devices" --tcp 127.0.0.1:0 --board number=1,size=320x240 \
  </dev/null >"$work/sim-out" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q '^ready' "$work/sim-out" && break; sleep 0.1; done
address=$(sed -n 's/^tcp //p' "$work/sim-out")
[ -n "$address" ] || { cat "$work/sim-out" >&2; fail "the simulator did not start"; }
export ZEP3D_SIMULATOR=$address ZEP3D_SIMULATOR_KEY_FILE="Z:$work/devices/tcp-key"

# The viewer, started as the Start menu starts it.
"$wine" start /unix "$menu/ZEPsam4 viewer.lnk" >"$work/viewer.log" 2>&1
window=
for _ in $(seq 600); do
  window=$(xdotool search --name '^ZEPsam4_Zuvo Ver\.' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the installed viewer shows no window: $(cat "$work/viewer.log")"
timeout 30 xdotool search --sync --onlyvisible --name '^ZEPsam4_Zuvo Ver\.' >/dev/null ||
  fail "the viewer's window does not show"
sleep 0.5

# Where things are: the window is the dialog (539 x 336 dialog units) drawn at the size its font
# gives.
eval "$(xdotool getwindowgeometry --shell "$window")"
px() { echo $(($1 * WIDTH / 539)); }
py() { echo $(($1 * HEIGHT / 336)); }

# The colours in a pane's rectangle (dialog units x y w h), from a screenshot of the display.
pane_colours() {
  import -window root -crop "$(px "$3")x$(py "$4")+$((X + $(px "$1")))+$((Y + $(py "$2")))" \
    "$work/pane.png" 2>/dev/null
  identify -format '%k' "$work/pane.png"
}
# Board 1's preview (7, 3, 92 x 58), inset so the pane's border is not counted.
preview=(10 6 86 52)
blank=$(pane_colours "${preview[@]}")
# "Monitoring" (393, 42, 60 x 14).
xdotool mousemove "$((X + $(px 423)))" "$((Y + $(py 49)))" click 1
drawn=0
for _ in $(seq 150); do
  colours=$(pane_colours "${preview[@]}")
  [ "$colours" -gt 16 ] && { drawn=1; break; }
  sleep 0.2
done
import -window root "$work/monitoring.png" 2>/dev/null || true
[ $drawn = 1 ] || fail "board 1's pane shows no picture ($blank colours before, $colours after; see $work/monitoring.png)"

# Esc quits; the viewer writes its settings file as it closes.
xdotool key --window "$window" Escape 2>/dev/null
for _ in $(seq 200); do
  xdotool search --name '^ZEPsam4_Zuvo Ver\.' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --name '^ZEPsam4_Zuvo Ver\.' >/dev/null 2>&1 && fail "the viewer did not close on Esc"
timeout 60 "$wine_dir/wineserver" -w || fail "wine's programs did not end after the viewer closed"

# The uninstaller, as the system's list of programs runs it: it copies itself to the temporary
# folder and removes the installation from there.
"$wine" "C:\\Program Files\\ZEP3D SDK\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
  fail "the uninstaller failed: $(cat "$work/uninstall.log")"
timeout 60 "$wine_dir/wineserver" -w || fail "the uninstaller did not end"
files_now >"$work/after.list"
diff -u "$work/before.list" "$work/after.list" >&2 ||
  fail "files differ after uninstalling (- before installing, + after uninstalling)"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller's registration stayed"
echo "installer_test: $(basename "$installer") installed, viewer drew board 1 ($colours colours), uninstalled cleanly"

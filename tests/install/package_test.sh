#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the Debian packages from the build tree and checks each one: its name, its files, its
# dependencies (the library package pulls neither Qt nor GStreamer; only the viewer pulls Qt, and
# GStreamer only where it records),
# the doc folder (copyright, changelog), the description's paragraphs, and that its programs are
# stripped and carry no RUNPATH. Each stripped binary's build id must lead to its debugging
# information in the package's "-dbgsym" package, and an address of the shipped library must
# resolve to its function and source line through that file alone, as a crash report's would.
# The server's package also has its systemd unit checked with systemd-analyze verify.
# A build without debugging information (Release) makes no debug symbol packages; the test says
# so and checks that none was made.
# Usage: package_test.sh BUILD_DIR WORK_DIR GUI(0|1) GSTREAMER(0|1) PYTHON(0|1) SERVE(0|1)
#                        RECORDING(0|1) DEBUG_INFO(0|1)
set -euo pipefail
build=$1
work=$2
gui=$3
gst=$4
python=${5:-0}
serve=${6:-0}
recording=${7:-0}
debug_info=${8:-1}
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(dpkg-deb -f "$(find "$work" -maxdepth 1 -name 'libzep3d3_*.deb' -print -quit)" Version)
status=0
problem() { echo "package test: $*" >&2; status=1; }
if [ "$debug_info" != 1 ]; then
  echo "package test: this build carries no debugging information (a Release build), so no" \
    "debug symbol packages are made and none is checked; build RelWithDebInfo for them"
  ddebs=$(find "$work" -maxdepth 1 -name '*.ddeb' -printf '%f ')
  [ -z "$ddebs" ] || problem "debug symbol packages of a build without debugging information: $ddebs"
fi

# package | files it must hold | dependencies it must have | dependencies it must not have
declare -A recommended=()  # package: what it must recommend
checks=(
  "libzep3d3|./usr/lib/$arch/libZEP3D1.so.3 ./usr/lib/$arch/libZEP3D4.so.3.1.1|libusb-1.0-0 libc6|qt6 libqt gstreamer libpng libjpeg"
  "libzep3d-dev|./usr/include/zep3d.h ./usr/lib/$arch/libZEP3D1.so ./usr/lib/$arch/pkgconfig/zep3d1.pc ./usr/lib/$arch/pkgconfig/zep3d4.pc ./usr/lib/$arch/cmake/ZEP3D/ZEP3DConfig.cmake ./usr/lib/$arch/cmake/ZEP3D/ZEP3DTargets.cmake|libzep3d3 (= $version)|qt6 libqt gstreamer"
  "zep3d-tools|./usr/bin/zep3d ./usr/bin/zep3d-boardsim ./usr/share/zep3d/udev/70-zep3d.rules.in ./usr/share/doc/zep3d-tools/udev.md|libzep3d3 (>= $version) libpng16-16 libjpeg62-turbo|qt6 libqt gstreamer"
)
if [ "$gui" = 1 ] && [ "$recording" = 1 ]; then
  # Recordings go from appsrc to the Matroska muxer; H.264 through x264 (recommended).
  checks+=("zep3d-viewer|./usr/bin/ZEPsam4|libzep3d3 (>= $version) libqt6widgets6 libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good|")
  recommended[zep3d-viewer]=gstreamer1.0-plugins-ugly
elif [ "$gui" = 1 ]; then
  checks+=("zep3d-viewer|./usr/bin/ZEPsam4|libzep3d3 (>= $version) libqt6widgets6|gstreamer")
fi
[ "$gst" = 1 ] && checks+=("gstreamer1.0-zep3d|./usr/lib/$arch/gstreamer-1.0/libgstzep3d.so|libzep3d3 (>= $version) libgstreamer1.0-0|qt6 libqt")
[ "$serve" = 1 ] && checks+=("zep3d-serve|./usr/bin/zep3d-serve ./usr/lib/systemd/system/zep3d-serve.service ./usr/lib/sysusers.d/zep3d-serve.conf ./usr/share/zep3d-serve/zep3d-serve.default ./usr/share/doc/zep3d-serve/README.md|libzep3d3 (>= $version) libgstrtspserver-1.0-0 gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly|qt6 libqt")
[ "$python" = 1 ] && checks+=("python3-zep3d|./usr/lib/python3/dist-packages/zep3d.pyi ./usr/lib/python3/dist-packages/zep3d-$version.dist-info/METADATA|libzep3d3 (>= $version) python3-numpy|qt6 libqt gstreamer")

build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: *//p'; }
# Whether an ELF file has a section of the name (its list read whole: a reader stopped early by
# "grep -q" would fail the pipe).
has_section() {
  local sections
  sections=$(readelf -SW "$1" 2>/dev/null)
  grep -qF " $2 " <<<"$sections"
}

# A binary of a package: it names its debugging information by its build id and a debug link, and
# the package's "-dbgsym" package holds that information under the build id, for this very build,
# depending on the package of the same version.
check_debug_info() {
  local package=$1 file=$2 id ddeb debug
  id=$(build_id "$file")
  [ -n "$id" ] || { problem "$package: $file has no build id"; return; }
  has_section "$file" .gnu_debuglink || problem "$package: $file has no debug link"
  ddeb=$(find "$work" -maxdepth 1 -name "${package}-dbgsym_*.ddeb" -print -quit)
  [ -n "$ddeb" ] || { problem "no debug symbol package ${package}-dbgsym"; return; }
  [ -d "$work/dbgsym-$package" ] || {
    dpkg-deb -x "$ddeb" "$work/dbgsym-$package"
    [ "$(dpkg-deb -f "$ddeb" Depends)" = "$package (= $version)" ] ||
      problem "${package}-dbgsym does not depend on $package (= $version)"
  }
  debug=$work/dbgsym-$package/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if [ ! -f "$debug" ]; then
    problem "$package: the build id $id of $file leads to no file of ${package}-dbgsym"
  elif [ "$(build_id "$debug")" != "$id" ] || ! has_section "$debug" .debug_info; then
    problem "$package: $debug is not the debugging information of $file"
  fi
}

made=$(find "$work" -maxdepth 1 -name '*.deb' | wc -l)
[ "$made" = "${#checks[@]}" ] || problem "$made packages made, ${#checks[@]} expected"

for check in "${checks[@]}"; do
  IFS='|' read -r package files wanted unwanted <<<"$check"
  deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb" -print -quit)
  [ -n "$deb" ] || { problem "no package $package"; continue; }
  tree=$work/tree-$package
  dpkg-deb -x "$deb" "$tree"
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/$package.contents"
  for path in $files "./usr/share/doc/$package/copyright" "./usr/share/doc/$package/changelog.gz"; do
    grep -qxF "$path" "$work/$package.contents" || problem "$package lacks $path"
  done
  grep -qx 'License: LGPL-2.1+' "$tree/usr/share/doc/$package/copyright" ||
    problem "$package: the copyright file names no licence"
  zcat "$tree/usr/share/doc/$package/changelog.gz" | head -1 | grep -q "^zep3d ($version)" ||
    problem "$package: the changelog does not start with this version"
  depends=$(dpkg-deb -f "$deb" Depends)
  # "name (op version)" stays one requirement.
  while read -r need; do
    [ -z "$need" ] || grep -qF "$need" <<<"$depends" || problem "$package does not depend on $need"
  done < <(sed -E 's/ \(/(/g; s/ /\n/g; s/\(/ (/g' <<<"$wanted")
  for avoid in $unwanted; do
    grep -qi "$avoid" <<<"$depends" && problem "$package depends on $avoid: $depends"
  done
  if [ -n "${recommended[$package]:-}" ]; then
    grep -qF "${recommended[$package]}" <<<"$(dpkg-deb -f "$deb" Recommends)" ||
      problem "$package does not recommend ${recommended[$package]}"
  fi
  # The extended description: paragraphs of lines that start with a space, " ." between them.
  dpkg-deb -f "$deb" Description | tail -n +2 | grep -qv '^ ' && problem "$package: bad description"
  dpkg-deb -f "$deb" Description | awk 'length > 80' | grep -q . &&
    problem "$package: description lines over 80 characters"
  elves=0
  while IFS= read -r -d '' file; do
    [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    elves=$((elves + 1))
    has_section "$file" .debug_info && problem "$package: $file is not stripped"
    dynamic=$(readelf -d "$file")
    grep -qE 'RUNPATH|RPATH' <<<"$dynamic" && problem "$package: $file has a RUNPATH"
    if [ "$debug_info" = 1 ]; then check_debug_info "$package" "$file"; fi
  done < <(find "$tree" -type f -print0)
  [ $elves -gt 0 ] || ! ls "$work/$package"-dbgsym_*.ddeb >/dev/null 2>&1 ||
    problem "$package has no binaries, yet a debug symbol package"
done
if [ "$serve" = 1 ] && [ -d "$work/tree-zep3d-serve" ]; then
  tree=$work/tree-zep3d-serve
  unit=$tree/usr/lib/systemd/system/zep3d-serve.service
  # The unit as systemd reads it (a copy whose program is the package's own, since the package
  # is not installed), with the hardening it must keep.
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/verify"
    sed "s#^ExecStart=/usr/bin/#ExecStart=$tree/usr/bin/#" "$unit" >"$work/verify/zep3d-serve.service"
    systemd-analyze verify "$work/verify/zep3d-serve.service" >"$work/verify.log" 2>&1 ||
      problem "systemd-analyze verify: $(cat "$work/verify.log")"
    grep -q . "$work/verify.log" &&
      problem "systemd-analyze verify warns: $(cat "$work/verify.log")"
  else
    problem "systemd-analyze is not installed"
  fi
  for setting in NoNewPrivileges=yes ProtectSystem=strict PrivateTmp=yes ProtectHome=yes \
      User=zep3d-serve CapabilityBoundingSet= EnvironmentFile=-/etc/default/zep3d-serve; do
    grep -qxF "$setting" "$unit" || problem "zep3d-serve.service lacks $setting"
  done
  control=$work/control-zep3d-serve
  dpkg-deb -e "$(find "$work" -maxdepth 1 -name 'zep3d-serve_*.deb' -print -quit)" "$control"
  [ -x "$control/postinst" ] || problem "zep3d-serve has no postinst to make its user"
  # The tools package hands "zep3d serve" over and pulls no GStreamer for it.
  dpkg-deb -f "$(find "$work" -maxdepth 1 -name 'zep3d-tools_*.deb' -print -quit)" Depends |
    grep -qi gst && problem "zep3d-tools depends on GStreamer"
fi

# The library as a crash report meets it: an exported function's address in the shipped (stripped)
# build, named with its source file and line from the debug symbol package alone.
library=$(find "$work/tree-libzep3d3" -name 'libZEP3D2.so.3.*' -type f -print -quit)
if [ -n "$library" ] && [ "$debug_info" = 1 ]; then
  id=$(build_id "$library")
  debug=$work/dbgsym-libzep3d3/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  address=$(nm -D --defined-only "$library" | awk '$3 == "ZEP3D2_GetVersion" { print $1 }')
  where=$(addr2line -f -C -e "$debug" "0x$address" 2>/dev/null | tr '\n' ' ')
  [[ $where == *GetVersion*devlib/*.cpp:[0-9]* ]] ||
    problem "ZEP3D2_GetVersion (0x$address) resolves to '$where' through $debug"
fi
# The Python module is known by its name, version and licence to the interpreter's metadata.
if [ "$python" = 1 ]; then
  found=$(/usr/bin/python3 -c '
import importlib.metadata, sys
meta = next(importlib.metadata.distributions(name="zep3d", path=[sys.argv[1]])).metadata
print(meta["Version"], meta["License"])' "$work/tree-python3-zep3d/usr/lib/python3/dist-packages" 2>&1) || true
  [ "$found" = "$version LGPL-2.1-or-later" ] || problem "the Python module's metadata: $found"
fi

[ $status = 0 ] && echo "package test: passed"
exit $status

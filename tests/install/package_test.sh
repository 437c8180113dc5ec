#!/usr/bin/env bash
# Builds the Debian packages from the build tree and checks each one: its name, its files, its
# dependencies (the library package pulls neither Qt nor GStreamer; only the viewer pulls Qt),
# the doc folder (copyright, changelog), the description's paragraphs, and that its programs are
# stripped and carry no RUNPATH.
# The server's package also has its systemd unit checked with systemd-analyze verify.
# Usage: package_test.sh BUILD_DIR WORK_DIR GUI(0|1) GSTREAMER(0|1) PYTHON(0|1) SERVE(0|1)
set -euo pipefail
build=$1
work=$2
gui=$3
gst=$4
python=${5:-0}
serve=${6:-0}
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(dpkg-deb -f "$(find "$work" -maxdepth 1 -name 'libzep3d3_*.deb' -print -quit)" Version)
status=0
problem() { echo "package test: $*" >&2; status=1; }

# package | files it must hold | dependencies it must have | dependencies it must not have
checks=(
  "libzep3d3|./usr/lib/$arch/libZEP3D1.so.3 ./usr/lib/$arch/libZEP3D4.so.3.1.1|libusb-1.0-0 libc6|qt6 libqt gstreamer libpng libjpeg"
  "libzep3d-dev|./usr/include/zep3d.h ./usr/lib/$arch/libZEP3D1.so ./usr/lib/$arch/pkgconfig/zep3d1.pc ./usr/lib/$arch/pkgconfig/zep3d4.pc ./usr/lib/$arch/cmake/ZEP3D/ZEP3DConfig.cmake ./usr/lib/$arch/cmake/ZEP3D/ZEP3DTargets.cmake|libzep3d3 (= $version)|qt6 libqt gstreamer"
  "zep3d-tools|./usr/bin/zep3d ./usr/bin/zep3d-boardsim ./usr/share/zep3d/udev/70-zep3d.rules.in ./usr/share/doc/zep3d-tools/udev.md|libzep3d3 (>= $version) libpng16-16 libjpeg62-turbo|qt6 libqt gstreamer"
)
[ "$gui" = 1 ] && checks+=("zep3d-viewer|./usr/bin/ZEPsam4|libzep3d3 (>= $version) libqt6widgets6|gstreamer")
[ "$gst" = 1 ] && checks+=("gstreamer1.0-zep3d|./usr/lib/$arch/gstreamer-1.0/libgstzep3d.so|libzep3d3 (>= $version) libgstreamer1.0-0|qt6 libqt")
[ "$serve" = 1 ] && checks+=("zep3d-serve|./usr/bin/zep3d-serve ./usr/lib/systemd/system/zep3d-serve.service ./usr/lib/sysusers.d/zep3d-serve.conf ./usr/share/zep3d-serve/zep3d-serve.default ./usr/share/doc/zep3d-serve/README.md|libzep3d3 (>= $version) libgstrtspserver-1.0-0 gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly|qt6 libqt")
[ "$python" = 1 ] && checks+=("python3-zep3d|./usr/lib/python3/dist-packages/zep3d.pyi|libzep3d3 (>= $version) python3-numpy|qt6 libqt gstreamer")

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
  # The extended description: paragraphs of lines that start with a space, " ." between them.
  dpkg-deb -f "$deb" Description | tail -n +2 | grep -qv '^ ' && problem "$package: bad description"
  dpkg-deb -f "$deb" Description | awk 'length > 80' | grep -q . &&
    problem "$package: description lines over 80 characters"
  while IFS= read -r -d '' file; do
    [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    readelf -S "$file" | grep -q '\.debug_info' && problem "$package: $file is not stripped"
    readelf -d "$file" | grep -qE 'RUNPATH|RPATH' && problem "$package: $file has a RUNPATH"
  done < <(find "$tree" -type f -print0)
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
[ $status = 0 ] && echo "package test: passed"
exit $status

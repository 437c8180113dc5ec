#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks its contents and dependencies.
# Usage: package_test.sh BUILD_DIR WORK_DIR GUI(0|1)
set -euo pipefail
build=$1
work=$2
gui=$3
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work" -maxdepth 1 -name 'zep3d_*.deb' -print -quit)
[ -n "$deb" ] || { echo "package test: no package made" >&2; exit 1; }
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
dpkg-deb -f "$deb" Package Version Depends

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected=(
  ./usr/bin/zep3d
  ./usr/bin/zep3d-boardsim
  ./usr/include/zep3d.h
  "./usr/lib/$arch/libZEP3D1.so.3.1.1"
  "./usr/lib/$arch/libZEP3D4.so.3.1.1"
  "./usr/lib/$arch/pkgconfig/zep3d1.pc"
  "./usr/lib/$arch/pkgconfig/zep3d4.pc"
  "./usr/lib/$arch/cmake/ZEP3D/ZEP3DConfig.cmake"
  "./usr/lib/$arch/cmake/ZEP3D/ZEP3DTargets.cmake"
  ./usr/share/zep3d/udev/70-zep3d.rules.in
  ./usr/share/doc/zep3d/udev.md
)
[ "$gui" = 1 ] && expected+=(./usr/bin/ZEPsam4)
python=$(grep -c 'dist-packages/zep3d\.cpython-.*\.so$' "$work/contents" || true)
if [ "$python" -gt 0 ]; then
  expected+=(./usr/lib/python3/dist-packages/zep3d.pyi)
  grep -q python3-numpy <<<"$(dpkg-deb -f "$deb" Depends)" ||
    { echo "package test: the Python module without its numpy dependency" >&2; exit 1; }
fi
status=0
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || { echo "package test: $path missing" >&2; status=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libusb-1.0-0 libpng16-16 libjpeg62-turbo; do
  grep -q "$needed" <<<"$depends" || { echo "package test: no dependency on $needed" >&2; status=1; }
done
exit $status

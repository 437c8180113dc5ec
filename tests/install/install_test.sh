#!/usr/bin/env bash
# Installs the SDK, the simulator daemon and the zep3d tool into a temporary prefix, builds an
# outside C program against it with pkg-config and another with CMake, and runs both (and the
# installed tool) against the installed daemon.
# Usage: install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
for component in sdk tools udev; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done

fail() { echo "install test: $*" >&2; exit 1; }

lib=$(find "$prefix" -name libZEP3D2.so -print -quit)
[ -n "$lib" ] || fail "libZEP3D2.so not installed"
libdir=$(dirname "$lib")
readelf -d "$lib" | grep -q 'SONAME.*libZEP3D2\.so\.3' || fail "libZEP3D2.so has no soname"
[ -f "$prefix/include/zep3d.h" ] || fail "zep3d.h not installed"
[ -f "$prefix/share/zep3d/udev/70-zep3d.rules.in" ] || fail "udev rule template not installed"

# A program that opens board 2 through the slot-2 build and prints its number and size.
mkdir -p "$work/app"
cat > "$work/app/app.c" <<'C'
#include <stdio.h>
#include <zep3d.h>
ZEP3D_DECLARE_ALL(2)

int main(void) {
    uint32_t count = 0, ids[8] = {0};
    ZEP3D_STATUS status;
    unsigned i;
    ZEP3D2_Init();
    if (ZEP3D2_EnumDevice(1, &count, NULL) != ZEP3D_OK) return 1;
    count = 8;
    if (ZEP3D2_EnumDevice(1, &count, ids) != ZEP3D_OK) return 1;
    for (i = 0; i < count && (ids[i] >> 16) != 2; ++i) {
    }
    if (i == count) return 1;
    ZEP3D2_DeviceSelect(ids[i]);
    if (ZEP3D2_Open(1) != ZEP3D_OK) return 1;
    if (ZEP3D2_GetStatus(&status) != ZEP3D_OK) return 1;
    printf("board %u %ux%u\n", status.BoardNo, status.OrgSizeW, status.OrgSizeH);
    ZEP3D2_Close(1);
    ZEP3D2_DeviceRelease();
    ZEP3D2_End();
    return 0;
}
C
cat > "$work/app/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(zep3d_outside_app C)
find_package(ZEP3D 3.1 REQUIRED)
add_executable(app app.c)
target_link_libraries(app PRIVATE ZEP3D::ZEP3D2)
CM

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/app-pc" "$work/app/app.c" $(pkg-config --cflags --libs zep3d2)
cmake -S "$work/app" -B "$work/app-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/app-cmake" >/dev/null

devices=$work/devices
mkdir -p "$devices"
"$prefix/bin/zep3d-boardsim" --device-dir "$devices" --board number=1 \
  --board number=2,size=320x240 >"$work/daemon.out" 2>&1 </dev/null &
daemon=$!
trap 'kill $daemon 2>/dev/null; wait $daemon 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q ready "$work/daemon.out" && break
  sleep 0.1
done
grep -q ready "$work/daemon.out" || fail "the installed daemon did not start"

export ZEP3D_DEVICE_DIR=$devices
got=$(LD_LIBRARY_PATH=$libdir "$work/app-pc") || fail "the pkg-config program failed"
[ "$got" = "board 2 320x240" ] || fail "pkg-config program printed '$got'"
got=$("$work/app-cmake/app") || fail "the CMake program failed"
[ "$got" = "board 2 320x240" ] || fail "CMake program printed '$got'"
"$prefix/bin/zep3d" --board 2 info | grep -q '320 x 240' || fail "the installed tool failed"
echo "install test: passed"

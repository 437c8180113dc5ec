#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs the SDK, the simulator daemon, the zep3d tool and the GStreamer plugin into a
# temporary prefix, builds outside C and C++ programs against one and two library builds with
# pkg-config and with CMake, runs them (and the installed tool) against the installed daemon, and
# checks that nothing installed holds a path of the build machine.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
for component in runtime dev tools gstreamer; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done

fail() { echo "install test: $*" >&2; exit 1; }

lib=$(find "$prefix" -name libZEP3D2.so -print -quit)
[ -n "$lib" ] || fail "libZEP3D2.so not installed"
libdir=$(dirname "$lib")
readelf -d "$lib" | grep -q 'SONAME.*libZEP3D2\.so\.3' || fail "libZEP3D2.so has no soname"
[ -f "$prefix/include/zep3d.h" ] || fail "zep3d.h not installed"
[ -f "$prefix/share/zep3d/udev/70-zep3d.rules.in" ] || fail "udev rule template not installed"

# Outside programs as users write them: one drives slot 2 (board 2), the other slots 1 and 2
# (boards 1 and 2); neither declares anything itself, so the build flags of the slots they name
# must. Each is built as C and as C++, through pkg-config and through CMake, with warnings as
# errors, and run against the daemon.
mkdir -p "$work/app"
cat > "$work/app/open_board.h" <<'C'
#include <stdio.h>
#include <zep3d.h>
/* Opens board `number` through one slot's functions and prints its number and size. The
 * version text goes into a buffer of the size the header names, which it must fill. */
#define OPEN_BOARD(slot, number)                                                         \
    do {                                                                                 \
        uint32_t count = 8, ids[8] = {0}, i;                                             \
        ZEP3D_STATUS status;                                                             \
        char version[ZEP3D_VERSION_TEXT_SIZE];                                           \
        if (ZEP3D##slot##_Init() == NULL) return 1;                                      \
        if (ZEP3D##slot##_GetVersion(version) != ZEP3D_OK) return 1;                     \
        if (version[0] == 0 || version[sizeof version - 1] != 0) return 1;               \
        if (ZEP3D##slot##_EnumDevice(1, &count, ids) != ZEP3D_OK) return 1;              \
        for (i = 0; i < count && (ids[i] >> 16) != (number); ++i) {                      \
        }                                                                                \
        if (i == count) return 1;                                                        \
        ZEP3D##slot##_DeviceSelect(ids[i]);                                              \
        if (ZEP3D##slot##_Open(1) != ZEP3D_OK) return 1;                                 \
        if (ZEP3D##slot##_GetStatus(&status) != ZEP3D_OK) return 1;                      \
        printf("board %u %ux%u\n", status.BoardNo, status.OrgSizeW, status.OrgSizeH);    \
        ZEP3D##slot##_Close(1);                                                          \
        ZEP3D##slot##_DeviceRelease();                                                   \
        ZEP3D##slot##_End();                                                             \
    } while (0)
C
cat > "$work/app/one.c" <<'C'
#include "open_board.h"
int main(void) {
    OPEN_BOARD(2, 2);
    return 0;
}
C
cat > "$work/app/two.c" <<'C'
#include "open_board.h"
int main(void) {
    OPEN_BOARD(1, 1);
    OPEN_BOARD(2, 2);
    return 0;
}
C
# The ways of docs/device-library.md on top of the build flags: each slot is still declared once.
cat > "$work/app/declared.c" <<'C'
#define ZEP3D_ALL_SLOTS
#include <zep3d.h>
ZEP3D_DECLARE_ALL(2)
ZEP3D_DECLARE_ALL(3)
int main(void) { return ZEP3D2_Init() == ZEP3D3_Init(); }
C
for name in one two declared; do cp "$work/app/$name.c" "$work/app/$name.cpp"; done
cat > "$work/app/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(zep3d_outside_app C CXX)
find_package(ZEP3D 3.1 REQUIRED)
set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} -Wall -Wextra -Werror -Werror=implicit-function-declaration")
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -Wall -Wextra -Werror")
foreach(lang c cpp)
  add_executable(one-${lang} one.${lang})
  target_link_libraries(one-${lang} PRIVATE ZEP3D::ZEP3D2)
  add_executable(two-${lang} two.${lang})
  target_link_libraries(two-${lang} PRIVATE ZEP3D::ZEP3D1 ZEP3D::ZEP3D2)
  add_executable(declared-${lang} declared.${lang})
  target_link_libraries(declared-${lang} PRIVATE ZEP3D::ZEP3D2 ZEP3D::ZEP3D3)
endforeach()
CM

export PKG_CONFIG_PATH=$libdir/pkgconfig
for slot in 1 2 3 4; do
  grep -q '\.\./' "$libdir/pkgconfig/zep3d$slot.pc" && fail "zep3d$slot.pc names a path with '..'"
done
[ "$(pkg-config --variable=prefix zep3d2)" = "$prefix" ] || fail "zep3d2.pc names another prefix"
warnings=(-Wall -Wextra -Werror)
build_pc() {  # OUTPUT SOURCE MODULE...
  local out=$1 source=$2
  shift 2
  local compiler=(cc "${warnings[@]}" -Werror=implicit-function-declaration)
  [[ $source == *.cpp ]] && compiler=(c++ "${warnings[@]}")
  # shellcheck disable=SC2046
  "${compiler[@]}" -I"$work/app" -o "$work/$out" "$source" $(pkg-config --cflags --libs "$@") ||
    fail "$out did not build with pkg-config $*"
}
for lang in c cpp; do
  build_pc "one-pc-$lang" "$work/app/one.$lang" zep3d2
  build_pc "two-pc-$lang" "$work/app/two.$lang" zep3d1 zep3d2
  build_pc "declared-pc-$lang" "$work/app/declared.$lang" zep3d2 zep3d3
done
cmake -S "$work/app" -B "$work/app-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/app-cmake" >"$work/app-cmake.log" 2>&1 ||
  { cat "$work/app-cmake.log" >&2; fail "the CMake programs did not build"; }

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
for lang in c cpp; do
  for program in "one-pc-$lang" "app-cmake/one-$lang"; do
    got=$(LD_LIBRARY_PATH=$libdir "$work/$program") || fail "$program failed"
    [ "$got" = "board 2 320x240" ] || fail "$program printed '$got'"
  done
  for program in "two-pc-$lang" "app-cmake/two-$lang"; do
    got=$(LD_LIBRARY_PATH=$libdir "$work/$program" | tr '\n' ' ') || fail "$program failed"
    [ "$got" = "board 1 640x480 board 2 320x240 " ] || fail "$program printed '$got'"
  done
done
"$prefix/bin/zep3d" --board 2 info | grep -q '320 x 240' || fail "the installed tool failed"

# --version prints the library's version text; with no settings at all, the daemon serves where
# the library looks (the user's own folder, here under a runtime folder of the test's own).
for program in zep3d zep3d-boardsim; do
  "$prefix/bin/$program" --version | grep -qx "$program [0-9.]*" || fail "$program --version"
done
mkdir -p "$work/run"
plain=(env -u ZEP3D_DEVICE_DIR XDG_RUNTIME_DIR="$work/run"
       ZEP3D_TEST_SYSTEM_DEVICE_DIR="$work/no-system-folder")
"${plain[@]}" "$prefix/bin/zep3d-boardsim" --board number=5 >"$work/plain.out" 2>&1 </dev/null &
plain_daemon=$!
trap 'kill $daemon $plain_daemon 2>/dev/null; wait $daemon $plain_daemon 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q ready "$work/plain.out" && break
  sleep 0.1
done
grep -q ready "$work/plain.out" || fail "the daemon did not start without settings: $(cat "$work/plain.out")"
"${plain[@]}" "$prefix/bin/zep3d" list | grep -Eq '^0 +5 +primary' ||
  fail "the tool did not list the board the daemon serves without settings"

# No path of the build machine in what was installed (the libraries, programs and plugin).
while IFS= read -r -d '' file; do
  [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  for path in "$source_dir" "$(cd "$build" && pwd)"; do
    grep -qaF "$path/" "$file" && fail "$file holds the build path $path"
  done
done < <(find "$prefix" -type f -print0)
echo "install test: passed"

# SPDX-License-Identifier: LGPL-2.1-or-later
# Sourced by the build scripts: compilations go through ccache, whose cache lives outside the
# clone, so a fresh clone on the same machine reuses what earlier runs compiled. Paths are taken
# relative to the clone, so clones in other folders hit the same entries. A cold cache only
# costs time.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zep3d-ccache}"
export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
cache_launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

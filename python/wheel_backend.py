# SPDX-License-Identifier: LGPL-2.1-or-later
"""The build backend of the zep3d wheel: the project's own CMake build makes the module, and the
wheel holds what `cmake --install` puts into a prefix for the components "runtime" and
"python", laid out so that a virtual environment (or any prefix) gets the same tree:

    zep3d.cpython-*.so, zep3d.pyi        -> site-packages
    zep3d-<version>.data/data/lib/<multiarch>/libZEP3D<n>.so.3   -> <prefix>/lib/<multiarch>

The module finds the library builds through its RUNPATH, $ORIGIN/../../../lib/<multiarch>,
which is the prefix's library folder from lib/python3.X/site-packages as from the Debian layout
lib/python3/dist-packages. Nothing is fetched: the build needs only CMake, a compiler and
Debian's pybind11, Python headers and numpy.

Config settings (`python3 -m build --wheel --no-isolation -C build-dir=build python`):
  build-dir   an existing CMake build tree of the project to use (default: a tree of its own,
              build-wheel in the project root, configured on first use)
"""

import base64
import csv
import hashlib
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
NAME = "zep3d"
SUMMARY = "Camera interface boards from Python: boards, frames as numpy arrays, registers"


def get_requires_for_build_wheel(config_settings=None):
    return []


def _run(command):
    print("+ " + " ".join(command), flush=True)
    subprocess.run(command, check=True)


def _build_tree(config_settings):
    chosen = (config_settings or {}).get("build-dir")
    build = pathlib.Path(chosen).resolve() if chosen else ROOT / "build-wheel"
    if not (build / "CMakeCache.txt").is_file():
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        _run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
              "-DCMAKE_BUILD_TYPE=Release", "-DZEP_GUI=OFF", "-DZEP_BENCH=OFF",
              f"-DPython3_EXECUTABLE={sys.executable}"])
    try:
        _run(["cmake", "--build", str(build), "-j", str(os.cpu_count() or 1), "--target",
              "zep3d_python", "zep_deb_changelog"])
    except subprocess.CalledProcessError as error:
        raise SystemExit(
            f"building the module in {build} failed (the module needs Debian's pybind11-dev, "
            "python3-dev and python3-numpy; see the configure output)") from error
    return build


def _version(build):
    cache = (build / "CMakeCache.txt").read_text()
    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=([0-9.]+)$", cache, re.MULTILINE)
    if not found:
        raise SystemExit(f"{build} holds no configured project version")
    return found.group(1)


def _record_row(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def _metadata(version):
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {version}\n"
        f"Summary: {SUMMARY}\n"
        "License: LGPL-2.1-or-later\n"
        "Requires-Python: >=3.11\n"
        "Requires-Dist: numpy\n"
        "Description-Content-Type: text/markdown\n"
        "\n"
        "The module zep3d: lists and opens boards, grabs and streams frames as numpy arrays\n"
        "without copies, converts them to BGR with the viewer's colours, reads and writes\n"
        "camera registers and sends setting files. It holds the four library builds; the\n"
        "system provides libusb-1.0 (Debian's libusb-1.0-0).\n")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build = _build_tree(config_settings)
    version = _version(build)
    with tempfile.TemporaryDirectory(prefix="zep3d-wheel-") as stage:
        for component in ("runtime", "python"):
            _run(["cmake", "--install", str(build), "--prefix", stage, "--component", component])
        stage = pathlib.Path(stage)
        packages = stage / "lib" / "python3" / "dist-packages"
        modules = sorted(packages.glob(f"{NAME}.*.so"))
        if len(modules) != 1:
            raise SystemExit(f"expected one built module in {packages}, found {modules}")
        module = modules[0]
        # zep3d.cpython-311-x86_64-linux-gnu.so: the interpreter it was built for.
        abi = module.name.split(".")[1].split("-")
        if abi[0] != "cpython":
            raise SystemExit(f"{module.name}: not a CPython module")
        python_tag = "cp" + abi[1]
        platform_tag = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
        tag = f"{python_tag}-{python_tag}-{platform_tag}"

        strip = shutil.which("strip")
        if strip:  # debug information stays in the build tree
            binaries = [module, *(p for p in stage.glob("lib/**/libZEP3D*.so.*")
                                  if not p.is_symlink())]
            _run([strip, "--strip-unneeded", *map(str, binaries)])
        files = {module.name: module.read_bytes(),
                 f"{NAME}.pyi": (packages / f"{NAME}.pyi").read_bytes()}
        data = f"{NAME}-{version}.data/data"
        libraries = sorted(stage.glob("lib/**/libZEP3D*.so.*"))
        for library in libraries:
            # The soname the module needs, with the real file's bytes (a wheel keeps no links).
            if re.fullmatch(r"libZEP3D\d\.so\.\d+", library.name):
                relative = library.relative_to(stage).as_posix()
                files[f"{data}/{relative}"] = library.resolve().read_bytes()
        if not any("/libZEP3D" in name for name in files):
            raise SystemExit(f"no library build was installed under {stage}/lib")
        info = f"{NAME}-{version}.dist-info"
        files[f"{info}/METADATA"] = _metadata(version).encode()
        files[f"{info}/WHEEL"] = (
            "Wheel-Version: 1.0\n"
            "Generator: zep3d wheel_backend\n"
            "Root-Is-Purelib: false\n"
            f"Tag: {tag}\n").encode()
        files[f"{info}/COPYING"] = (ROOT / "COPYING").read_bytes()

        wheel_name = f"{NAME}-{version}-{tag}.whl"
        record = io.StringIO()
        writer = csv.writer(record, lineterminator="\n")
        for name, content in files.items():
            writer.writerow(_record_row(name, content))
        writer.writerow([f"{info}/RECORD", "", ""])
        files[f"{info}/RECORD"] = record.getvalue().encode()
        with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w",
                             zipfile.ZIP_DEFLATED) as wheel:
            for name, content in files.items():
                entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
                executable = name.endswith(".so") or ".so." in name
                entry.external_attr = (0o755 if executable else 0o644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(entry, content)
    return wheel_name

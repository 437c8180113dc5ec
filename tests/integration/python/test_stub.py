# SPDX-License-Identifier: LGPL-2.1-or-later
"""zep3d.pyi against the built module: mypy's stubtest for names, kinds and read-only
attributes, and the parameters of each function against the signatures pybind11 records (which
stubtest cannot read from a compiled module)."""

import ast
import os
import pathlib
import subprocess
import sys

import pytest

import zep3d

STUB = pathlib.Path(zep3d.__file__).with_name("zep3d.pyi")
ALLOWLIST = pathlib.Path(__file__).parents[3] / "python" / "stubtest-allowlist.txt"


def test_stubtest_finds_no_drift(tmp_path):
    folder = str(STUB.parent)
    environment = dict(os.environ, MYPYPATH=folder, PYTHONPATH=folder)
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "zep3d", "--allowlist", str(ALLOWLIST)],
        cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def split_parameters(text):
    """'a: int = 1, b: Optional[x, y] = None' -> ['a: int = 1', 'b: Optional[x, y] = None']."""
    parts, depth, current = [], 0, ""
    for char in text:
        depth += char in "([{"
        depth -= char in ")]}"
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    return parts + [current.strip()] if current.strip() else parts


def runtime_parameters(function):
    """Names and defaults from pybind11's signature line, e.g.
    "stream(self: zep3d.Board, count: Optional[int] = None) -> zep3d.Stream"."""
    line = function.__doc__.splitlines()[0]
    inner = line[line.index("(") + 1:line.rindex(") ->")]
    parameters = []
    for part in split_parameters(inner):
        name, _, rest = part.partition(":")
        default = rest.partition(" = ")[2] or None
        parameters.append((name.strip(), default and ast.literal_eval(default)))
    return [p for p in parameters if p[0] != "self"]


def stub_parameters(node):
    arguments = node.args.args
    defaults = [None] * (len(arguments) - len(node.args.defaults)) + [
        ast.literal_eval(d) for d in node.args.defaults]
    return [(a.arg, d) for a, d in zip(arguments, defaults) if a.arg != "self"]


def stub_functions():
    tree = ast.parse(STUB.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node, getattr(zep3d, node.name)
        if isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and not member.decorator_list and \
                        not member.name.startswith("__"):
                    yield (f"{node.name}.{member.name}", member,
                           getattr(getattr(zep3d, node.name), member.name))


@pytest.mark.parametrize("name,node,function", list(stub_functions()), ids=lambda v: v
                         if isinstance(v, str) else "")
def test_stub_parameters_match_the_module(name, node, function):
    if not (function.__doc__ or "").startswith(function.__name__ + "("):
        pytest.skip("defined in Python: stubtest checks its signature")
    assert stub_parameters(node) == runtime_parameters(function)

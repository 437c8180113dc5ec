# SPDX-License-Identifier: LGPL-2.1-or-later
"""Every public function, class, method and property of the module has a docstring of its own,
and help() shows it. pybind11 writes a signature line into every docstring it makes, so what
counts is the prose after that line: a binding without its docstring argument has none."""

import inspect
import pydoc
import re

import pytest

import zep3d

# pybind11's signature lines: "name(self: zep3d.Board, ...) -> None", a property's
# "(self: zep3d.Frame) -> int", and the numbered lines of an overloaded function.
SIGNATURE = re.compile(r"^(\d+\. )?\w*\(.*\)( -> .*)?$")


def prose(doc):
    """The docstring without pybind11's signature lines."""
    lines = [line for line in (doc or "").splitlines()
             if not SIGNATURE.match(line.strip()) and line.strip() != "Overloaded function."]
    return "\n".join(lines).strip()


def is_public(name):
    """Public names, and the special methods (__len__, __enter__ …) a class defines; not the
    private helpers (_next_or_none) nor pybind11's own (_pybind11_conduit_v1_)."""
    return not name.startswith("_") or (name.startswith("__") and name.endswith("__"))


def documented_members():
    """(qualified name, object) of the module, its public functions and classes, and each
    class's own methods and properties."""
    yield "zep3d", zep3d
    for name, value in sorted(vars(zep3d).items()):
        if name.startswith("_"):
            continue
        if inspect.isclass(value):
            yield f"zep3d.{name}", value
            for attribute, member in sorted(vars(value).items()):
                if not is_public(attribute) or attribute in ("__doc__", "__module__"):
                    continue
                if isinstance(member, property) or callable(member):
                    yield f"zep3d.{name}.{attribute}", member
        elif callable(value):
            yield f"zep3d.{name}", value


MEMBERS = list(documented_members())


def test_the_walk_finds_the_module_s_interface():
    names = {name for name, _ in MEMBERS}
    for expected in ("zep3d.open", "zep3d.list_boards", "zep3d.Board", "zep3d.Board.stream",
                     "zep3d.Board.frames", "zep3d.Board.number", "zep3d.Frame.to_bgr",
                     "zep3d.Frame.__len__", "zep3d.Stream.__next__", "zep3d.BoardInfo.pll",
                     "zep3d.InUseError"):
        assert expected in names
    assert len(MEMBERS) > 60


@pytest.mark.parametrize("name,member", MEMBERS, ids=[name for name, _ in MEMBERS])
def test_has_a_docstring(name, member):
    assert prose(member.__doc__), f"{name} has no docstring (only {member.__doc__!r})"


def test_help_shows_every_docstring():
    text = pydoc.render_doc(zep3d, renderer=pydoc.plaintext)
    text = re.sub(r"\s+", " ", text)
    missing = [name for name, member in MEMBERS
               if re.sub(r"\s+", " ", prose(member.__doc__).splitlines()[0]) not in text]
    assert not missing, f"help(zep3d) does not show the docstring of {missing}"

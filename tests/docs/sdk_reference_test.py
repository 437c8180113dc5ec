#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""The SDK reference builds without a warning, and documents every export.

Usage: sdk_reference_test.py DOXYGEN DOXYFILE HEADER EXPORTS_LIST SCRATCH_DIR

1. The functions the header documents (the slot-1 prototypes of its ZEP3D_DOXYGEN part) are
   those ZEP3D_DECLARE_SLOT declares and those exports.list lists, each once. (That each
   documented prototype is the real one is checked by compiling both together:
   sdk_reference_prototypes in tests/docs.)
2. doxygen runs on the build's Doxyfile into SCRATCH_DIR (HTML and XML) and prints no warning:
   an undocumented function, record, field, result code or constant, a parameter without its
   \\param, or a bad command fails here.
3. In the XML, every documented function has a description, and every function that returns a
   result code names the codes that can come back (\\retval), each one a code of the header.
4. No page names the folder the reference was made from (a path of the building machine).
"""
import pathlib
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def declared_names(header):
    """Names the slot macro declares, in its order (ZEP3D##n##_Name -> Name)."""
    start = header.index("#define ZEP3D_DECLARE_SLOT(n)")
    end = header.index("\n\n", start)
    return re.findall(r"ZEP3D##n##_(\w+)\s*\(", header[start:end])


def documented_names(header):
    """Names of the slot-1 prototypes in the documentation part."""
    start = header.index("#ifdef ZEP3D_DOXYGEN")
    end = header.index("#endif /* ZEP3D_DOXYGEN */")
    return re.findall(r"^ZEP3D_API [^;(]*\bZEP3D1_(\w+)\s*\(", header[start:end], re.M)


def listed_names(exports_list):
    return re.findall(r"^ZEP3D<n>_(\w+)$", exports_list, re.M)


def result_codes(header):
    return set(re.findall(r"^#define (ZEP3D_(?:OK|ERR_\w+)) ", header, re.M))


def check_names(header, exports_list):
    problems = []
    declared = declared_names(header)
    documented = documented_names(header)
    listed = listed_names(exports_list)
    for label, names in (("declared", declared), ("documented", documented),
                         ("listed", listed)):
        twice = sorted({n for n in names if names.count(n) > 1})
        if twice:
            problems.append(f"{label} more than once: {', '.join(twice)}")
    if len(declared) != 40:
        problems.append(f"ZEP3D_DECLARE_SLOT declares {len(declared)} functions, not 40")
    for label, names in (("documented", documented), ("listed in exports.list", listed)):
        missing = sorted(set(declared) - set(names))
        extra = sorted(set(names) - set(declared))
        if missing:
            problems.append(f"declared but not {label}: {', '.join(missing)}")
        if extra:
            problems.append(f"{label} but not declared: {', '.join(extra)}")
    return problems, declared


def run_doxygen(doxygen, doxyfile, scratch):
    """Doxygen on the build's Doxyfile, into `scratch`, with XML for the checks below."""
    if scratch.exists():
        shutil.rmtree(scratch)
    scratch.mkdir(parents=True)
    config = doxyfile.read_text() + f'\nOUTPUT_DIRECTORY = "{scratch}"\nGENERATE_XML = YES\n'
    return subprocess.run([doxygen, "-"], input=config, capture_output=True, text=True,
                          cwd=scratch)


def text_of(element):
    return "".join(element.itertext()).strip() if element is not None else ""


def check_xml(scratch, names, codes):
    problems = []
    functions = {}
    for page in (scratch / "xml").glob("*.xml"):
        for member in ElementTree.parse(page).getroot().iter("memberdef"):
            if member.get("kind") == "function":
                functions.setdefault(text_of(member.find("name")), member)
    for name in names:
        full = f"ZEP3D1_{name}"
        member = functions.get(full)
        if member is None:
            problems.append(f"{full}: not in the reference")
            continue
        if not text_of(member.find("briefdescription")):
            problems.append(f"{full}: no brief description")
        returns_code = text_of(member.find("type")) == "uint32_t" and name != "DeviceSelect"
        retvals = [text_of(item.find("parameternamelist"))
                   for plist in member.iter("parameterlist") if plist.get("kind") == "retval"
                   for item in plist.findall("parameteritem")]
        if returns_code and not retvals:
            problems.append(f"{full}: returns a result code but names none (\\retval)")
        for code in retvals:
            if code not in codes:
                problems.append(f"{full}: \\retval {code} is not a result code of the header")
    return problems


def main():
    doxygen, doxyfile, header_path, exports_path, scratch = sys.argv[1:6]
    header = pathlib.Path(header_path).read_text()
    exports_list = pathlib.Path(exports_path).read_text()
    scratch = pathlib.Path(scratch)

    problems, names = check_names(header, exports_list)
    run = run_doxygen(doxygen, pathlib.Path(doxyfile), scratch)
    warnings = (run.stdout + run.stderr).strip()
    if run.returncode != 0 or warnings:
        problems.append(f"doxygen (exit {run.returncode}) warned:\n{warnings}")
    if (scratch / "xml").is_dir():
        problems += check_xml(scratch, names, result_codes(header))
    else:
        problems.append("doxygen wrote no XML")
    source_dir = str(pathlib.Path(header_path).resolve().parents[2])
    for page in sorted((scratch / "html").glob("*.html")):
        if source_dir in page.read_text(errors="replace"):
            problems.append(f"{page.name} names the source folder {source_dir}")

    if problems:
        print("SDK reference:\n" + "\n".join(f"- {p}" for p in problems))
        return 1
    print(f"SDK reference: {len(names)} functions documented without a warning "
          f"({scratch / 'html' / 'index.html'})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that the folders of src/core include one another downwards only.

Each folder of the core has a place in LAYERS, lowest first. A file may include its own folder and
any folder below it; an include of a folder above is reported with its file and line, and so is a
folder that has no place yet (a new one must be placed before it is used). The core never includes
the windows: a header of src/ui, or of a Qt module other than Core, Gui and Sql.

    core_layers.py <src/core> [--qt-include DIR ...]

The --qt-include directories are those of Qt's modules (QtWidgets, QtPrintSupport, ...): a bare
<QWidget> is told from a <QString> by the module folder it is found in.
"""

import argparse
import os
import re
import sys

# Lowest first: row types and text rules, the store, then the rules and documents of each kind of
# work, then what draws and writes them out, then the archive every output is recorded in.
LAYERS = ["shell", "store", "master", "import", "estimate", "customer", "invoice", "print", "export", "archive"]

# Qt modules the core may use.
CORE_QT_MODULES = {"QtCore", "QtGui", "QtSql"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def includes(path):
    """(line number, quoted?, name) of each #include of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == '"', m.group(2)


def qt_headers(qt_dirs):
    """Bare header names of the Qt modules the core must not use, by name."""
    banned = {}
    for d in qt_dirs:
        module = os.path.basename(os.path.normpath(d))
        if not module.startswith("Qt") or module in CORE_QT_MODULES or not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            banned.setdefault(name, module)
    return banned


def folder_of(core, path):
    """The core folder a path lies in; None when it lies outside the core."""
    rel = os.path.relpath(path, core)
    if rel.startswith(".."):
        return None
    return rel.split(os.sep)[0]


def check(core, qt_dirs=()):
    """Every problem found, one line each, in file order."""
    core = os.path.abspath(core)
    ui = os.path.join(os.path.dirname(core), "ui")
    banned = qt_headers(qt_dirs)
    rank = {name: i for i, name in enumerate(LAYERS)}
    problems = []
    for directory, subdirs, files in os.walk(core):
        subdirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, file)
            shown = os.path.relpath(path, os.path.dirname(os.path.dirname(core)))
            own = folder_of(core, path)
            if own not in rank:
                problems.append(f"{shown}: folder {own}/ has no place in the order of the core's folders")
                continue
            for number, quoted, name in includes(path):
                where = f"{shown}:{number}"
                if not quoted:
                    module = name.split("/")[0]
                    if module.startswith("Qt") and "/" in name and module not in CORE_QT_MODULES:
                        problems.append(f"{where}: includes <{name}>, a {module} header: the core uses Qt Core, Gui and Sql only")
                    elif "/" not in name and name in banned:
                        problems.append(f"{where}: includes <{name}>, a {banned[name]} header: the core uses Qt Core, Gui and Sql only")
                    continue
                # As the compiler looks: beside the file first, then from src/core.
                beside = os.path.normpath(os.path.join(directory, name))
                target = beside if os.path.exists(beside) else os.path.normpath(os.path.join(core, name))
                if not os.path.exists(target) and os.path.exists(os.path.join(ui, name)):
                    target = os.path.normpath(os.path.join(ui, name))
                if not os.path.exists(target):
                    continue  # generated (moc) or from a library's include folder
                if os.path.commonpath([target, ui]) == ui:
                    problems.append(f"{where}: includes \"{name}\", a header of the windows (src/ui)")
                    continue
                other = folder_of(core, target)
                if other is None or other == own:
                    continue
                if other not in rank:
                    problems.append(f"{where}: includes \"{name}\" of folder {other}/, which has no place in the order")
                elif rank[other] > rank[own]:
                    problems.append(f"{where}: {own}/ includes \"{name}\" of {other}/, which is above it "
                                    f"(order: {' < '.join(LAYERS)})")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("core", help="the src/core folder")
    parser.add_argument("--qt-include", action="append", default=[], help="a Qt module's include folder")
    args = parser.parse_args()
    if not os.path.isdir(args.core):
        print(f"{args.core}: no such folder", file=sys.stderr)
        return 2
    problems = check(args.core, args.qt_include)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layers of the core", file=sys.stderr)
        return 1
    print("The core's folders include downwards only: " + " < ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks the layering of the sources.

- A feature (src/features/<area>) includes no header of another feature,
  except the shell, which hosts every feature's pages, and memorisation,
  which hosts the reader's mushaf. Includes still waiting for their piece to
  move into the kit are listed in allowed_includes.txt; a new one fails.
  The catalogue's entries (nuravo_add_screens sources) are not features.
- src/core links no Qt Widgets and includes no header of src/widgets or of
  a feature.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Whole areas a feature may reach into.
HOSTS = {("shell", "*"), ("memorization", "reader")}


def headers_by_area(features):
    owner = {}
    for dirpath, _, files in os.walk(features):
        area = os.path.relpath(dirpath, features).split(os.sep)[0]
        for name in files:
            if name.endswith(".h"):
                owner.setdefault(name, set()).add(area)
    return owner


def sources(top):
    for dirpath, _, files in os.walk(top):
        for name in files:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [os.path.basename(h) for h in INCLUDE.findall(f.read())]


def load_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                area, header = line.split()
                allowed.add((area, header))
    return allowed


def catalogue_sources(features):
    """The screen catalogue's entries, which open a screen in its host."""
    found = set()
    for dirpath, _, files in os.walk(features):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            for call in re.findall(r"nuravo_add_screens\(SOURCES([^)]*?)LIBS", f.read()):
                found.update(os.path.join(dirpath, name) for name in call.split())
    return found


def main(root):
    features = os.path.join(root, "src", "features")
    owner = headers_by_area(features)
    catalogue = catalogue_sources(features)
    allowed = load_allowed(os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed_includes.txt"))
    faults = []
    for path in sources(features):
        if path in catalogue:
            continue
        area = os.path.relpath(path, features).split(os.sep)[0]
        for header in includes(path):
            for other in sorted(owner.get(header, set()) - {area}):
                if (area, "*") in HOSTS or (area, other) in HOSTS or (area, header) in allowed:
                    continue
                faults.append(f"{os.path.relpath(path, root)}: includes {header} of the {other} feature")

    widget_headers = {n for n in os.listdir(os.path.join(root, "src", "widgets")) if n.endswith(".h")}
    core = os.path.join(root, "src", "core")
    for path in sources(core):
        for header in includes(path):
            if header in widget_headers or header in owner:
                faults.append(f"{os.path.relpath(path, root)}: src/core includes the UI header {header}")
    for dirpath, _, files in os.walk(core):
        if "CMakeLists.txt" in files:
            cmake = os.path.join(dirpath, "CMakeLists.txt")
            with open(cmake, encoding="utf-8") as f:
                text = f.read()
            if re.search(r"Qt6?::Widgets|\bWidgets\b|nuravo_widgets|nuravo_feature_", text):
                faults.append(f"{os.path.relpath(cmake, root)}: src/core links Qt Widgets or a UI target")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.getcwd()))

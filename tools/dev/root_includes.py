#!/usr/bin/env python3
"""Writes every quoted include from one root.

Headers of src/ are named by their path below src/ ("core/settings/app_settings.h"),
headers of tests/, tools/ and bench/ by their path from the top of the tree
("tests/support/test_backend.h"), headers of a package by their path below the
package's own include folder. Includes that name no header of the tree
(generated files, moc output) are left as they are. Running it again changes
nothing.

    python3 tools/dev/root_includes.py [--check] [top of the tree]

With --check it writes nothing and fails when a file needs rewriting.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.M)
SOURCE_DIRS = ("src", "tests", "tools", "bench", "packages")
SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".cc", ".mm")


def package_roots(top):
    roots = []
    packages = os.path.join(top, "packages")
    for name in sorted(os.listdir(packages)):
        for sub in ("src", "include"):
            path = os.path.join(packages, name, sub)
            if os.path.isdir(path):
                roots.append(path)
    return roots


def spelled(top, header, roots):
    """How `header` (an absolute path) is written from its root."""
    rel = os.path.relpath(header, top)
    if rel.startswith("src" + os.sep):
        return os.path.relpath(header, os.path.join(top, "src"))
    for root in roots:
        if header.startswith(root + os.sep):
            return os.path.relpath(header, root)
    return rel


def all_headers(top):
    found = {}
    for d in SOURCE_DIRS:
        for dirpath, dirnames, files in os.walk(os.path.join(top, d)):
            dirnames[:] = [n for n in dirnames if not n.startswith((".", "build"))]
            for name in files:
                if name.endswith((".h", ".hpp")):
                    found.setdefault(name, []).append(os.path.join(dirpath, name))
    return found


def resolve(top, including, inc, headers, roots):
    here = os.path.normpath(os.path.join(os.path.dirname(including), inc))
    if os.path.isfile(here):
        return here
    for base in [os.path.join(top, "src"), top] + roots:
        path = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(path):
            return path
    tail = os.sep + os.path.normpath(inc)
    matches = [h for h in headers.get(os.path.basename(inc), []) if h.endswith(tail)]
    if len(matches) == 1:
        return matches[0]
    return None


def main(top, check):
    top = os.path.abspath(top)
    roots = package_roots(top)
    headers = all_headers(top)
    changed = 0
    for d in SOURCE_DIRS:
        for dirpath, dirnames, files in os.walk(os.path.join(top, d)):
            dirnames[:] = [n for n in dirnames if not n.startswith((".", "build"))]
            for name in files:
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                in_package = any(path.startswith(r + os.sep) for r in (os.path.join(top, "packages"),))
                with open(path, encoding="utf-8") as f:
                    text = f.read()

                def fix(m):
                    header = resolve(top, path, m.group(2), headers, roots)
                    if header is None:
                        return m.group(0)
                    # A package keeps to its own headers' spelling; it never names src/.
                    if in_package and not any(header.startswith(r + os.sep) for r in roots):
                        return m.group(0)
                    return f'{m.group(1)}"{spelled(top, header, roots)}"'

                new = INCLUDE.sub(fix, text)
                if new != text:
                    changed += 1
                    if check:
                        print(f"{os.path.relpath(path, top)}: an include is not written from its root")
                    else:
                        with open(path, "w", encoding="utf-8") as f:
                            f.write(new)
    if check:
        return 1 if changed else 0
    print(f"{changed} files rewritten")
    return 0


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--check"]
    top = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    sys.exit(main(top, "--check" in sys.argv[1:]))

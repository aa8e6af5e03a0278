#!/usr/bin/env python3
"""Builds the names table from the api.aladhan.com names model.

Usage: build_asma.py AsmaAlHusna.php OUT_JSON

The source is a PHP array of 99 entries, each with the vowelled name, its
transliteration, its number and an English meaning. They are copied as they
are, in the source's order; the PHP escapes (\\' and \\\\) are undone and
nothing else is changed. The source has no Arabic meanings.
"""
import json
import re
import sys

ENTRY = re.compile(
    r"(\d+)\s*=>\s*\[\s*"
    r"'name'\s*=>\s*'((?:[^'\\]|\\.)*)',\s*"
    r"'transliteration'\s*=>\s*'((?:[^'\\]|\\.)*)',\s*"
    r"'number'\s*=>\s*(\d+),\s*"
    r"'en'\s*=>\s*\[\s*'meaning'\s*=>\s*'((?:[^'\\]|\\.)*)',?\s*\]\s*\]",
    re.S)


def unescape(s):
    # Single-quoted PHP strings know only these two escapes.
    return re.sub(r"\\([\\'])", r"\1", s)


def main():
    src, out_path = sys.argv[1:3]
    text = open(src, encoding="utf-8").read()
    rows = []
    for key, name, translit, number, meaning in ENTRY.findall(text):
        if int(key) != int(number):
            sys.exit("key and number differ at " + key)
        rows.append({"number": int(number), "name": unescape(name),
                     "transliteration": unescape(translit), "en": unescape(meaning)})
    if [r["number"] for r in rows] != list(range(1, 100)):
        sys.exit("expected the 99 names in order, found %d" % len(rows))
    with open(out_path, "w", encoding="utf-8") as f:
        # One name a line, so a change shows as one line in a diff.
        lines = [json.dumps(r, ensure_ascii=False, separators=(",", ":")) for r in rows]
        f.write('{"names":[\n' + ",\n".join(lines) + "\n]}\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Takes the recitation hosts file into the display package.

Usage: import_hosts.py HOSTS_JSON [OUT_JSON]

HOSTS_JSON holds the two reciter tables (12 per-ayah rows, 21 per-surah rows),
the base of the running-number ayah service and the word-audio base, each
value as the services publish it in their own listings. The file is checked
against the tables' shape and copied unchanged (same keys, same order);
OUT_JSON defaults to packages/surafolio/assets/recitation_hosts.json.
"""
import json
import os
import sys
from urllib.parse import urlparse

AYAH_ROWS = 12
SURAH_ROWS = 21
# Rows served by the running-number ayah service.
RUNNING_NUMBER_ROWS = {3, 8}


def fail(message):
    sys.exit("import_hosts: " + message)


def https_base(url, trailing_slash=True):
    u = urlparse(url)
    return u.scheme == "https" and u.netloc and not u.query and not u.fragment and (
        url.endswith("/") == trailing_slash)


def check_rows(rows, count, table):
    if not isinstance(rows, list) or len(rows) != count:
        fail(f"{table} must hold {count} rows")
    for position, row in enumerate(rows):
        if row.get("index") != position:
            fail(f"{table}[{position}] has index {row.get('index')}")
        for key in ("name", "readerNamePath", "url"):
            if not isinstance(row.get(key), str) or not row[key]:
                fail(f"{table}[{position}] lacks {key}")
        folder = row["readerNamePath"]
        if folder.startswith("/") or ".." in folder.split("/"):
            fail(f"{table}[{position}] folder {folder!r} leaves its host")
        if not https_base(row["url"]):
            fail(f"{table}[{position}] url {row['url']!r} is not an https base ending in /")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        here, "..", "..", "packages", "surafolio", "assets", "recitation_hosts.json")
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    check_rows(data.get("ayahRows"), AYAH_ROWS, "ayahRows")
    check_rows(data.get("surahRows"), SURAH_ROWS, "surahRows")
    for row in data["surahRows"]:
        if not row["readerNamePath"].endswith("/"):
            fail(f"surahRows[{row['index']}] folder must end in /")
    running = data.get("runningNumberBase", "")
    if not https_base(running):
        fail("runningNumberBase is not an https base ending in /")
    for row in data["ayahRows"]:
        if (row["url"] == running) != (row["index"] in RUNNING_NUMBER_ROWS):
            fail(f"ayahRows[{row['index']}] is on the wrong service")
    # Word audio appends "/wbw/..." itself.
    if not https_base(data.get("wordAudioBase", ""), trailing_slash=False):
        fail("wordAudioBase is not an https address without a trailing /")
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Converts the Tanzil Simple 1.1 text (XML) into the package's plain-spelling
asset: one gzip'd JSON file with every ayah's text unchanged and Tanzil's
notice inside, plus the notice and licence texts beside it.

Usage: build_imlaei.py [SOURCE_DIR] [OUT_DIR]
  SOURCE_DIR holds quran-simple.xml, TANZIL-TERMS.txt and CC-BY-3.0.txt
  (default /work/shared/data/quran-imlaei); OUT_DIR defaults to
  packages/surafolio/assets/imlaei under the repository root.

The build stops unless the source is the pinned file and every ayah read back
from the written asset equals, byte for byte, the text in the source file.
"""
import gzip
import hashlib
import html
import io
import json
import re
import shutil
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

PINNED_SHA256 = "732d53506fd5eaa008a61a13d09baa8b0b43a41614351a0461dbea28456cc388"
SURAHS = 114
AYAHS = 6236
ASSET = "quran_imlaei.json.gz"


def fail(message):
    sys.exit("build_imlaei: " + message)


def notice_block(raw: str) -> str:
    """The copyright block of the file's header comment, unchanged."""
    start = raw.index("# PLEASE DO NOT REMOVE")
    end = raw.index("-->", start)
    lines = raw[start:end].rstrip().split("\n")
    while lines and not lines[-1].strip():
        lines.pop()
    return "\n".join(lines) + "\n"


def ayahs_by_parser(data: bytes):
    root = ET.fromstring(data)
    surahs = []
    for i, sura in enumerate(root.findall("sura"), start=1):
        if int(sura.get("index")) != i:
            fail(f"surah {i} out of order")
        ayahs = []
        for k, aya in enumerate(sura.findall("aya"), start=1):
            if int(aya.get("index")) != k:
                fail(f"ayah {i}:{k} out of order")
            ayahs.append(aya.get("text"))
        surahs.append(ayahs)
    return surahs


def ayahs_by_text(raw: str):
    """The same texts read from the raw attribute values, as a second opinion."""
    out = {}
    sura = 0
    for line in raw.split("\n"):
        m = re.search(r'<sura index="(\d+)"', line)
        if m:
            sura = int(m.group(1))
            continue
        m = re.search(r'<aya index="(\d+)" text="([^"]*)"', line)
        if m:
            out[(sura, int(m.group(1)))] = html.unescape(m.group(2))
    return out


def main():
    root = Path(__file__).resolve().parents[2]
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("/work/shared/data/quran-imlaei")
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else root / "packages/surafolio/assets/imlaei"

    data = (src / "quran-simple.xml").read_bytes()
    digest = hashlib.sha256(data).hexdigest()
    if digest != PINNED_SHA256:
        fail(f"quran-simple.xml is not the pinned file (sha256 {digest})")
    raw = data.decode("utf-8")
    notice = notice_block(raw)
    terms = (src / "TANZIL-TERMS.txt").read_text(encoding="utf-8")
    if notice.strip() != terms.strip():
        fail("the header's notice differs from TANZIL-TERMS.txt")

    surahs = ayahs_by_parser(data)
    if len(surahs) != SURAHS or sum(map(len, surahs)) != AYAHS:
        fail(f"expected {SURAHS} surahs and {AYAHS} ayahs")

    doc = {
        "source": "Tanzil Quran Text (Simple, Version 1.1), https://tanzil.net",
        "licence": "Creative Commons Attribution 3.0, with Tanzil's terms of use (see notice)",
        "notice": notice,
        "surahs": surahs,
    }
    text = json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buf, compresslevel=9, mtime=0) as gz:
        gz.write(text)
    packed = buf.getvalue()

    # Round trip: what the application will read equals the source, ayah by ayah.
    back = json.loads(gzip.decompress(packed).decode("utf-8"))
    raw_texts = ayahs_by_text(raw)
    if len(raw_texts) != AYAHS:
        fail(f"read {len(raw_texts)} ayahs from the raw text")
    for s, ayahs in enumerate(back["surahs"], start=1):
        for a, t in enumerate(ayahs, start=1):
            if t.encode("utf-8") != raw_texts[(s, a)].encode("utf-8"):
                fail(f"ayah {s}:{a} does not round-trip")
    if back["notice"] != notice:
        fail("the notice does not round-trip")

    out.mkdir(parents=True, exist_ok=True)
    (out / ASSET).write_bytes(packed)
    shutil.copyfile(src / "TANZIL-TERMS.txt", out / "TANZIL-TERMS.txt")
    shutil.copyfile(src / "CC-BY-3.0.txt", out / "CC-BY-3.0.txt")
    print(f"{out / ASSET}: {AYAHS} ayahs checked, {len(packed)} bytes (sha256 {hashlib.sha256(packed).hexdigest()})")


if __name__ == "__main__":
    main()

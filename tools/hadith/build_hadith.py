#!/usr/bin/env python3
"""Builds the built-in hadith table from the hadith-api editions.

Usage: build_hadith.py ARA_NAWAWI_JSON OUT_JSON
   or: build_hadith.py BUILT_HADITH_JSON OUT_JSON   (keeps its forty as they are)

The forty (42) of al-Nawawi come from editions/ara-nawawi.json. Each text is
kept verbatim; the narrator and the attribution are cut out of the same text
(the words after "عَنْ" up to "رَضِيَ", and the attribution from its first
marker to the end), and the line breaks the edition writes as <br> become
spaces. Each hadith keeps the edition and its number.

The thematic collections are chosen in thematic.json by edition and number;
sources/<edition>/<number>.txt holds the "text" of that hadith's file in the
same repository (editions/<edition>/<number>.json). The shown text is a cut of
it: from the companion (after the chain of narrators) to the end of the
Prophet's words. Invisible format characters are dropped and runs of white
space become one space; nothing else is changed.
"""
import json
import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
BOOKS = {"ara-bukhari": "صحيح البخاري", "ara-tirmidhi": "جامع الترمذي"}

MARKERS = ["[رَوَاهُ", "رَوَاهُ ", "حَدِيثٌ حَسَنٌ", "حديث حسن"]


def split(text):
    text = text.replace("<br>", " ")
    narrator = ""
    if text.startswith("عَنْ ") and " رَضِيَ" in text:
        narrator = text[len("عَنْ "):text.index(" رَضِيَ")].strip(" ،,")
    starts = [text.find(m) for m in MARKERS if text.find(m) > 0]
    if not starts:
        sys.exit("no attribution in: " + text[:60])
    cut = min(starts)
    # A second narration after the first attribution: the attribution is
    # the last one, and the second narration stays with the text.
    if "وَعَنْ " in text[cut:]:
        cut = max(text.rfind(m) for m in MARKERS)
    body = text[:cut].rstrip(" .")
    source = text[cut:].strip()
    if not body or not source or not narrator:
        sys.exit("could not split: " + text[:60])
    return body, narrator, source


def clean(text):
    text = "".join(c for c in text if unicodedata.category(c) != "Cf")
    return re.sub(r"\s+", " ", text).strip()


def cut(text, start, end):
    quote = text.find('"')
    if quote < 0:
        sys.exit("no quoted words in: " + text[:60])
    begin = text.rfind(start, 0, quote)
    if begin < 0:
        sys.exit("start not found before the quoted words: " + start)
    if end == "all":
        stop = len(text)
    elif end:
        stop = text.find(end, begin)
        if stop < 0:
            sys.exit("end not found: " + end)
        stop += len(end)
    else:
        stop = text.rfind('"') + 1
        if stop <= quote + 1 or text.count('"', begin, stop) % 2:
            sys.exit("unbalanced quotes in: " + text[:60])
        if text[stop:stop + 1] == ".":
            stop += 1
    return text[begin:stop].strip()


def thematic():
    table = json.load(open(os.path.join(HERE, "thematic.json"), encoding="utf-8"))
    collections = []
    for cid, rows in table.items():
        if cid.startswith("_"):
            continue
        hadiths = []
        for row in rows:
            edition, number, start = row[:3]
            opts = row[3] if len(row) > 3 else {}
            path = os.path.join(HERE, "sources", edition, "%d.txt" % number)
            text = cut(clean(open(path, encoding="utf-8").read()), start, opts.get("end"))
            narrator = opts.get("narrator") or re.sub(r"^عَن[ِْ] ", "", start).rstrip(" ـ،")
            if narrator not in text:
                sys.exit("narrator not in the text of %s %d" % (edition, number))
            h = {"text": text, "narrator": narrator, "source": "%s، %d" % (BOOKS[edition], number),
                 "ref": {"edition": edition, "hadith": number}}
            if opts.get("note"):
                h["note"] = opts["note"]
            hadiths.append(h)
        collections.append({"id": cid, "hadiths": hadiths})
    return collections


def main():
    src, out_path = sys.argv[1:3]
    data = json.load(open(src, encoding="utf-8"))
    if "collections" in data:
        forty = [c for c in data["collections"] if c["id"] == "forty"]
        write(out_path, forty + thematic())
        return
    hadiths = data["hadiths"]
    if [h["hadithnumber"] for h in hadiths] != list(range(1, 43)):
        sys.exit("expected the 42 hadith in order")
    rows = []
    for h in hadiths:
        body, narrator, source = split(h["text"])
        rows.append({"text": body, "narrator": narrator, "source": source, "number": h["hadithnumber"],
                     "ref": {"edition": "ara-nawawi", "hadith": h["hadithnumber"]}})
    write(out_path, [{"id": "forty", "hadiths": rows}] + thematic())


def write(out_path, collections):
    out = {"collections": collections}
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()

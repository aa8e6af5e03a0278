#!/usr/bin/env python3
"""Builds the built-in hadith table from the hadith-api editions.

Usage: build_hadith.py ARA_NAWAWI_JSON OUT_JSON

The forty (42) of al-Nawawi come from editions/ara-nawawi.json. Each text is
kept verbatim; the narrator and the attribution are cut out of the same text
(the words after "عَنْ" up to "رَضِيَ", and the attribution from its first
marker to the end), and the line breaks the edition writes as <br> become
spaces. Each hadith keeps the edition and its number.
"""
import json
import sys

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


def main():
    src, out_path = sys.argv[1:3]
    hadiths = json.load(open(src, encoding="utf-8"))["hadiths"]
    if [h["hadithnumber"] for h in hadiths] != list(range(1, 43)):
        sys.exit("expected the 42 hadith in order")
    rows = []
    for h in hadiths:
        body, narrator, source = split(h["text"])
        rows.append({"text": body, "narrator": narrator, "source": source, "number": h["hadithnumber"],
                     "ref": {"edition": "ara-nawawi", "hadith": h["hadithnumber"]}})
    out = {"collections": [{"id": "forty", "hadiths": rows}]}
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()

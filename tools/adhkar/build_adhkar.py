#!/usr/bin/env python3
"""Builds the adhkar table (ten categories, 49 rows) from two published sets.

Every text is taken verbatim: whole rows of the sources, or, where one
source row holds several adhkar said a different number of times, the
source's own words cut at the count markers it writes. Quranic rows come
from the application's bundled mushaf text.

Usage: build_adhkar.py MORNING_EVENING_AR_JSON HISN_AZKAR_JSON QURAN_JSON_GZ OUT_JSON
"""
import gzip
import json
import sys

AYAH_END = "\u06dd"


def main():
    me_path, hisn_path, quran_path, out_path = sys.argv[1:5]
    me = {row["order"]: row for row in json.load(open(me_path, encoding="utf-8"))}
    hisn = json.load(open(hisn_path, encoding="utf-8"))["rows"]
    surahs = json.load(gzip.open(quran_path, "rt", encoding="utf-8"))["data"]["surahs"]

    def ayahs(surah, first=1, last=None):
        rows = surahs[surah - 1]["ayahs"]
        last = last or len(rows)
        return [a["text"] for a in rows if first <= a["numberInSurah"] <= last]

    def sura(number):
        return " ".join(t + " " + AYAH_END for t in ayahs(number)).strip()

    kursi = ayahs(2, 255, 255)[0]

    def me_row(order, count, note=None):
        row = me[order]
        if row["count"] != count:
            sys.exit(f"morning/evening row {order}: count {row['count']}, expected {count}")
        fadl = (row.get("fadl") or "").strip()
        return {"text": row["content"].strip(), "count": count, "note": note if note is not None else fadl}

    def hisn_row(index, category, count, note=""):
        row = hisn[index]
        if row[0] != category:
            sys.exit(f"hisn row {index}: category {row[0]!r}, expected {category!r}")
        return {"text": row[1].strip(), "count": count, "note": note}

    def piece(index, category, start, end, count, note=""):
        # A cut of one source row between two markers that occur in it.
        row = hisn[index]
        if row[0] != category:
            sys.exit(f"hisn row {index}: category {row[0]!r}")
        text = row[1]
        # A start marker in a tuple ("after", m) begins right after m.
        if isinstance(start, tuple):
            a = text.index(start[1]) + len(start[1])
        else:
            a = text.index(start) if start else 0
        b = text.index(end, a) if end else len(text)
        return {"text": text[a:b].strip(" ،,"), "count": count, "note": note}

    def tasbih_thirds(rows, index, category):
        # The row says its three phrases, each 33 times, separated by commas,
        # then the count marker.
        row = rows[index]
        if row[0] != category:
            sys.exit(f"hisn row {index}: category {row[0]!r}")
        body = row[1][row[1].index("((") + 2:row[1].index(" (ثلاثاً وثلاثين)")]
        phrases = body.split("، ")
        if len(phrases) != 3:
            sys.exit("after-prayer tasbih: expected three phrases")
        return [{"text": p, "count": 33, "note": ""} for p in phrases]

    quls = [(112, "سورة الإخلاص"), (113, "سورة الفلق"), (114, "سورة الناس")]
    after = "الأذكار بعد السلام من الصلاة"
    sleep = "أذكار النوم"
    morning = (
        [{"text": kursi, "count": 1, "note": "آية الكرسي — من قالها حين يصبح أُجير من الجن حتى يمسي"}]
        + [{"text": sura(n), "count": 3, "note": name} for n, name in quls]
        + [me_row(7, 1), me_row(11, 1, "سيد الاستغفار"), me_row(20, 3), me_row(21, 3), me_row(17, 7),
           me_row(34, 100), me_row(28, 10)]
    )
    evening = (
        [{"text": kursi, "count": 1, "note": "آية الكرسي"}]
        + [{"text": sura(n), "count": 3, "note": name} for n, name in quls]
        + [me_row(8, 1), me_row(11, 1, "سيد الاستغفار"), me_row(20, 3), me_row(30, 3), me_row(17, 7),
           me_row(34, 100)]
    )
    after_prayer = [
        piece(126, after, "أَسْتَغْفِرُ", " (ثَلاَثَاً)", 3),
        piece(126, after, ("after", "(ثَلاَثَاً)"), "))", 1),
        piece(127, after, ("after", "(("), "))", 1),
        *tasbih_thirds(hisn, 129, after),
        piece(129, after, ("after", "(ثلاثاً وثلاثين)"), "))", 1, "تمام المائة"),
    ]
    categories = [
        ("أذكار الصباح", morning),
        ("أذكار المساء", evening),
        ("أذكار النوم", [{"text": kursi, "count": 1, "note": "آية الكرسي"}, hisn_row(140, sleep, 3),
                         hisn_row(138, sleep, 1), hisn_row(141, sleep, 1), hisn_row(147, sleep, 1)]),
        ("أذكار بعد الصلاة", after_prayer),
        ("أذكار الاستيقاظ", [hisn_row(61, "أذكار الاستيقاظ من النوم", 1),
                             hisn_row(63, "أذكار الاستيقاظ من النوم", 1)]),
        ("أذكار المنزل", [hisn_row(76, "الذكر عند الخروج من المنزل", 1, "عند الخروج من المنزل"),
                          hisn_row(78, "الذكر عند دخول المنزل", 1, "عند دخول المنزل")]),
        ("أذكار الطعام", [hisn_row(214, "الدعاء قبل الطعام", 1, "قبل الطعام"),
                          hisn_row(216, "الدعاء عند الفراغ من الطعام", 1, "عند الفراغ من الطعام"),
                          hisn_row(218, "دعاء الضيف لصاحب الطعام", 1, "دعاء الضيف لصاحب الطعام")]),
        ("أذكار السفر", [hisn_row(242, "دعاء الركوب", 1, "دعاء الركوب"), hisn_row(243, "دعاء السفر", 1, "دعاء السفر"),
                         hisn_row(253, "ذكر الرجوع من السفر", 1, "ذكر الرجوع من السفر")]),
        ("أذكار الكرب والهمّ", [hisn_row(156, "دعاء الهم والحزن", 1, "دعاء الهم والحزن"),
                                hisn_row(158, "دعاء الكرب", 1, "دعاء الكرب"),
                                hisn_row(160, "دعاء الكرب", 1, "دعاء الكرب")]),
        ("الدعاء للميت", [hisn_row(192, "الدعاء للميت في الصلاة عليه", 1, "في الصلاة عليه"),
                          hisn_row(193, "الدعاء للميت في الصلاة عليه", 1, "في الصلاة عليه"),
                          hisn_row(200, "الدعاء بعد دفن الميت", 1, "بعد دفن الميت")]),
    ]
    # The row counts the screens are built around.
    expected = [11, 10, 5, 7, 2, 2, 3, 3, 3, 3]
    if [len(rows) for _, rows in categories] != expected:
        sys.exit("row counts differ from the table")
    for _, rows in categories:
        for r in rows:
            if not r["text"]:
                sys.exit("empty row")
            if not r["note"]:
                del r["note"]
    out = {"categories": [{"title": t, "items": rows} for t, rows in categories]}
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main()

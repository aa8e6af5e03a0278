#!/usr/bin/python3
"""Builds the bundled English translation from its pinned source.

Usage: build_translation.py [SOURCE_XML [OUT_JSON_GZ]]

The source is a translation file in Tanzil's XML layout (<sura index> holding
<aya index text>); each ayah's text is copied as it stands. The output is the
pack's keyed format, "surah:ayah" -> {"t": text}, as compact UTF-8 JSON in a
gzip stream with no name and mtime 0, so the same source always gives the
same bytes. The source must hold the 6,236 ayahs of the 114 surahs in the
pack's numbering (the ayah counts of jsons/quranV4.json.gz), each with text.
"""
import gzip
import io
import json
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ASSETS = os.path.join(ROOT, 'packages', 'surafolio', 'assets')
SOURCE = os.path.join(HERE, 'sources', 'en.pickthall.xml')
OUT = os.path.join(ASSETS, 'en.json.gz')


def ayah_counts():
    """Ayahs per surah, from the pack's own text."""
    with gzip.open(os.path.join(ASSETS, 'jsons', 'quranV4.json.gz'), 'rt', encoding='utf-8') as f:
        doc = json.load(f)
    return {surah['number']: len(surah['ayahs']) for surah in doc['data']['surahs']}


def read_source(path):
    rows = {}
    for sura in ET.parse(path).getroot().iter('sura'):
        s = int(sura.get('index'))
        for aya in sura.iter('aya'):
            key = '%d:%s' % (s, int(aya.get('index')))
            text = aya.get('text')
            if not text or not text.strip():
                sys.exit('%s: no text for %s' % (path, key))
            if key in rows:
                sys.exit('%s: %s twice' % (path, key))
            rows[key] = text
    return rows


def build(source, out_path, counts):
    rows = read_source(source)
    wanted = ['%d:%d' % (s, a) for s in sorted(counts) for a in range(1, counts[s] + 1)]
    missing = [k for k in wanted if k not in rows]
    extra = sorted(set(rows) - set(wanted))
    if missing or extra:
        sys.exit('%s: ayahs missing %s, not in the pack %s' % (source, missing[:5], extra[:5]))
    doc = {k: {'t': rows[k]} for k in wanted}
    data = json.dumps(doc, ensure_ascii=False, separators=(',', ':')).encode('utf-8')
    buf = io.BytesIO()
    with gzip.GzipFile(filename='', mode='wb', fileobj=buf, mtime=0, compresslevel=9) as f:
        f.write(data)
    with open(out_path, 'wb') as f:
        f.write(buf.getvalue())
    return len(doc)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out_path = sys.argv[2] if len(sys.argv) > 2 else OUT
    n = build(source, out_path, ayah_counts())
    print('%s: %d ayahs' % (os.path.relpath(out_path, ROOT), n))


if __name__ == '__main__':
    main()

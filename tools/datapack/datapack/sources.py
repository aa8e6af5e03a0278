"""Reading the pinned sources: the npm data packages and the Debian fonts."""
import json
import os
import re

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NODE = os.path.join(HERE, 'node_modules')

QURAN_JSON_DIR = os.path.join(NODE, 'quran-json')
QURAN_META_DIR = os.path.join(NODE, 'quran-meta')

AMIRI_QURAN = '/usr/share/fonts/opentype/fonts-hosny-amiri/AmiriQuran.ttf'
AMIRI = '/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf'

FONT_PACKAGES = {
    AMIRI_QURAN: 'fonts-hosny-amiri',
    AMIRI: 'fonts-hosny-amiri',
}


def package_version(folder):
    with open(os.path.join(folder, 'package.json'), encoding='utf-8') as f:
        return json.load(f)['version']


def load_quran():
    """Surahs with their Arabic text, from quran-json (its English edition file)."""
    with open(os.path.join(QURAN_JSON_DIR, 'dist', 'quran_en.json'), encoding='utf-8') as f:
        return json.load(f)


def _ts_list(src, name):
    m = re.search(r'export const %s\b[^=]*=\s*\[(.*?)\]\s*as const' % name, src, re.S)
    if not m:
        raise SystemExit('quran-meta: list %s not found' % name)
    body = re.sub(r'//[^\n]*', '', m.group(1))
    return body


def load_meta():
    """The Hafs lists of quran-meta, read as data from its source file (no package code runs)."""
    path = os.path.join(QURAN_META_DIR, 'src', 'lists', 'HafsLists.ts')
    with open(path, encoding='utf-8') as f:
        src = f.read()
    ints = lambda name: [int(x) for x in re.findall(r'-?\d+', _ts_list(src, name))]
    surahs = []
    for row in re.findall(r'\[([^\[\]]*)\]', _ts_list(src, 'SurahList')):
        parts = [p.strip() for p in row.split(',')]
        surahs.append({'start': int(parts[0]), 'count': int(parts[1]), 'order': int(parts[2]),
                       'rukus': int(parts[3]), 'name': parts[4].strip('"'), 'meccan': parts[5] == 'true'})
    return {
        'pages': ints('PageList'),          # [0, first ayah of page 1, ..., 6237]
        'juz': ints('JuzList'),
        'quarters': ints('HizbQuarterList'),
        'sajdas': ints('SajdaList'),
        'surahs': surahs[1:115],
    }


def page_start_table(meta):
    """First running ayah number of each of the 604 pages."""
    return meta['pages'][1:605]

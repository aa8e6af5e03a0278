#!/usr/bin/python3
"""Builds the mushaf data pack from the pinned sources. Run through build.sh."""
import argparse
import gzip
import hashlib
import io
import json
import multiprocessing
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from datapack import families, fontgen, layout, sources, tajweed as tajweed_layers, text  # noqa: E402
from datapack.shaping import Shaper  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, 'packages', 'surafolio', 'assets')
JSONS = os.path.join(ASSETS, 'jsons')
PAGE_FONTS = os.path.join(ASSETS, 'fonts', 'quran_fonts_qfc4')
FAMILY_FONTS = os.path.join(ASSETS, 'fonts')
PAGE_START_TABLE = os.path.join(ROOT, 'tests', 'tools', 'datapack', 'page_starts.json')

# Word glyphs of a page sit in the Private Use Area, one code point per word.
FIRST_WORD_CODEPOINT = 0xE000
# Width of a line as the page views expect it at their page font size, in em.
LINE_WIDTH_EM = 15.8
# Lines shorter than this share of their page's longest line are centred, not justified.
CENTRE_BELOW = 0.6


def gz_bytes(data):
    buf = io.BytesIO()
    with gzip.GzipFile(filename='', mode='wb', fileobj=buf, mtime=0, compresslevel=9) as f:
        f.write(data)
    return buf.getvalue()


def json_bytes(doc):
    return json.dumps(doc, ensure_ascii=False, separators=(',', ':')).encode('utf-8')


class Outputs:
    def __init__(self):
        self.files = {}

    def write(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        rel = os.path.relpath(path, ROOT)
        self.files[rel] = {'sha256': hashlib.sha256(data).hexdigest(), 'bytes': len(data)}


def load_tajweed(path):
    classes, colours, class_index = tajweed_layers.load(path)
    families.PALETTE_EXTRA[:] = colours
    families.TAJWEED_CLASS_PALETTE.clear()
    families.TAJWEED_CLASS_PALETTE.update(class_index)
    return classes


def shape_words(shaper, ayahs):
    """Shaped glyphs and advances of every word and ayah-number glyph."""
    for a in ayahs:
        a['shaped'] = []
        for w in a['words']:
            glyphs, adv = shaper.shape(text.shaping_text(w))
            a['shaped'].append((glyphs, adv))


def layout_pages(ayahs, ayah_end_advance, space):
    """Lines of every page: header, basmala and ayah lines with their word ranges."""
    pages = {}
    for a in ayahs:
        pages.setdefault(a['page'], []).append(a)
    result = {}
    for p in range(1, 605):
        blocks = []   # ('header', surah) | ('basmala', surah) | ('words', [word items])
        for a in pages[p]:
            if a['ayah'] == 1:
                blocks.append(('header', a['surah']))
                if a['surah'] not in (1, 9):
                    blocks.append(('basmala', a['surah']))
                blocks.append(('words', []))
            elif not blocks or blocks[-1][0] != 'words':
                blocks.append(('words', []))
            items = blocks[-1][1]
            for i, (_g, adv) in enumerate(a['shaped']):
                items.append((a, i + 1, adv))
            items.append((a, len(a['words']) + 1, ayah_end_advance))
        header_lines = sum(1 for b in blocks if b[0] != 'words')
        runs = [b[1] for b in blocks if b[0] == 'words']
        glued = [it[1] > len(it[0]['words']) for run in runs for it in run]
        counts, widths = layout.break_segments(
            [[it[2] for it in run] for run in runs], layout.page_line_budget(p) - header_lines, space, glued)
        result[p] = (blocks, runs, counts, widths)
    return result


def build(args):
    t0 = time.time()
    out = Outputs()
    quran = sources.load_quran()
    meta = sources.load_meta()
    ayahs = text.build_ayahs(quran, meta)
    tajweed = load_tajweed(args.tajweed)

    out.write(os.path.join(JSONS, 'quranV4.json.gz'), gz_bytes(json_bytes(text.quran_v4_doc(quran, ayahs))))
    out.write(os.path.join(JSONS, 'surahs_name.json.gz'),
              gz_bytes(json_bytes(text.surah_names_doc(quran, meta, ayahs))))
    out.write(os.path.join(ASSETS, 'en.json.gz'), gz_bytes(json_bytes(text.translation_doc(ayahs))))

    shaper = Shaper(sources.AMIRI_QURAN)
    lib = fontgen.GlyphLibrary(sources.AMIRI_QURAN)
    shape_words(shaper, ayahs)
    space = lib.advance(lib.gid('space'))
    ornament_adv = lib.advance(lib.gid('uni06DD'))
    pages = layout_pages(ayahs, ornament_adv, space)

    full_lines = [w for p in range(3, 605) for w in pages[p][3]]
    reference = statistics.median(sorted(full_lines))
    upem = int(round(reference / LINE_WIDTH_EM))

    lines, words, page_jobs, spreads = [], {}, [], []
    word_id = 0
    for p in range(1, 605):
        blocks, runs, counts, widths = pages[p]
        spreads.append((max(widths) - min(widths)) / reference)
        line_no = 0
        run_i = 0
        page_words = []
        for kind, payload in blocks:
            if kind == 'header':
                line_no += 1
                lines.append({'page_number': p, 'line_number': line_no, 'line_type': 'surah_name',
                              'is_centered': 1, 'surah_number': payload})
                continue
            if kind == 'basmala':
                line_no += 1
                lines.append({'page_number': p, 'line_number': line_no, 'line_type': 'basmallah',
                              'is_centered': 1, 'surah_number': payload})
                continue
            run = runs[run_i]
            pos = 0
            for c in counts[run_i]:
                first = word_id + 1
                line_items = run[pos:pos + c]
                for a, wn, _adv in line_items:
                    word_id += 1
                    cp = FIRST_WORD_CODEPOINT + len(page_words)
                    words[str(word_id)] = {'id': word_id, 'surah': a['surah'], 'ayah': a['ayah'], 'word': wn,
                                           'location': '%d:%d:%d' % (a['surah'], a['ayah'], wn),
                                           'text': chr(cp)}
                    page_words.append((a['surah'], a['ayah'], wn, cp))
                width = layout_width(line_items, space)
                centred = p <= 2 or width < CENTRE_BELOW * max(widths)
                line_no += 1
                lines.append({'page_number': p, 'line_number': line_no, 'line_type': 'ayah',
                              'is_centered': 1 if centred else 0, 'surah_number': line_items[0][0]['surah'],
                              'first_word_id': first, 'last_word_id': word_id})
                pos += c
            run_i += 1
        page_jobs.append((p, page_words))

    out.write(os.path.join(JSONS, 'qpc_v4_ayah_info.json.gz'), gz_bytes(json_bytes(lines)))
    out.write(os.path.join(JSONS, 'qpc-v4.json.gz'), gz_bytes(json_bytes(words)))

    by_key = {(a['surah'], a['ayah']): a for a in ayahs}
    jobs = []
    for p, page_words in page_jobs:
        entries = []
        for s, ay, wn, cp in page_words:
            a = by_key[(s, ay)]
            classes = None
            tj = tajweed.get('%d:%d' % (s, ay))
            if tj is not None and wn <= len(a['words']):
                classes = tj[wn - 1]
                tajweed_layers.check_word('%d:%d' % (s, ay), wn, a['words'][wn - 1], classes)
            if wn <= len(a['words']):
                glyphs, adv = a['shaped'][wn - 1]
                entries.append(('word', cp, glyphs, adv, classes))
            else:
                entries.append(('end', cp, ay, None, None))
        jobs.append((p, upem, entries))
    workers = max(1, min(args.jobs, os.cpu_count() or 1))
    with multiprocessing.Pool(workers, initializer=_init_worker,
                              initargs=(families.PALETTE_EXTRA, families.TAJWEED_CLASS_PALETTE)) as pool:
        for p, data in pool.imap(_page_font, jobs, chunksize=8):
            out.write(os.path.join(PAGE_FONTS, 'QCF4%03d_COLOR-Regular.ttf.gz' % p), gz_bytes(data))

    for name, data in families.build_families(lib, shaper, quran, upem):
        out.write(os.path.join(FAMILY_FONTS, name), data)

    out.write(PAGE_START_TABLE, json_bytes({'source': 'quran-meta %s HafsLists PageList' %
                                            sources.package_version(sources.QURAN_META_DIR),
                                            'page_starts': sources.page_start_table(meta)}) + b'\n')

    spreads.sort()
    report = {
        'words': sum(1 for w in words.values() if w['word'] <= len(by_key[(w['surah'], w['ayah'])]['words'])),
        'word_ids': len(words),
        'line_width_reference_units': reference,
        'page_font_units_per_em': upem,
        'line_width_spread_worst': round(spreads[-1], 4),
        'line_width_spread_median': round(statistics.median(spreads), 4),
    }
    manifest = {
        'sources': {
            'quran-json': {'registry': 'npm', 'version': sources.package_version(sources.QURAN_JSON_DIR),
                           'files': ['dist/quran_en.json'], 'licence': 'CC BY-SA 4.0 (see its LICENSE.txt)'},
            'quran-meta': {'registry': 'npm', 'version': sources.package_version(sources.QURAN_META_DIR),
                           'files': ['src/lists/HafsLists.ts'], 'licence': 'MIT'},
            'fonts': {os.path.basename(p): {'debian_package': pkg, 'version': debian_version(pkg),
                                            'sha256': file_sha(p)}
                      for p, pkg in sorted(sources.FONT_PACKAGES.items())},
            'harfbuzz': debian_version('libharfbuzz0b'),
            'fonttools': debian_version('python3-fonttools'),
        },
        'stats': report,
        'outputs': dict(sorted(out.files.items())),
    }
    data = json.dumps(manifest, ensure_ascii=False, indent=1, sort_keys=False).encode('utf-8') + b'\n'
    with open(os.path.join(ASSETS, 'datapack_manifest.json'), 'wb') as f:
        f.write(data)
    total = sum(v['bytes'] for v in out.files.values())
    print(json.dumps(report, indent=1))
    print('pack: %d files, %.1f MB, built in %.0f s' % (len(out.files), total / 1e6, time.time() - t0))


def layout_width(items, space):
    return sum(it[2] for it in items) + space * (len(items) - 1)


def file_sha(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def debian_version(pkg):
    import subprocess
    try:
        return subprocess.run(['dpkg-query', '-W', '-f=${Version}', pkg], capture_output=True,
                              text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return 'unknown'


_worker = {}


def _init_worker(palette_extra=(), class_palette=None):
    _worker['lib'] = fontgen.GlyphLibrary(sources.AMIRI_QURAN)
    families.PALETTE_EXTRA[:] = palette_extra
    families.TAJWEED_CLASS_PALETTE.update(class_palette or {})


def _page_font(job):
    p, upem, entries = job
    lib = _worker['lib']
    return p, families.page_font(lib, p, upem, entries)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument('--tajweed', help='per-code-point tajweed classes, "surah:ayah" -> words -> class ids')
    ap.add_argument('--jobs', type=int, default=4)
    build(ap.parse_args())


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Builds the mushaf data pack from the pinned sources. Run through build.sh."""
import argparse
import gzip
import hashlib
import io
import json
import math
import multiprocessing
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from datapack import families, fontgen, printed, setting, sources, tajweed as tajweed_layers, text  # noqa: E402
from datapack.shaping import Shaper  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, 'packages', 'surafolio', 'assets')
JSONS = os.path.join(ASSETS, 'jsons')
PAGE_FONTS = os.path.join(ASSETS, 'fonts', 'quran_fonts_qfc4')
FAMILY_FONTS = os.path.join(ASSETS, 'fonts')
PAGE_START_TABLE = os.path.join(ROOT, 'tests', 'tools', 'datapack', 'page_starts.json')

# Word glyphs of a page sit in the Private Use Area, one code point per word.
FIRST_WORD_CODEPOINT = 0xE000
# Share of the full lines that fit the frame unstretched by condensing; the page font's
# em follows from it.
FRAME_PERCENTILE = 0.97
# A surah's last line narrower than this share of the frame is centred, as printed;
# so is any line under half the frame (the printed page centres its few short lines).
CENTRE_BELOW = 0.75
CENTRE_ANY_BELOW = 0.5
# Line quality goals: no line condensed below this scale, no word gap wider than this
# many times its page's median gap.
SMALLEST_SCALE = 0.9
WIDEST_GAP_RATIO = 3.0
# A page whose lines miss the goals at the base size is set a little larger or smaller
# as a whole (its em times one of these, nearest first); never line by line.
PAGE_SIZE_FACTORS = (1.0, 0.98, 1.02, 0.96, 1.04, 0.94, 1.06, 0.92, 1.08, 0.9, 1.1)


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


def set_page(ws, p, page, upem, base_upem=None):
    """One page's lines set to the frame at one font size: ('header', surah) |
    ('basmala', surah) | ('words', items, set words, centred, report). Which lines are
    centred is decided at the base size, so that a page's size never turns a full
    line into a centred one."""
    frame = setting.LINE_WIDTH_EM * upem
    out = []
    for line in page:
        if line[0] != 'words':
            out.append(line)
            continue
        items = line[1]
        words = [rec['words'][wn - 1] for rec, wn in items if wn <= len(rec['words'])]
        marks = sum(1 for rec, wn in items if wn > len(rec['words']))
        centred = p <= 2
        if not centred:
            width = natural_em(ws, words, marks, base_upem or upem) / setting.LINE_WIDTH_EM
            centred = width < CENTRE_ANY_BELOW or (closes_surah(items) and width < CENTRE_BELOW)
        set_words, report = setting.set_line(ws, words, marks, upem, frame, stretch=not centred)
        ends_ayah = [wn == len(rec['words']) for rec, wn in items if wn <= len(rec['words'])]
        report['gaps'] = setting.drawn_gaps(ws.lib, set_words, ends_ayah, upem)
        out.append(('words', items, set_words, centred, report))
    return out


def page_quality(lines, upem):
    """The smallest horizontal scale of a page's lines and its widest word gap against
    the page's median gap, the gaps as the views draw them."""
    frame = setting.LINE_WIDTH_EM * upem
    scale, gaps = 1.0, []
    for line in lines:
        if line[0] != 'words' or line[3]:
            continue
        report = line[4]
        scale = min(scale, report['scale'])
        if report['gaps']:
            spread = (frame - report['set']) / len(report['gaps'])
            gaps += [g + spread for g in report['gaps']]
    if not gaps:
        return scale, 1.0
    median = statistics.median(gaps)
    return scale, max(gaps) / median


def page_shortfall(quality):
    scale, ratio = quality
    return max(0.0, SMALLEST_SCALE - scale) / SMALLEST_SCALE + max(0.0, ratio - WIDEST_GAP_RATIO) / WIDEST_GAP_RATIO


def set_pages(ws, matched, upem):
    """Every page's lines with the page's own font size (its font's em): the base size
    when its lines meet the quality goals there, else the nearest size that does, or
    the one that comes closest. Gives [(em, lines)]."""
    pages = []
    for p, page in enumerate(matched, start=1):
        best = None
        for factor in PAGE_SIZE_FACTORS if p > 2 else (1.0,):
            em = int(round(upem * factor))
            lines = set_page(ws, p, page, em, upem)
            shortfall = page_shortfall(page_quality(lines, em))
            if best is None or shortfall < best[0]:
                best = (shortfall, em, lines)
            if shortfall == 0:
                break
        pages.append(best[1:])
    return pages


def closes_surah(items):
    rec, wn = items[-1]
    return wn > len(rec['words']) and rec['ayah'] == rec['surah_ayahs']


def natural_em(ws, words, marks, upem):
    return (sum(ws.shape(w)[1] for w in words) / upem + setting.GAP_EM * max(0, len(words) - 1)
            + setting.mark_em(ws) * marks)


def choose_upem(ws, matched):
    """The page font size: its em is chosen so that FRAME_PERCENTILE of the full lines
    fit the frame without condensing."""
    lines = []
    for p, page in enumerate(matched, start=1):
        if p <= 2:
            continue
        for line in page:
            if line[0] == 'words':
                words = [rec['words'][wn - 1] for rec, wn in line[1] if wn <= len(rec['words'])]
                marks = len(line[1]) - len(words)
                lines.append((sum(ws.shape(w)[1] for w in words), len(words), marks))
    mark = setting.mark_em(ws)
    lo, hi = 200.0, 5000.0
    for _ in range(50):
        upem = (lo + hi) / 2
        widths = sorted(w / upem + setting.GAP_EM * (n - 1) + mark * m for w, n, m in lines)
        if widths[int(FRAME_PERCENTILE * (len(widths) - 1))] > setting.LINE_WIDTH_EM:
            lo = upem
        else:
            hi = upem
    return int(math.ceil(hi))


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

    shaper = Shaper(sources.AMIRI_QURAN)
    lib = fontgen.GlyphLibrary(sources.AMIRI_QURAN)
    ws = setting.WordShaper(shaper, lib, text.shaping_text)
    for a in ayahs:
        a['surah_ayahs'] = len(quran[a['surah'] - 1]['verses'])
    matched = printed.match(printed.load(), ayahs)
    upem = choose_upem(ws, matched)
    pages = set_pages(ws, matched, upem)

    lines, words, page_jobs, reports, gap_ratios = [], {}, [], [], []
    word_id = 0
    for p in range(1, 605):
        line_no = 0
        page_words = []
        page_em, page_lines = pages[p - 1]
        gap_ratios.append((page_quality(page_lines, page_em)[1], p))
        for line in page_lines:
            line_no += 1
            if line[0] in ('header', 'basmala'):
                lines.append({'page_number': p, 'line_number': line_no,
                              'line_type': 'surah_name' if line[0] == 'header' else 'basmallah',
                              'is_centered': 1, 'surah_number': line[1]})
                continue
            _kind, items, set_words, centred, report = line
            first = word_id + 1
            drawn = iter(set_words)
            for a, wn in items:
                word_id += 1
                cp = FIRST_WORD_CODEPOINT + len(page_words)
                words[str(word_id)] = {'id': word_id, 'surah': a['surah'], 'ayah': a['ayah'], 'word': wn,
                                       'location': '%d:%d:%d' % (a['surah'], a['ayah'], wn),
                                       'text': chr(cp)}
                shaped = next(drawn) if wn <= len(a['words']) else None
                page_words.append((a['surah'], a['ayah'], wn, cp, shaped))
            if not centred:
                reports.append((p, line_no, report))
            lines.append({'page_number': p, 'line_number': line_no, 'line_type': 'ayah',
                          'is_centered': 1 if centred else 0, 'surah_number': items[0][0]['surah'],
                          'first_word_id': first, 'last_word_id': word_id})
        page_jobs.append((p, page_em, page_words))

    out.write(os.path.join(JSONS, 'qpc_v4_ayah_info.json.gz'), gz_bytes(json_bytes(lines)))
    out.write(os.path.join(JSONS, 'qpc-v4.json.gz'), gz_bytes(json_bytes(words)))

    by_key = {(a['surah'], a['ayah']): a for a in ayahs}
    jobs = []
    for p, page_em, page_words in page_jobs:
        entries = []
        for s, ay, wn, cp, shaped in page_words:
            a = by_key[(s, ay)]
            classes = None
            tj = tajweed.get('%d:%d' % (s, ay))
            if tj is not None and wn <= len(a['words']):
                classes = tj[wn - 1]
                tajweed_layers.check_word('%d:%d' % (s, ay), wn, a['words'][wn - 1], classes)
            if shaped is not None:
                glyphs, adv, scale, _overhang = shaped
                entries.append(('word', cp, glyphs, adv, classes, scale))
            else:
                entries.append(('end', cp, ay, None, None, 1.0))
        jobs.append((p, page_em, entries))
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

    set_lines = [r for _p, _l, r in reports]
    widest = max(reports, key=lambda x: x[2]['set'] / x[2]['natural'])
    narrowest = min(reports, key=lambda x: x[2]['scale'])
    report = {
        'words': sum(1 for w in words.values() if w['word'] <= len(by_key[(w['surah'], w['ayah'])]['words'])),
        'word_ids': len(words),
        'page_font_units_per_em': upem,
        'page_font_units_per_em_range': [min(em for em, _l in pages), max(em for em, _l in pages)],
        'pages_resized': sum(1 for em, _l in pages if em != upem),
        'line_width_em': setting.LINE_WIDTH_EM,
        'word_gap_em': setting.GAP_EM,
        'ayah_mark_scale': setting.MARK_SCALE,
        'set_lines': len(set_lines),
        'kashidas': sum(r['kashidas'] for r in set_lines),
        'largest_kashida_stretch': {'ratio': round(widest[2]['set'] / widest[2]['natural'], 4),
                                    'page': widest[0], 'line': widest[1]},
        'smallest_scale': {'scale': round(narrowest[2]['scale'], 4), 'page': narrowest[0],
                           'line': narrowest[1]},
        'lines_condensed': sum(1 for r in set_lines if r['scale'] < 1),
        'lines_condensed_below_0_9': sum(1 for r in set_lines if r['scale'] < 0.9),
        'widest_gap_ratio': {'ratio': round(max(gap_ratios)[0], 3), 'page': max(gap_ratios)[1]},
        'pages_with_gaps_over_3x': sum(1 for r, _p in gap_ratios if r > WIDEST_GAP_RATIO),
    }
    manifest = {
        'sources': {
            'quran-json': {'registry': 'npm', 'version': sources.package_version(sources.QURAN_JSON_DIR),
                           'files': ['dist/quran_en.json'], 'licence': 'CC BY-SA 4.0 (see its LICENSE.txt)'},
            'mushaf-lines': {'files': ['tools/datapack/sources/mushaf-lines/quran_text_old_madinah.ts'],
                             'origin': 'DigitalKhatt/digitalkhatt.org@838f832458bd10f9e5d97c4a2d5ed9715511a56f',
                             'licence': 'MIT'},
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

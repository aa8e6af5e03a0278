#!/usr/bin/python3
"""Checks the committed mushaf data pack: counts, numbering, page layout, fonts, budget."""
import gzip
import hashlib
import io
import json
import os
import re
import statistics
import sys
import unittest

from fontTools.ttLib import TTFont

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..', '..', '..'))
ASSETS = os.path.join(ROOT, 'packages', 'surafolio', 'assets')
HERE = os.path.dirname(os.path.abspath(__file__))
BUDGET = 40 * 1024 * 1024
PRINTED = os.path.join(ROOT, 'tools', 'datapack', 'sources', 'mushaf-lines', 'quran_text_old_madinah.ts')
# How the page views draw a mushaf line, in em of its font size: the frame's width,
# the gap between words, the end-of-ayah mark's size.
LINE_WIDTH_EM, GAP_EM, MARK_SCALE = 15.8, 0.22, 0.85


def load_gz_json(rel):
    with gzip.open(os.path.join(ASSETS, rel), 'rb') as f:
        return json.loads(f.read().decode('utf-8'))


def page_font_path(p):
    return os.path.join(ASSETS, 'fonts', 'quran_fonts_qfc4', 'QCF4%03d_COLOR-Regular.ttf.gz' % p)


class Pack:
    quran = None

    @classmethod
    def load(cls):
        if cls.quran is None:
            cls.quran = load_gz_json('jsons/quranV4.json.gz')['data']['surahs']
            cls.names = load_gz_json('jsons/surahs_name.json.gz')['data']['surahs']
            cls.lines = load_gz_json('jsons/qpc_v4_ayah_info.json.gz')
            cls.words = load_gz_json('jsons/qpc-v4.json.gz')
            cls.ayahs = [a | {'surah': s['number']} for s in cls.quran for a in s['ayahs']]
            cls.fonts = {}
        return cls

    @classmethod
    def lines_by_page(cls):
        by_page = {}
        for line in cls.lines:
            by_page.setdefault(line['page_number'], []).append(line)
        return {p: sorted(ls, key=lambda l: l['line_number']) for p, ls in by_page.items()}

    @classmethod
    def last_word_numbers(cls):
        last = {}
        for w in cls.words.values():
            key = (w['surah'], w['ayah'])
            last[key] = max(last.get(key, 0), w['word'])
        return last

    @classmethod
    def page_font(cls, p):
        if p not in cls.fonts:
            with gzip.open(page_font_path(p), 'rb') as f:
                cls.fonts[p] = TTFont(io.BytesIO(f.read()))
        return cls.fonts[p]


class Printed:
    """The printed layout the builder follows (its pinned copy), read on its own here:
    per page, its lines as ('surah_name', surah) | ('basmallah', surah) |
    ('ayah', [(surah, ayah, word)...]) without ayah-end tokens."""
    pages = None
    # Ayahs where the printed file writes one word as two tokens: the word they make.
    SPLIT = {(15, 7): 1, (27, 20): 4, (36, 22): 1, (37, 164): 1, (41, 47): 25}

    @classmethod
    def load(cls):
        if cls.pages is not None:
            return cls
        with open(PRINTED, encoding='utf-8') as f:
            src = f.read().replace('\u034F', '')
        raw = [re.findall(r"'([^']*)'", body) for body in re.findall(r'\[\s*((?:\'[^\']*\'\s*,\s*)+)\]', src)]
        basmala = raw[1][1]   # the line after surah 2's header
        surah, ayah, token = 0, 1, 0
        cls.pages = []
        for page in raw:
            out = []
            for text in page:
                if text.startswith('سُورَةُ'):
                    surah, ayah, token = surah + 1, 1, 0
                    out.append(('surah_name', surah))
                    continue
                if text == basmala and surah != 1:
                    out.append(('basmallah', surah))
                    continue
                words = []
                for tok in text.split(' '):
                    digits = tok.lstrip('\u06E9')
                    if digits.startswith('\u06DD'):
                        if int(''.join(str(ord(c) - 0x660) for c in digits[1:])) != ayah:
                            raise AssertionError('printed layout out of order at %d:%d' % (surah, ayah))
                        ayah, token = ayah + 1, 0
                        continue
                    if tok in ('\u06DE', '\u06E9'):
                        continue
                    token += 1
                    split = cls.SPLIT.get((surah, ayah))
                    if split and token == split + 1:
                        continue
                    words.append((surah, ayah, token - 1 if split and token > split else token))
                out.append(('ayah', words))
            cls.pages.append(out)
        assert len(cls.pages) == 604
        return cls


class TextFiles(unittest.TestCase):
    def setUp(self):
        self.p = Pack.load()

    def test_counts_and_running_numbers(self):
        self.assertEqual([s['number'] for s in self.p.quran], list(range(1, 115)))
        self.assertEqual([a['number'] for a in self.p.ayahs], list(range(1, 6237)))
        for s, n in zip(self.p.quran, self.p.names):
            self.assertEqual(s['number'], n['number'])
            self.assertEqual([a['numberInSurah'] for a in s['ayahs']], list(range(1, n['ayahsNumber'] + 1)))
            for key in ('surahInfo', 'surahInfoFromBook', 'surahNames', 'surahNamesFromBook', 'revelationType'):
                self.assertTrue(n[key], (s['number'], key))
        pages = [a['page'] for a in self.p.ayahs]
        self.assertEqual(sorted(pages), pages, 'ayahs must run through the pages in order')
        self.assertEqual(sorted(set(pages)), list(range(1, 605)))
        for key, top in (('juz', 30), ('hizbQuarter', 240)):
            values = [a[key] for a in self.p.ayahs]
            self.assertEqual(sorted(set(values)), list(range(1, top + 1)), key)
        for a in self.p.ayahs:
            self.assertTrue(a['text'] and a['aya_text_emlaey'], a['number'])

    def test_page_starts_match_the_source_table(self):
        with open(os.path.join(HERE, 'page_starts.json'), encoding='utf-8') as f:
            starts = json.load(f)['page_starts']
        first = {}
        for a in self.p.ayahs:
            first.setdefault(a['page'], a['number'])
        self.assertEqual([first[p] for p in range(1, 605)], starts)

    def test_translation_has_every_ayah(self):
        en = load_gz_json('en.json.gz')
        self.assertEqual(set(en), {'%d:%d' % (a['surah'], a['numberInSurah']) for a in self.p.ayahs})
        self.assertTrue(all(isinstance(v.get('t'), str) and v['t'] for v in en.values()))


class Layout(unittest.TestCase):
    def setUp(self):
        self.p = Pack.load()

    def test_word_ids_are_continuous_and_each_ayah_closes_with_its_number(self):
        ids = sorted(int(k) for k in self.p.words)
        self.assertEqual(ids, list(range(1, len(ids) + 1)))
        for k, w in self.p.words.items():
            self.assertEqual(int(k), w['id'])
        expected = [(a['surah'], a['numberInSurah']) for a in self.p.ayahs]
        seen = []
        prev = None
        for i in ids:
            w = self.p.words[str(i)]
            key = (w['surah'], w['ayah'])
            if key != prev:
                seen.append(key)
                number = 1
            self.assertEqual(w['word'], number, (i, key))
            number += 1
            prev = key
        self.assertEqual(seen, expected, 'words must follow the ayahs in order, each ayah once')
        ayah_words = {a['number']: len(a['text'].split(' ')) for a in self.p.ayahs}
        last = {}
        for w in self.p.words.values():
            last[(w['surah'], w['ayah'])] = max(last.get((w['surah'], w['ayah']), 0), w['word'])
        for a in self.p.ayahs:
            self.assertEqual(last[(a['surah'], a['numberInSurah'])], ayah_words[a['number']] + 1)

    def test_pages_have_the_printed_lines_and_hold_their_own_ayahs(self):
        page_of = {(a['surah'], a['numberInSurah']): a['page'] for a in self.p.ayahs}
        by_page = self.p.lines_by_page()
        printed = Printed.load()
        self.assertEqual(sorted(by_page), list(range(1, 605)))
        next_id = 1
        for p in range(1, 605):
            lines = by_page[p]
            self.assertEqual([l['line_number'] for l in lines], list(range(1, len(lines) + 1)), p)
            self.assertEqual(len(lines), 8 if p <= 2 else 15, p)
            self.assertEqual([l['line_type'] for l in lines], [pl[0] for pl in printed.pages[p - 1]], p)
            for i, line in enumerate(lines):
                if line['line_type'] == 'ayah':
                    self.assertEqual(line['first_word_id'], next_id, (p, line))
                    self.assertLessEqual(line['first_word_id'], line['last_word_id'])
                    for wid in range(line['first_word_id'], line['last_word_id'] + 1):
                        w = self.p.words[str(wid)]
                        self.assertEqual(page_of[(w['surah'], w['ayah'])], p, ('ayah on another page', wid))
                    next_id = line['last_word_id'] + 1
                else:
                    self.assertEqual(line['surah_number'], printed.pages[p - 1][i][1], (p, line))
                    if line['line_type'] == 'basmallah':
                        self.assertNotIn(line['surah_number'], (1, 9))
        self.assertEqual(next_id, len(self.p.words) + 1)

    def test_every_text_line_opens_and_closes_with_the_printed_words(self):
        printed = Printed.load()
        last = self.p.last_word_numbers()
        by_page = self.p.lines_by_page()
        checked = 0
        for p in range(1, 605):
            for line, pl in zip(by_page[p], printed.pages[p - 1]):
                if line['line_type'] != 'ayah':
                    continue
                drawn = [self.p.words[str(i)] for i in range(line['first_word_id'], line['last_word_id'] + 1)]
                # the ayah-number glyph is not a printed word: the views draw the mark
                drawn = [(w['surah'], w['ayah'], w['word']) for w in drawn
                         if w['word'] != last[(w['surah'], w['ayah'])]]
                self.assertEqual((drawn[0], drawn[-1]), (pl[1][0], pl[1][-1]), (p, line['line_number']))
                checked += 1
        self.assertEqual(checked, 8820)

    def test_no_line_starts_with_an_ayah_number(self):
        last = self.p.last_word_numbers()
        for line in self.p.lines:
            if line['line_type'] == 'ayah':
                w = self.p.words[str(line['first_word_id'])]
                self.assertNotEqual(w['word'], last[(w['surah'], w['ayah'])], line)


class LineSetting(unittest.TestCase):
    """Every justified line fills the frame within 1%: its words (kashida-stretched or
    condensed in the page font), the views' word gaps and end-of-ayah marks. No line is
    condensed below SMALLEST_SCALE, and no word gap, as the views draw it, is wider than
    WIDEST_GAP_RATIO times the median gap of its page."""
    SMALLEST_SCALE = 0.9
    WIDEST_GAP_RATIO = 3.0

    def test_set_lines_fill_the_frame_evenly(self):
        p = Pack.load()
        with open(os.path.join(ASSETS, 'datapack_manifest.json'), encoding='utf-8') as f:
            stats = json.load(f)['stats']
        self.assertEqual((stats['line_width_em'], stats['word_gap_em'], stats['ayah_mark_scale']),
                         (LINE_WIDTH_EM, GAP_EM, MARK_SCALE), 'the views draw lines with these numbers')
        numbers = TTFont(os.path.join(ASSETS, 'fonts', 'ayahNumber.ttf'))
        nm = numbers['hmtx']
        mark_em = (nm['ayah1'][0] + 2 * nm['uni202F'][0]) / numbers['head'].unitsPerEm * MARK_SCALE
        last = p.last_word_numbers()
        worst_over, smallest_scale, worst_gap = 0.0, (1.0, ()), (0.0, ())
        condensed, wide_gaps = [], []
        for page, lines in p.lines_by_page().items():
            font = p.page_font(page)
            upem = font['head'].unitsPerEm
            hmtx, cmap, glyf = font['hmtx'], font.getBestCmap(), font['glyf']
            frame = LINE_WIDTH_EM * upem
            gaps = []
            for line in lines:
                if line['line_type'] != 'ayah' or line['is_centered'] == 1:
                    continue
                ids = range(line['first_word_id'], line['last_word_id'] + 1)
                ws = [p.words[str(i)] for i in ids]
                drawn = [w for w in ws if w['word'] != last[(w['surah'], w['ayah'])]]
                marks = len(ws) - len(drawn)
                glyphs = [cmap[ord(w['text'])] for w in drawn]
                width = (sum(hmtx[g][0] for g in glyphs) + upem * GAP_EM * (len(drawn) - 1)
                         + upem * mark_em * marks)
                where = (page, line['line_number'])
                worst_over = max(worst_over, width / frame - 1)
                self.assertLessEqual(width, frame * 1.01, where)
                scale = min([c.transform[0][0] for g in glyphs for c in glyf[g].components
                             if hasattr(c, 'transform')] or [1.0])
                smallest_scale = min(smallest_scale, (scale, where))
                if scale < self.SMALLEST_SCALE:
                    condensed.append(where)
                if len(drawn) > 1:
                    # the views spread what is left over the word gaps; ink that reaches
                    # past a word's advance, or before its origin, narrows the gap there
                    box_gap = GAP_EM * upem + (frame - width) / (len(drawn) - 1)
                    ends = [w['word'] + 1 == last[(w['surah'], w['ayah'])] for w in drawn]
                    for k in range(1, len(glyphs)):
                        right = max(0, glyf[glyphs[k]].xMax - hmtx[glyphs[k]][0])
                        left = 0 if ends[k - 1] else max(0, -glyf[glyphs[k - 1]].xMin)
                        gaps.append((box_gap - right - left, where))
            if gaps:
                median = statistics.median(g for g, _w in gaps)
                for g, where in gaps:
                    if g > self.WIDEST_GAP_RATIO * median:
                        wide_gaps.append(where)
                    worst_gap = max(worst_gap, (g / median, where))
        print('\nline setting: widest line %.2f%% over the frame; smallest scale %.3f %s, %d lines below %.2f; '
              'widest gap %.2fx its page median %s, %d lines over %.0fx; largest kashida stretch %s'
              % (100 * worst_over, smallest_scale[0], smallest_scale[1], len(condensed), self.SMALLEST_SCALE,
                 worst_gap[0], worst_gap[1], len(set(wide_gaps)), self.WIDEST_GAP_RATIO,
                 stats['largest_kashida_stretch']), file=sys.stderr)
        self.assertEqual(condensed, [], 'lines condensed below %.2f' % self.SMALLEST_SCALE)
        self.assertEqual(sorted(set(wide_gaps)), [], 'word gaps over %.0fx their page median' % self.WIDEST_GAP_RATIO)


class Fonts(unittest.TestCase):
    def setUp(self):
        self.p = Pack.load()

    def test_every_page_font_draws_its_words_in_colour_layers(self):
        by_page = {}
        for line in self.p.lines:
            if line['line_type'] == 'ayah':
                for wid in range(line['first_word_id'], line['last_word_id'] + 1):
                    by_page.setdefault(line['page_number'], []).append(self.p.words[str(wid)]['text'])
        for p in range(1, 605):
            with gzip.open(page_font_path(p), 'rb') as f:
                font = TTFont(io.BytesIO(f.read()))
            cmap = font.getBestCmap()
            order = font.getGlyphOrder()
            # a word shaped to the source font's missing glyph would carry its outline
            self.assertNotIn('g0', order, ('a word shapes to the missing glyph', p))
            colr = font['COLR'].ColorLayers
            palette = font['CPAL'].palettes[0]
            text = palette[0]
            self.assertTrue(text.red <= 30 and text.green <= 30 and text.blue <= 30 and text.alpha >= 200,
                            ('text colour must turn white in dark mode', p))
            texts = by_page[p]
            self.assertEqual(len(set(texts)), len(texts), p)
            for t in texts:
                self.assertEqual(len(t), 1, p)
                glyph = cmap.get(ord(t))
                self.assertIsNotNone(glyph, ('word without glyph', p, hex(ord(t))))
                layers = colr.get(glyph)
                self.assertTrue(layers, ('word without colour layers', p, glyph))
                for layer in layers:
                    self.assertIn(layer.name, order)
                    self.assertLess(layer.colorID, len(palette))


class Budget(unittest.TestCase):
    def test_pack_fits_the_budget_and_matches_its_manifest(self):
        with open(os.path.join(ASSETS, 'datapack_manifest.json'), encoding='utf-8') as f:
            manifest = json.load(f)
        total = 0
        for rel, entry in manifest['outputs'].items():
            if not rel.startswith('packages/'):
                continue
            with open(os.path.join(ROOT, rel), 'rb') as f:
                data = f.read()
            self.assertEqual(hashlib.sha256(data).hexdigest(), entry['sha256'], rel)
            total += len(data)
        on_disk = sum(os.path.getsize(os.path.join(d, n)) for d, _s, files in os.walk(ASSETS) for n in files)
        self.assertLessEqual(on_disk, BUDGET)
        self.assertGreater(total, 0)


if __name__ == '__main__':
    unittest.main(verbosity=1)

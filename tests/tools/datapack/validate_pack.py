#!/usr/bin/python3
"""Checks the committed mushaf data pack: counts, numbering, page layout, fonts, budget."""
import gzip
import hashlib
import io
import json
import os
import sys
import unittest

from fontTools.ttLib import TTFont

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..', '..', '..'))
ASSETS = os.path.join(ROOT, 'packages', 'surafolio', 'assets')
HERE = os.path.dirname(os.path.abspath(__file__))
BUDGET = 40 * 1024 * 1024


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

    def test_pages_hold_their_ayahs_whole_in_fifteen_lines(self):
        page_of = {(a['surah'], a['numberInSurah']): a['page'] for a in self.p.ayahs}
        by_page = {}
        for line in self.p.lines:
            by_page.setdefault(line['page_number'], []).append(line)
        self.assertEqual(sorted(by_page), list(range(1, 605)))
        next_id = 1
        for p in range(1, 605):
            lines = sorted(by_page[p], key=lambda l: l['line_number'])
            self.assertEqual([l['line_number'] for l in lines], list(range(1, len(lines) + 1)), p)
            self.assertEqual(len(lines), 8 if p <= 2 else 15, p)
            for i, line in enumerate(lines):
                if line['line_type'] == 'ayah':
                    self.assertEqual(line['first_word_id'], next_id, (p, line))
                    self.assertLessEqual(line['first_word_id'], line['last_word_id'])
                    for wid in range(line['first_word_id'], line['last_word_id'] + 1):
                        w = self.p.words[str(wid)]
                        self.assertEqual(page_of[(w['surah'], w['ayah'])], p, ('ayah on another page', wid))
                    next_id = line['last_word_id'] + 1
                else:
                    self.assertIn(line['line_type'], ('surah_name', 'basmallah'))
                    following = [l for l in lines[i + 1:] if l['line_type'] == 'ayah']
                    self.assertTrue(following, (p, line))
                    opener = self.p.words[str(following[0]['first_word_id'])]
                    self.assertEqual((opener['surah'], opener['ayah']), (line['surah_number'], 1), (p, line))
                    if line['line_type'] == 'basmallah':
                        self.assertNotIn(line['surah_number'], (1, 9))
                        self.assertEqual(lines[i - 1]['line_type'], 'surah_name')
                    elif line['surah_number'] not in (1, 9):
                        self.assertEqual(lines[i + 1]['line_type'], 'basmallah', (p, line))
        self.assertEqual(next_id, len(self.p.words) + 1)

    def test_no_line_starts_with_an_ayah_number(self):
        last = {}
        for w in self.p.words.values():
            key = (w['surah'], w['ayah'])
            last[key] = max(last.get(key, 0), w['word'])
        for line in self.p.lines:
            if line['line_type'] == 'ayah':
                w = self.p.words[str(line['first_word_id'])]
                self.assertNotEqual(w['word'], last[(w['surah'], w['ayah'])], line)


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

#!/usr/bin/python3
"""The data pack builder's tajweed colour step: class file, palette and per-glyph colours."""
import json
import os
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..', '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'datapack'))

from datapack import families, fontgen, sources, tajweed, text  # noqa: E402
from datapack.shaping import Shaper  # noqa: E402

TABLE = [
    {'id': 1, 'key': 'hamzat_wasl', 'colour': '#AAAAAA'},
    {'id': 3, 'key': 'silent', 'colour': '#AAAAAA'},
    {'id': 4, 'key': 'ghunnah', 'colour': '#169200'},
    {'id': 12, 'key': 'madd_natural', 'colour': '#C79A00'},
]


class Palette(unittest.TestCase):
    def test_classes_sharing_a_colour_share_one_entry_after_the_text_colour(self):
        colours, index = tajweed.palette_of(TABLE)
        self.assertEqual(colours, [(0xAA, 0xAA, 0xAA, 255), (0x16, 0x92, 0, 255), (0xC7, 0x9A, 0, 255)])
        self.assertEqual(index, {1: 1, 3: 1, 4: 2, 12: 3})

    def test_a_colour_the_dark_variant_would_turn_white_is_refused(self):
        with self.assertRaises(SystemExit):
            tajweed.palette_of([{'id': 1, 'key': 'x', 'colour': '#1E1E1E'}])
        self.assertEqual(len(tajweed.palette_of([{'id': 1, 'key': 'x', 'colour': '#1F1E1E'}])[0]), 1)

    def test_class_file_needs_its_table_and_words_their_length(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'classes.json')
            with open(path, 'w', encoding='utf-8') as f:
                json.dump({'1:1': [[0, 1]]}, f)
            with self.assertRaises(SystemExit):
                tajweed.load(path)
            with open(path, 'w', encoding='utf-8') as f:
                json.dump({'classes': TABLE, '1:1': [[0, 1]]}, f)
            ayahs, colours, index = tajweed.load(path)
        self.assertEqual(ayahs, {'1:1': [[0, 1]]})
        self.assertEqual((len(colours), index[12]), (3, 3))
        self.assertEqual(tajweed.load(None), ({}, [], {}))
        tajweed.check_word('1:1', 1, 'بِ', [0, 0])
        with self.assertRaises(SystemExit):
            tajweed.check_word('1:1', 1, 'بِسۡمِ', [0, 0])


class GlyphColours(unittest.TestCase):
    # (gid, cluster, x, y) in visual order, as the shaper gives them for a word
    # whose marks keep their own clusters.
    def test_each_glyph_takes_the_class_of_the_code_points_it_covers(self):
        classes = [0, 0, 4, 4, 4, 0, 12, 12, 0]
        glyphs = [
            (10, 8, 0, 0),   # a letter
            (11, 6, 0, 0),   # tatweel and small alef drawn as one glyph: code points 6..7
            (12, 5, 0, 0),
            (13, 4, 0, 0),   # the marks of the doubled noon
            (14, 3, 0, 0),
            (15, 2, 0, 0),   # the noon
            (16, 0, 0, 0),   # one code point drawn as two glyphs
            (17, 0, 0, 0),
        ]
        self.assertEqual(tajweed.glyph_classes(glyphs, classes), [0, 12, 0, 4, 4, 4, 0, 0])
        # a glyph joining a plain letter with a coloured one keeps the colour
        self.assertEqual(tajweed.glyph_classes([(1, 0, 0, 0)], [0, 3]), [3])
        self.assertEqual(tajweed.glyph_classes(glyphs, None), [0] * len(glyphs))

    def test_shaping_keeps_a_cluster_for_every_mark(self):
        # 2:10 "maradun" before fa: only its open dammatan (code point 6) is ikhfa.
        word = '\u0645\u064e\u0651\u0631\u064e\u0636\u065e'
        classes = [4, 4, 4, 0, 0, 0, 5]
        glyphs, _adv = Shaper(sources.AMIRI_QURAN).shape(text.shaping_text(word))
        coloured = [g for g, cls in zip(glyphs, tajweed.glyph_classes(glyphs, classes)) if cls == 5]
        self.assertEqual([c for _g, c, _x, _y in coloured], [6])
        # the letter carrying it stays in the text colour
        self.assertIn(5, {c for _g, c, _x, _y in glyphs})

    def test_a_word_gets_one_layer_per_colour_used(self):
        colours, index = tajweed.palette_of(TABLE)
        saved = dict(families.TAJWEED_CLASS_PALETTE)
        families.TAJWEED_CLASS_PALETTE.clear()
        families.TAJWEED_CLASS_PALETTE.update(index)
        try:
            glyphs = [(1, 0, 0, 0), (2, 1, 0, 0), (3, 2, 0, 0), (4, 3, 0, 0), (5, 4, 0, 0)]
            indices = families.palette_indices(glyphs, [1, 0, 3, 4, 99])
            self.assertEqual(indices, [1, 0, 1, 2, fontgen.TEXT_PALETTE_INDEX])
            comps = [('g%d' % g, 0, 0) for g, _c, _x, _y in glyphs]
            layers = fontgen.word_layers(comps, indices)
            self.assertEqual([idx for _c, idx in layers], [1, 0, 2])
            self.assertEqual(sorted(c for layer, _i in layers for c in layer), sorted(comps))
            plain = fontgen.word_layers(comps, families.palette_indices(glyphs, None))
            self.assertEqual(len(plain), 1)
        finally:
            families.TAJWEED_CLASS_PALETTE.clear()
            families.TAJWEED_CLASS_PALETTE.update(saved)


if __name__ == '__main__':
    unittest.main(verbosity=1)

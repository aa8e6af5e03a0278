#!/usr/bin/python3
"""Checks the colour layers of the committed page fonts: every layer's palette entry
exists, a word has one layer per colour, its layers together draw each piece of the
word exactly once (no letter coloured twice, none lost), and only the text colour
turns white in the dark variant."""
import collections
import logging
import gzip
import io
import os
import sys
import unittest

from fontTools.ttLib import TTFont

logging.getLogger("fontTools").setLevel(logging.ERROR)

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..', '..', '..'))
PAGE_FONTS = os.path.join(ROOT, 'packages', 'surafolio', 'assets', 'fonts', 'quran_fonts_qfc4')


def turns_white(c):
    return c.red <= 30 and c.green <= 30 and c.blue <= 30 and c.alpha >= 200


def pieces(glyf, name):
    """The components a composite glyph draws, as a multiset of (glyph, x, y)."""
    g = glyf[name]
    if not g.isComposite():
        return collections.Counter({(name, 0, 0): 1})
    return collections.Counter((c.glyphName, c.x, c.y) for c in g.components)


def check_font(font):
    """Problems of one page font, as texts."""
    problems = []
    palettes = font['CPAL'].palettes
    for pi, palette in enumerate(palettes):
        if not turns_white(palette[0]):
            problems.append('palette %d: the text colour does not turn white in dark mode' % pi)
        problems += ['palette %d entry %d: a tajweed colour turns white in dark mode' % (pi, i)
                     for i, c in enumerate(palette) if i and turns_white(c)]
    entries = font['CPAL'].numPaletteEntries
    glyf = font['glyf']
    for base, layers in font['COLR'].ColorLayers.items():
        ids = [layer.colorID for layer in layers]
        missing = [i for i in ids if i >= entries]
        if missing:
            problems.append('%s: palette index %s does not exist' % (base, missing))
        if len(set(ids)) != len(ids):
            problems.append('%s: two layers of one colour %s' % (base, ids))
        drawn = collections.Counter()
        for layer in layers:
            drawn += pieces(glyf, layer.name)
        whole = pieces(glyf, base)
        if drawn != whole:
            twice = drawn - whole
            lost = whole - drawn
            problems.append('%s: layers draw %s twice and lose %s' % (base, dict(twice), dict(lost)))
    return problems


def tiny_font(layers, palette):
    """A font with glyphs a and b, the word w = a + b, and w's layers given as
    [([component names], palette index)]."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

    def composite(names):
        g = Glyph()
        g.numberOfContours = -1
        g.components = []
        for n in names:
            c = GlyphComponent()
            c.glyphName, c.x, c.y, c.flags = n, 0, 0, 0
            g.components.append(c)
        return g

    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((100, 100))
    pen.lineTo((100, 0))
    pen.closePath()
    box = pen.glyph()
    glyphs = {'.notdef': TTGlyphPen(None).glyph(), 'a': box, 'b': box, 'w': composite(['a', 'b'])}
    colr = {'w': []}
    for i, (names, idx) in enumerate(layers):
        glyphs['w.l%d' % i] = composite(names)
        colr['w'].append(('w.l%d' % i, idx))
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap({0xE000: 'w'})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (100, 0) for n in glyphs})
    fb.setupHorizontalHeader()
    fb.setupCOLR(colr, version=0)
    fb.setupCPAL([[tuple(c / 255 for c in rgba) for rgba in palette]])
    out = io.BytesIO()
    fb.save(out)
    return TTFont(io.BytesIO(out.getvalue()))


class CheckFontFindsFaults(unittest.TestCase):
    TEXT, GREEN, BLACKISH = (18, 18, 18, 255), (22, 146, 0, 255), (10, 20, 30, 255)

    def test_faults_are_reported(self):
        cases = [
            ('one text layer', [(['a', 'b'], 0)], [self.TEXT], None),
            ('text and a colour', [(['a'], 0), (['b'], 1)], [self.TEXT, self.GREEN], None),
            ('letter coloured twice', [(['a', 'b'], 0), (['b'], 1)], [self.TEXT, self.GREEN], 'twice'),
            ('letter lost', [(['a'], 1)], [self.TEXT, self.GREEN], 'lose'),
            ('missing palette entry', [(['a'], 0), (['b'], 2)], [self.TEXT, self.GREEN], 'does not exist'),
            ('two layers of one colour', [(['a'], 1), (['b'], 1)], [self.TEXT, self.GREEN], 'one colour'),
            ('tajweed colour turns white', [(['a', 'b'], 0)], [self.TEXT, self.BLACKISH], 'turns white'),
            ('text colour stays dark', [(['a', 'b'], 0)], [self.GREEN], 'does not turn white'),
        ]
        for what, layers, palette, expected in cases:
            problems = check_font(tiny_font(layers, palette))
            if expected is None:
                self.assertEqual(problems, [], what)
            else:
                self.assertTrue(any(expected in p for p in problems), (what, problems))


@unittest.skipUnless(os.path.isdir(PAGE_FONTS), 'no data pack in this tree')
class PageFontLayers(unittest.TestCase):
    def test_every_word_is_drawn_once_in_existing_colours(self):
        coloured = 0
        for p in range(1, 605):
            with gzip.open(os.path.join(PAGE_FONTS, 'QCF4%03d_COLOR-Regular.ttf.gz' % p), 'rb') as f:
                font = TTFont(io.BytesIO(f.read()))
            self.assertEqual(check_font(font), [], 'page %d' % p)
            coloured += sum(1 for layers in font['COLR'].ColorLayers.values() if len(layers) > 1)
        print('words drawn with tajweed layers: %d' % coloured, file=sys.stderr)


if __name__ == '__main__':
    unittest.main(verbosity=1)

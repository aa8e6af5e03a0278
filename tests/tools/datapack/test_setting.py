#!/usr/bin/python3
"""The data pack builder's printed-line matching and line setting."""
import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'datapack'))

import build_pack  # noqa: E402
from datapack import fontgen, printed, setting, sources, text  # noqa: E402
from datapack.shaping import Shaper  # noqa: E402


class KashidaPoints(unittest.TestCase):
    def test_only_between_joining_letters_and_never_in_lam_alef_or_the_divine_name(self):
        cases = [
            # word, code point index after which a tatweel may go (the word's end first)
            ('بِسۡمِ', [4, 2]),          # after the seen and after the ba
            ('فَلَا', [2]),               # fa-lam joins; lam-alef is a ligature
            ('ٱللَّهِ', []),              # the lams of the divine name
            ('لِلَّهِ', []),
            ('دَارِ', []),                # dal, alef and ra join nothing after them
            ('بَـٰٔادَمَ', []),            # a written tatweel carrying its hamza
        ]
        for word, expected in cases:
            self.assertEqual(setting.kashida_points(word), expected, word)


class PrintedMatch(unittest.TestCase):
    FIXTURE = """let quranText = [
  [
    'سُورَةُ الفَاتِحَةِ',
    'بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ ۝١',
    'أ\u034Fَ بَ ۝٢ ۞ جَ دَ',
    '۝٣ زَ ۝٤',
  ],
  [
    'سُورَةُ البَقَرَةِ',
    'بِسْمِ ٱللَّهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ',
    'هَ وَ ۝١',
  ],
];
"""

    def pages(self):
        with tempfile.NamedTemporaryFile('w', suffix='.ts', encoding='utf-8', delete=False) as f:
            f.write(self.FIXTURE)
        self.addCleanup(os.unlink, f.name)
        return printed.load(f.name, expected_pages=2)

    def test_lines_words_and_ayah_ends(self):
        lines = printed.token_words(self.pages())
        self.assertEqual([l[0] for l in lines[0]], ['header', 'text', 'text', 'text'])
        self.assertEqual([l[0] for l in lines[1]], ['header', 'basmala', 'text'])
        # the joiner is stripped, a lone quarter sign is no word, an ayah's end may open a line
        self.assertEqual(lines[0][2][1:], ([(1, 2, 1), (1, 2, 2), (1, 3, 1), (1, 3, 2)], [(1, 2)]))
        self.assertEqual(lines[0][3][1:], ([(1, 4, 1)], [(1, 3), (1, 4)]))
        self.assertEqual(lines[1][2][1], [(2, 1, 1), (2, 1, 2)])

    def test_number_glyph_joins_the_last_word_and_word_counts_must_agree(self):
        def ayah(s, a, n, page):
            return {'surah': s, 'ayah': a, 'page': page, 'words': ['w'] * n}
        ayahs = [ayah(1, 1, 4, 1), ayah(1, 2, 2, 1), ayah(1, 3, 2, 1), ayah(1, 4, 1, 1), ayah(2, 1, 2, 2)]
        matched = printed.match(self.pages(), ayahs)
        self.assertEqual([(rec['ayah'], wn) for rec, wn in matched[0][2][1]],
                         [(2, 1), (2, 2), (2, 3), (3, 1), (3, 2), (3, 3)])
        self.assertEqual([(rec['ayah'], wn) for rec, wn in matched[0][3][1]], [(4, 1), (4, 2)])
        self.assertEqual(matched[1][:2], [('header', 2), ('basmala', 2)])
        ayahs[2]['words'] = ['w'] * 3
        with self.assertRaises(SystemExit):
            printed.match(self.pages(), ayahs)


class LineSetting(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        lib = fontgen.GlyphLibrary(sources.AMIRI_QURAN)
        cls.ws = setting.WordShaper(Shaper(sources.AMIRI_QURAN), lib, text.shaping_text)

    def test_signs_stand_apart_and_pause_marks_rest_on_the_ink(self):
        ws = self.ws
        core = ws.shape('وَقَالَ')[1]
        self.assertEqual(ws.shape('۞وَقَالَ')[1], core + ws.space + ws.shaper.shape('۞')[1])
        self.assertEqual(ws.shape('يَسۡجُدُونَ۩')[1],
                         ws.shape('يَسۡجُدُونَ')[1] + ws.shaper.shape('۩')[1] + setting.SAJDA_GAP)
        glyphs, _adv = ws.shape('رَيۡبَۛ')
        word = 'رَيۡبَۛ'
        mark = [g for g in glyphs if word[g[1]] == '\u06DB'][0]
        b = ws.lib.bounds(mark[0])
        under = [g for g in glyphs if g is not mark and ws.lib.bounds(g[0])
                 and g[2] + ws.lib.bounds(g[0])[2] >= mark[2] + b[0] and g[2] + ws.lib.bounds(g[0])[0] <= mark[2] + b[2]]
        top = max(g[3] + ws.lib.bounds(g[0])[3] for g in under)
        self.assertEqual(mark[3] + b[1], top + setting.PAUSE_CLEARANCE)

    WORDS = ['بِسۡمِ', 'ٱللَّهِ', 'ٱلرَّحۡمَٰنِ', 'ٱلرَّحِيمِ']

    def natural(self, upem, words=WORDS, marks=1):
        return setting.set_line(self.ws, words, marks, upem, 10 ** 6, stretch=False)[1]['natural']

    def test_short_lines_stretch_by_kashida(self):
        upem = 1300
        words = self.WORDS
        natural = self.natural(upem)
        frame = natural * 1.15
        set_words, report = setting.set_line(self.ws, words, 1, upem, frame)
        self.assertGreater(report['kashidas'], 0)
        self.assertGreater(report['set'], natural)
        self.assertLessEqual(report['set'], frame)
        self.assertEqual(report['set'] - natural,
                         sum(a for _g, a, _s, _o in set_words) - sum(self.ws.shape(w)[1] for w in words))
        # the divine name keeps its shape
        self.assertEqual(set_words[1][1], self.ws.shape('ٱللَّهِ')[1])
        # a line of few words takes more tatweels a word than a full line would
        set_words, report = setting.set_line(self.ws, words, 1, upem, natural * 1.6)
        self.assertGreater(report['kashidas'], setting.MAX_KASHIDAS_PER_WORD * 3)
        # but no join is drawn out further than the cap, however much room is left
        self.assertEqual(setting.kashida_points('يَوۡمَ'), [2])
        report = setting.set_line(self.ws, ['يَوۡمَ', 'دَارِ'], 0, upem, 10 ** 6)[1]
        self.assertEqual(report['kashidas'], setting.MAX_KASHIDAS_PER_JOIN)

    def test_long_lines_close_their_gaps_before_condensing(self):
        upem = 1300
        natural = self.natural(upem)
        room = upem * (setting.GAP_EM - setting.MIN_GAP_EM) * 3
        cases = [
            # frame, condensed, overhang of each word after the first
            (natural - room / 2, False, math.ceil(room / 6)),
            (natural - room, False, math.ceil(room / 3)),
            (natural - room - 300, True, int(room // 3)),
        ]
        for frame, condensed, overhang in cases:
            set_words, report = setting.set_line(self.ws, self.WORDS, 1, upem, frame)
            self.assertEqual(report['scale'] < 1, condensed, frame)
            self.assertEqual([o for _g, _a, _s, o in set_words], [0] + [overhang] * 3, frame)
            fixed = upem * (setting.GAP_EM * 3 + setting.mark_em(self.ws))
            self.assertAlmostEqual(sum(a for _g, a, _s, _o in set_words) + fixed, frame, delta=4)
            self.assertAlmostEqual(report['set'], frame, delta=4)
            # the word's ink reaches over its advance by the overhang: the gap before it narrows
            g, a, s, o = set_words[2]
            plain = setting.ink_overhangs(self.ws.lib, *self.ws.shape(self.WORDS[2]), 1.0)[0]
            self.assertAlmostEqual(setting.ink_overhangs(self.ws.lib, g, a, s)[0], plain * s + o, delta=2)

    def test_drawn_gaps_lose_the_ink_reaching_into_them(self):
        upem = 1000
        word = self.ws.shape(self.WORDS[0])
        right, left = setting.ink_overhangs(self.ws.lib, *word, 1.0)
        # an outline reaching 50 units past both ends of its advance
        g, a = word
        lo = min(x + self.ws.lib.bounds(gid)[0] for gid, _c, x, _y in g if self.ws.lib.bounds(gid))
        hi = max(x + self.ws.lib.bounds(gid)[2] for gid, _c, x, _y in g if self.ws.lib.bounds(gid))
        shifted = [(gid, c, x - lo - 50, y) for gid, c, x, y in g]
        wide = (shifted, hi - lo - 100, 1.0, 0)
        self.assertEqual(setting.ink_overhangs(self.ws.lib, *wide[:3]), (50, 50))
        gap = upem * setting.GAP_EM
        cases = [
            # words, ends of ayah, gaps
            ([wide, wide, wide], [False, False, False], [gap - 100, gap - 100]),
            ([wide, wide, wide], [True, False, False], [gap - 50, gap - 100]),
        ]
        for set_words, ends, gaps in cases:
            self.assertEqual(setting.drawn_gaps(self.ws.lib, set_words, ends, upem), gaps, ends)

    def test_a_page_too_long_for_its_size_is_set_smaller_as_a_whole(self):
        words = self.WORDS * 3
        rec = {'surah': 2, 'ayah': 1, 'words': words, 'surah_ayahs': 9}
        line = ('words', [(rec, n) for n in range(1, len(words) + 1)])
        glyphs = sum(self.ws.shape(w)[1] for w in words)
        # at this size the line would be condensed to 0.85 even with its gaps closed
        base = round(0.85 * glyphs / (setting.LINE_WIDTH_EM - setting.MIN_GAP_EM * 11))
        fits = ('words', [(rec, n) for n in range(1, 5)])
        pages = build_pack.set_pages(self.ws, [[], [], [line, line], [fits]], base)
        em, lines = pages[2]
        self.assertGreater(em, base)
        self.assertLessEqual(em, base * 1.1)
        self.assertTrue(all(l[4]['scale'] >= build_pack.SMALLEST_SCALE for l in lines))
        self.assertTrue(all(not l[3] for l in lines))
        # a page that meets the goals keeps the base size; its short line stays centred
        em, lines = pages[3]
        self.assertEqual((em, lines[0][3]), (base, True))


if __name__ == '__main__':
    unittest.main()

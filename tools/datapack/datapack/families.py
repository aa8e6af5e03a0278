"""The page fonts and the packaged font families."""
import io

from fontTools.ttLib import TTFont

from . import fontgen, sources, tajweed, text
from .shaping import Shaper

# Tajweed colours follow the text colour in the palette; the tajweed step fills
# this table (class id -> palette index) and PALETTE_EXTRA (the colours).
TAJWEED_CLASS_PALETTE = {}
PALETTE_EXTRA = []

# Amiri Quran's vertical extent, kept by every generated font.
ASCENT, DESCENT = 1815, 634
NARROW_SPACE = 0x202F


def palette_indices(glyphs, classes):
    """One palette index per shaped glyph of a word.

    classes: tajweed class ids, one per code point of the word's source text (or
    None); see tajweed.glyph_classes."""
    return [TAJWEED_CLASS_PALETTE.get(cls, fontgen.TEXT_PALETTE_INDEX)
            for cls in tajweed.glyph_classes(glyphs, classes)]


def ayah_end_glyphs(lib, number):
    """The end-of-ayah ornament with the ayah's Arabic-Indic digits centred inside it,
    as (gid, cluster, x, y) glyphs, and its advance."""
    orn = lib.gid('uni06DD')
    ox0, oy0, ox1, oy1 = lib.bounds(orn)
    digits = [lib.gid('uni%04X.small' % (0x660 + int(d))) for d in str(number)]
    gap = 20
    boxes = [lib.bounds(g) for g in digits]
    width = sum(b[2] - b[0] for b in boxes) + gap * (len(digits) - 1)
    height = max(b[3] for b in boxes) - min(b[1] for b in boxes)
    x = (ox0 + ox1) / 2 - width / 2
    y = (oy0 + oy1) / 2 - height / 2 - min(b[1] for b in boxes)
    glyphs = [(orn, 0, 0, 0)]
    for g, b in zip(digits, boxes):
        glyphs.append((g, 0, round(x - b[0]), round(y)))
        x += b[2] - b[0] + gap
    return glyphs, lib.advance(orn)


def page_font(lib, page, upem, entries):
    """One page's font: every word one glyph at its code point, with colour layers.

    entries: ('word', codepoint, glyphs, advance, classes, scale) or ('end', codepoint, ayah, ...)."""
    spec = fontgen.FontSpec('QCF4%03d_COLOR' % page, upem, ASCENT, DESCENT)
    spec.palette = [fontgen.TEXT_COLOUR] + PALETTE_EXTRA
    space = lib.advance(lib.gid('space'))
    spec.add_blank('space', space, 0x20)
    spec.add_blank('uni202F', space // 3, NARROW_SPACE)
    for kind, cp, a, b, classes, scale in entries:
        if kind == 'word':
            glyphs, adv = a, b
            indices = palette_indices(glyphs, classes)
        else:
            glyphs, adv = ayah_end_glyphs(lib, a)
            indices = None
        spec.add_word(lib, 'w%04X' % cp, glyphs, adv, cp, indices, sx=scale)
    return spec.build()


def _ligature_font(family, upem, glyph_sets, cmap_blanks, extra=None):
    """A font whose ligatures turn an input sequence into one drawn glyph.

    glyph_sets: (glyph name, input glyph names, library, shaped glyphs, advance)."""
    spec = fontgen.FontSpec(family, upem, ASCENT, DESCENT)
    for name, cp, adv in cmap_blanks:
        spec.add_blank(name, adv, cp)
    ligatures, singles = [], []
    for name, inputs, lib, glyphs, adv in glyph_sets:
        spec.add_word(lib, name, glyphs, adv)
        if inputs:
            (ligatures if len(inputs) > 1 else singles).append('  sub %s by %s;' % (' '.join(inputs), name))
    if extra:
        extra(spec)
    # longer sequences first: a lone digit turns into its glyph only when no
    # longer number took it
    spec.features = ('languagesystem DFLT dflt;\nlanguagesystem arab dflt;\nlanguagesystem latn dflt;\n'
                     'feature rlig {\n lookup LONG {\n%s\n } LONG;\n lookup SHORT {\n%s\n } SHORT;\n} rlig;\n'
                     % ('\n'.join(ligatures), '\n'.join(singles) or '  sub .notdef by .notdef;'))
    return spec.build()


DIGIT_NAMES = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine']


def _name_glyphs(lib, shaper, quran):
    out = []
    for s in quran:
        glyphs, adv = shaper.shape('سورة ' + s['name'])
        out.append((s['id'], glyphs, adv))
    return out


def surah_name_font(lib, shaper, quran, family, input_names, blanks):
    names = _name_glyphs(lib, shaper, quran)
    widest = max(adv for _n, _g, adv in names)
    # The banner holds about three and a half em of name at the views' sizes.
    upem = max(1000, int(widest / 3.4))
    sets = [('surah%03d' % n, input_names(n), lib, glyphs, adv) for n, glyphs, adv in names]
    return _ligature_font(family, upem, sets, blanks)


# The modified Amiri Quran goes by a family of its own: under its upstream
# name the system's copy (which lacks the open-tanween mapping) is chosen
# over it, and a modified font should not carry the original's name.
HAFS_FAMILY = 'Surafolio Hafs'


def rename_family(font, family):
    """Every name record of the family, full and PostScript names to the new family."""
    postscript = family.replace(' ', '') + '-Regular'
    version = font['head'].fontRevision
    names = {1: family, 3: '%.3f;SURAFOLIO;%s' % (version, postscript), 4: family + ' Regular', 6: postscript,
             16: family}
    for record in font['name'].names:
        if record.nameID in names:
            record.string = names[record.nameID]


def hafs_font():
    """Amiri Quran with the source's open-tanween marks drawn as open tanween, under a family of its own."""
    font = TTFont(sources.AMIRI_QURAN, recalcTimestamp=False)
    best = font.getBestCmap()
    for table in font['cmap'].tables:
        if not table.isUnicode():
            continue
        for src, dst in text.OPEN_TANWEEN.items():
            table.cmap[ord(src)] = best[ord(dst)]
    rename_family(font, HAFS_FAMILY)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


BASMALA_WORDS = ['بِسۡمِ', 'ٱللَّهِ', 'ٱلرَّحۡمَٰنِ', 'ٱلرَّحِيمِ']
BASMALA_CODEPOINTS = [
    (0xFC9A, 0), (0xFC9B, 1), (0xFC9E, 2), (0xFCA4, 3),   # surah 2
    (0xFB57, 0),                                          # surahs 95 and 97
    (0xFCAA, 0), (0xFCAB, 1), (0xFCAE, 2), (0xFCB4, 3),   # every other surah
]


def basmala_font(lib, shaper):
    spec = fontgen.FontSpec('bismillah', lib.upem, ASCENT, DESCENT)
    space = lib.advance(lib.gid('space'))
    shaped = [shaper.shape(w) for w in BASMALA_WORDS]
    for cp, i in BASMALA_CODEPOINTS:
        glyphs, adv = shaped[i]
        # each piece carries half a space on either side, so the words stand apart
        spec.add_word(lib, 'bsm%04X' % cp, glyphs, adv + space, cp, dx=space // 2)
    return spec.build()


def ayah_number_font(lib):
    sets = []
    for n in range(1, 287):
        glyphs, adv = ayah_end_glyphs(lib, n)
        sets.append(('ayah%d' % n, ['d%d' % int(c) for c in str(n)], lib, glyphs, adv))
    digit_blanks = [('d%d' % d, 0x660 + d, 0) for d in range(10)]
    space = lib.advance(lib.gid('space'))
    blanks = digit_blanks + [('space', 0x20, space), ('uni202F', NARROW_SPACE, space // 3)]
    return _ligature_font('ayahNumber', lib.upem, sets, blanks)


def build_families(lib, shaper, quran, page_upem):
    """(file name, bytes) of every packaged family."""
    amiri_lib = fontgen.GlyphLibrary(sources.AMIRI)
    amiri = Shaper(sources.AMIRI)
    latin = [(DIGIT_NAMES[d], 0x30 + d, 0) for d in range(10)]
    space = ('space', 0x20, amiri_lib.advance(amiri_lib.gid('space')))
    v4_letters = [(c, ord(c), 0) for c in 'surah']
    yield 'hafs.ttf', hafs_font()
    yield 'surahName.ttf', surah_name_font(
        amiri_lib, amiri, quran, 'surahName',
        lambda n: [DIGIT_NAMES[int(c)] for c in str(n)], latin + [space])
    yield 'surah-name-v4.ttf', surah_name_font(
        amiri_lib, amiri, quran, 'surah-name-v4',
        lambda n: list('surah') + [DIGIT_NAMES[int(c)] for c in '%03d' % n], latin + v4_letters + [space])
    yield 'bismillah.ttf', basmala_font(lib, shaper)
    yield 'ayahNumber.ttf', ayah_number_font(lib)

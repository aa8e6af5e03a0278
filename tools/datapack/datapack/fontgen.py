"""Fonts made from shaped outlines: the per-page word fonts and the ligature families.

Every word is one glyph: a composite of the source font's outlines (copied once per
font as simple glyphs) at the positions HarfBuzz gave them."""
import io

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
from fontTools.ttLib.tables import otTables

# Fixed timestamps keep every build byte for byte the same (seconds since 1904).
FIXED_TIME = 0

TEXT_PALETTE_INDEX = 0
# Near-black text colour (red, green, blue, alpha): dark enough for the dark-mode rule
# (each channel at most 30, alpha at least 200) to turn it white.
TEXT_COLOUR = (0x12, 0x12, 0x12, 0xFF)


class GlyphLibrary:
    """Decomposed outlines of a source font, cached by glyph id."""

    def __init__(self, path):
        self.font = TTFont(path, lazy=False)
        self.glyph_set = self.font.getGlyphSet()
        self.order = self.font.getGlyphOrder()
        self.upem = self.font['head'].unitsPerEm
        self._cache = {}
        self._bounds = {}

    def name(self, gid):
        return 'g%d' % gid

    def gid(self, glyph_name):
        return self.font.getGlyphID(glyph_name)

    def outline(self, gid):
        g = self._cache.get(gid)
        if g is None:
            rec = DecomposingRecordingPen(self.glyph_set)
            self.glyph_set[self.order[gid]].draw(rec)
            pen = TTGlyphPen(None)
            rec.replay(pen)
            g = pen.glyph()
            self._cache[gid] = g
        return g

    def bounds(self, gid):
        b = self._bounds.get(gid)
        if b is None:
            g = self.outline(gid)
            if g.numberOfContours == 0:
                b = None
            else:
                coords = g.coordinates
                xs = [p[0] for p in coords]
                ys = [p[1] for p in coords]
                b = (min(xs), min(ys), max(xs), max(ys))
            self._bounds[gid] = b
        return b

    def advance(self, gid):
        return self.font['hmtx'][self.order[gid]][0]


# Component offsets are given already scaled (the offset is not multiplied by the scale).
UNSCALED_COMPONENT_OFFSET = 0x1000


def composite(components, sx=1.0):
    """A composite glyph of (source glyph name, x, y) components, drawn sx times as
    wide (a condensed line's words)."""
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, x, y in components:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = int(round(x * sx)), int(y)
        c.flags = 0
        if sx != 1.0:
            c.transform = [[sx, 0], [0, 1]]
            c.flags = UNSCALED_COMPONENT_OFFSET
        g.components.append(c)
    return g


def word_layers(components, palette_indices):
    """The colour layers of one word glyph.

    components: the word's (glyph name, x, y) in drawing order; palette_indices: one
    palette index per component. Components of one index form one layer; layers come
    in the order their index first appears, so later colours draw on top."""
    if len(components) != len(palette_indices):
        raise ValueError('one palette index per component')
    order = []
    groups = {}
    for comp, idx in zip(components, palette_indices):
        if idx not in groups:
            groups[idx] = []
            order.append(idx)
        groups[idx].append(comp)
    return [(groups[idx], idx) for idx in order]


class FontSpec:
    """What goes into one generated font."""

    def __init__(self, family, upem, ascent, descent):
        self.family = family
        self.upem = upem
        self.ascent = ascent
        self.descent = descent
        self.glyphs = {}       # name -> Glyph
        self.advances = {}     # name -> advance
        self.cmap = {}         # code point -> name
        self.order = ['.notdef']
        self.colr = {}         # base glyph name -> [(layer glyph name, palette index)]
        self.palette = None    # list of (r, g, b, a)
        self.features = None   # feature file text
        empty = TTGlyphPen(None).glyph()
        self.glyphs['.notdef'] = empty
        self.advances['.notdef'] = 0

    def add(self, name, glyph, advance, codepoint=None):
        if name not in self.glyphs:
            self.order.append(name)
        self.glyphs[name] = glyph
        self.advances[name] = advance
        if codepoint is not None:
            self.cmap[codepoint] = name

    def add_blank(self, name, advance, codepoint=None):
        self.add(name, TTGlyphPen(None).glyph(), advance, codepoint)

    def use_outline(self, lib, gid):
        """Copy one source outline into the font once; gives its name here."""
        name = lib.name(gid)
        if name not in self.glyphs:
            self.add(name, lib.outline(gid), lib.advance(gid))
        return name

    def add_word(self, lib, name, shaped, advance, codepoint=None, palette_indices=None, dx=0, sx=1.0):
        """A word glyph from shaped (gid, cluster, x, y) glyphs, with its colour layers;
        sx below 1 condenses its outlines (the advance given is already the condensed one)."""
        comps = [(self.use_outline(lib, gid), x + dx, y) for gid, _c, x, y in shaped]
        self.add(name, composite(comps, sx), advance, codepoint)
        if self.palette is not None:
            indices = palette_indices or [TEXT_PALETTE_INDEX] * len(comps)
            layers = []
            for i, (layer_comps, idx) in enumerate(word_layers(comps, indices)):
                lname = '%s.l%d' % (name, i)
                self.add(lname, composite(layer_comps, sx), advance)
                layers.append((lname, idx))
            self.colr[name] = layers

    def build(self):
        fb = FontBuilder(self.upem, isTTF=True)
        fb.font.recalcTimestamp = False
        fb.setupGlyphOrder(self.order)
        fb.setupCharacterMap(self.cmap)
        fb.setupGlyf(self.glyphs)
        glyf = fb.font['glyf']
        metrics = {}
        for name in self.order:
            g = glyf[name]
            if g.numberOfContours != 0:
                g.recalcBounds(glyf)
            lsb = getattr(g, 'xMin', 0) if g.numberOfContours != 0 else 0
            metrics[name] = (self.advances[name], lsb)
        fb.setupHorizontalMetrics(metrics)
        fb.setupHorizontalHeader(ascent=self.ascent, descent=-self.descent)
        fb.setupNameTable({'familyName': self.family, 'styleName': 'Regular'})
        fb.setupOS2(sTypoAscender=self.ascent, sTypoDescender=-self.descent, sTypoLineGap=0,
                    usWinAscent=self.ascent, usWinDescent=self.descent,
                    achVendID='NRVO', fsType=0)
        fb.setupPost()
        fb.setupHead(unitsPerEm=self.upem, created=FIXED_TIME, modified=FIXED_TIME)
        if self.features:
            fb.addOpenTypeFeatures(self.features)
        if self.palette is not None:
            fb.setupCOLR(self.colr, version=0)
            fb.setupCPAL([[tuple(c / 255 for c in rgba) for rgba in self.palette]])
        fb.font['head'].created = FIXED_TIME
        fb.font['head'].modified = FIXED_TIME
        out = io.BytesIO()
        fb.save(out)
        return out.getvalue()

"""Word glyphs and line setting: every printed line is set to the frame's width.

A line's width is measured the way the page views draw it: the word glyphs, a gap of
GAP_EM between words, and after an ayah's last word the views' end-of-ayah mark (the
number font at MARK_SCALE of the line's font size). A short line is stretched by
kashida (tatweel inside words) while it fits, the views widen the word gaps for the
rest. A long line first closes its word gaps down to MIN_GAP_EM (each word's ink
reaching over the end of its advance into the gap before it), and only what is still
too long is condensed by one horizontal scale of its word glyphs."""
import math
import unicodedata

# Line model shared with the page views (page_painter.cpp) and the pack validator.
LINE_WIDTH_EM = 15.8
GAP_EM = 0.22
MARK_SCALE = 0.85

RUB = '\u06DE'
SAJDA = '\u06E9'
TATWEEL = '\u0640'
LAM = '\u0644'
# Pause marks sit this far (font units) above the ink under them.
PAUSE_MARKS = {chr(c) for c in range(0x06D6, 0x06DD)}
PAUSE_CLEARANCE = 60
# Clear space between the sajda sign and the letter before it (font units).
SAJDA_GAP = 130
# At most this many tatweels go into one word; a line of few words may take up to
# KASHIDAS_PER_LINE between them before its gaps widen, but never more than
# MAX_KASHIDAS_PER_JOIN between two letters.
MAX_KASHIDAS_PER_WORD = 5
MAX_KASHIDAS_PER_JOIN = 5
KASHIDAS_PER_LINE = 60
MAX_KASHIDAS_FEW_WORDS = 12
# A long line's word gaps close down to this before its words are condensed.
MIN_GAP_EM = 0.11

# Letters that join the letter after them, and letters that join the one before.
DUAL_JOINING = set('بتثجحخسشصضطظعغفقكلمنهيئ')
JOINS_BEFORE = DUAL_JOINING | set('اأإآٱدذرزوؤةى')
ALEFS = set('اأإآٱ')


def letter_clusters(word):
    """(start, end) code point ranges of each base letter with its marks."""
    out = []
    for i, c in enumerate(word):
        if unicodedata.category(c).startswith('M') and out:
            out[-1][1] = i + 1
        else:
            out.append([i, i + 1])
    return [tuple(x) for x in out]


def _skeleton(word):
    return ''.join(c for c in word if not unicodedata.category(c).startswith('M') and c != TATWEEL)


def kashida_points(word):
    """Code point indices after which a tatweel may go, the word's end first.

    Only between two letters that join; never inside lam-alef (its ligature would
    break) nor next to the lams of the divine name, nor next to a tatweel the text
    writes (it carries a hamza)."""
    clusters = letter_clusters(word)
    divine = 'لله' in _skeleton(word)
    points = []
    for (s0, e0), (s1, _e1) in zip(clusters, clusters[1:]):
        a, b = word[s0], word[s1]
        if a not in DUAL_JOINING or b not in JOINS_BEFORE:
            continue
        if a == LAM and b in ALEFS:
            continue
        if divine and LAM in (a, b):
            continue
        points.append(e0)
    points.reverse()
    return points


class WordShaper:
    """Shapes quran-json words into glyph runs (gid, cluster, x, y) and advances,
    clusters indexing the word's own code points."""

    def __init__(self, shaper, lib, shaping_text):
        self.shaper = shaper
        self.lib = lib
        self.shaping_text = shaping_text
        self.space = lib.advance(lib.gid('space'))
        self._cache = {}

    def _core(self, word, kashidas):
        """The word (no leading rub sign, no trailing sajda sign) with tatweels after
        the given code point indices; clusters map back onto the word."""
        ext, origin = [], []
        for i, c in enumerate(word):
            ext.append(c)
            origin.append(i)
            for _ in range(kashidas.get(i + 1, 0)):
                ext.append(TATWEEL)
                origin.append(i)
        glyphs, adv = self.shaper.shape(self.shaping_text(''.join(ext)))
        glyphs = [(g, origin[c], x, y) for g, c, x, y in glyphs]
        return self._lower_pause_marks(word, glyphs), adv

    def _lower_pause_marks(self, word, glyphs):
        """A pause mark rests PAUSE_CLEARANCE above the ink under it, not at the
        height the font stacks it to."""
        out = list(glyphs)
        for i, (g, c, x, y) in enumerate(glyphs):
            if word[c] not in PAUSE_MARKS:
                continue
            b = self.lib.bounds(g)
            if b is None:
                continue
            left, right = x + b[0], x + b[2]
            top = None
            for g2, c2, x2, y2 in glyphs:
                if word[c2] in PAUSE_MARKS:
                    continue
                b2 = self.lib.bounds(g2)
                if b2 is None or x2 + b2[2] < left or x2 + b2[0] > right:
                    continue
                top = max(top if top is not None else -10 ** 9, y2 + b2[3])
            if top is not None:
                out[i] = (g, c, x, top + PAUSE_CLEARANCE - b[1])
        return out

    def shape(self, word, kashidas=None):
        """Glyphs and advance of a word; kashidas: {code point index: tatweel count}."""
        key = (word, tuple(sorted((kashidas or {}).items())))
        hit = self._cache.get(key)
        if hit is not None:
            return hit
        lead = word.startswith(RUB)
        trail = word.endswith(SAJDA)
        core = word[1 if lead else 0:len(word) - 1 if trail else len(word)]
        shift = 1 if lead else 0
        ks = {k - shift: n for k, n in (kashidas or {}).items()}
        glyphs, adv = self._core(core, ks)
        glyphs = [(g, c + shift, x, y) for g, c, x, y in glyphs]
        if trail:
            sg, sadv = self.shaper.shape(SAJDA)
            moved = sadv + SAJDA_GAP
            glyphs = [(g, len(word) - 1, x, y) for g, _c, x, y in sg] + \
                     [(g, c, x + moved, y) for g, c, x, y in glyphs]
            adv += moved
        if lead:
            # the quarter sign stands apart before its word, a space away
            rg, radv = self.shaper.shape(RUB)
            glyphs = glyphs + [(g, 0, x + adv + self.space, y) for g, _c, x, y in rg]
            adv += self.space + radv
        self._cache[key] = (glyphs, adv)
        return glyphs, adv

    def kashida_points(self, word):
        lead = 1 if word.startswith(RUB) else 0
        core = word[lead:len(word) - 1 if word.endswith(SAJDA) else len(word)]
        return [p + lead for p in kashida_points(core)]


def kashida_limit(words):
    """Tatweels one word of a line may take: more when the line has few words, so that
    its stretch goes into the words rather than into three or four wide gaps."""
    return max(MAX_KASHIDAS_PER_WORD, min(MAX_KASHIDAS_FEW_WORDS, KASHIDAS_PER_LINE // max(1, words)))


def set_line(ws, words, marks, upem, frame_units, stretch=True):
    """Sets one line. words: the quran-json words of its drawn segments; marks: how
    many end-of-ayah marks the views draw on it.

    Gives per word (glyphs, advance, horizontal scale, overhang): the advance is what
    the font carries (scaled, less the overhang), the overhang how far the word's ink
    reaches past it into the gap before the word (the first word of a line has none).
    The line's report: natural and set widths, kashidas added, scale, the word gap the
    views draw before widening (font units)."""
    shaped = [ws.shape(w) for w in words]
    gaps = max(0, len(words) - 1)
    mark = upem * mark_em(ws) * marks
    fixed = upem * GAP_EM * gaps + mark
    natural = sum(a for _g, a in shaped) + fixed
    kashidas = [dict() for _ in words]
    scale = 1.0
    overhang = 0
    count = 0
    width = natural
    if natural > frame_units:
        room = upem * (GAP_EM - MIN_GAP_EM) * gaps
        over = natural - frame_units
        if over <= room:
            overhang = math.ceil(over / gaps)
        else:
            overhang = int(room // gaps) if gaps else 0
            scale = (frame_units - mark - upem * GAP_EM * gaps + overhang * gaps) / sum(a for _g, a in shaped)
        width = sum(int(round(a * scale)) for _g, a in shaped) + fixed - overhang * gaps
    elif stretch:
        points = [ws.kashida_points(w) for w in words]
        limit = kashida_limit(len(words))
        for rnd in range(limit):
            for i, w in enumerate(words):
                if not points[i]:
                    continue
                # new points first (end of the word first), then doubling them
                p = points[i][rnd % len(points[i])]
                if kashidas[i].get(p, 0) >= MAX_KASHIDAS_PER_JOIN:
                    continue
                trial = dict(kashidas[i])
                trial[p] = trial.get(p, 0) + 1
                g, a = ws.shape(w, trial)
                grow = a - shaped[i][1]
                if grow <= 0 or width + grow > frame_units:
                    continue
                kashidas[i] = trial
                shaped[i] = (g, a)
                width += grow
                count += 1
    out = [(g, int(round(a * scale)) - (overhang if i else 0), scale, overhang if i else 0)
           for i, (g, a) in enumerate(shaped)]
    return out, {'natural': natural, 'set': width, 'kashidas': count, 'scale': scale}


def ink_overhangs(lib, glyphs, advance, scale):
    """How far a set word's ink reaches past its advance on the right and before its
    origin on the left (font units, never negative)."""
    boxes = [(x + b[0], x + b[2]) for g, _c, x, _y in glyphs for b in (lib.bounds(g),) if b]
    if not boxes:
        return 0, 0
    return (max(0, max(r for _l, r in boxes) * scale - advance),
            max(0, -min(l for l, _r in boxes) * scale))


def drawn_gaps(lib, set_words, ends_ayah, upem):
    """The white between neighbouring words before the views widen it: the word gap
    less the ink that reaches into it from either side (the ink that reaches past a word
    into its end-of-ayah mark leaves the gap alone)."""
    sides = [ink_overhangs(lib, g, a, s) for g, a, s, _o in set_words]
    return [upem * GAP_EM - sides[k][0] - (0 if ends_ayah[k - 1] else sides[k - 1][1])
            for k in range(1, len(set_words))]


_mark_em = {}


def mark_em(ws):
    """Width of the views' end-of-ayah mark in em of the line's font size: the number
    font's ornament and two narrow spaces (font units of 1000 per em), at MARK_SCALE."""
    v = _mark_em.get(id(ws))
    if v is None:
        lib = ws.lib
        v = (lib.advance(lib.gid('uni06DD')) + 2 * (ws.space // 3)) / lib.upem * MARK_SCALE
        _mark_em[id(ws)] = v
    return v

"""Tajweed colour layers: reads the class file of tools/tajweed (tajweed_classify)
and turns each word's per-code-point classes into per-glyph palette indices."""
import json

# A palette colour with red, green and blue each at most 30 and alpha at least 200
# turns white in the dark variant; only the text colour may do that.
DARK_RULE_MAX, DARK_RULE_MIN_ALPHA = 30, 200


def turns_white(rgba):
    r, g, b, a = rgba
    return r <= DARK_RULE_MAX and g <= DARK_RULE_MAX and b <= DARK_RULE_MAX and a >= DARK_RULE_MIN_ALPHA


def palette_of(table):
    """From the class table [{"id", "colour": "#RRGGBB"}]: the tajweed colours (one per
    distinct colour, in class order) and class id -> palette index (the text colour
    keeps index 0, so tajweed colours start at 1)."""
    colours, class_index = [], {}
    for entry in sorted(table, key=lambda e: e['id']):
        hexrgb = entry['colour'].lstrip('#')
        rgba = (int(hexrgb[0:2], 16), int(hexrgb[2:4], 16), int(hexrgb[4:6], 16), 255)
        if turns_white(rgba):
            raise SystemExit('tajweed colour of class %s would turn white in dark mode' % entry['key'])
        if rgba not in colours:
            colours.append(rgba)
        class_index[int(entry['id'])] = 1 + colours.index(rgba)
    return colours, class_index


def load(path):
    """The class file: (per-ayah classes {"s:a": [[id per code point] per word]},
    tajweed colours, class id -> palette index). No path: no colours."""
    if not path:
        return {}, [], {}
    with open(path, encoding='utf-8') as f:
        doc = json.load(f)
    table = doc.pop('classes', None)
    if not table:
        raise SystemExit('%s has no class table ("classes"); write it with tajweed_classify' % path)
    colours, class_index = palette_of(table)
    return doc, colours, class_index


def check_word(key, n, word, classes):
    """The classes must follow the word's text code point for code point."""
    if len(classes) != len(word):
        raise SystemExit('tajweed classes of %s word %d cover %d code points, the word has %d'
                         % (key, n, len(classes), len(word)))


def glyph_classes(glyphs, classes):
    """One class per shaped (gid, cluster, x, y) glyph. Shaping keeps a cluster per
    code point, so a glyph covers the code points from its cluster up to the next
    cluster of the word; when it covers several (a letter joined with its mark), it
    takes the first class found there, so no rule is dropped."""
    if not classes:
        return [0] * len(glyphs)
    starts = sorted({c for _g, c, _x, _y in glyphs})
    end_of = {s: (starts[i + 1] if i + 1 < len(starts) else len(classes)) for i, s in enumerate(starts)}
    out = []
    for _g, cluster, _x, _y in glyphs:
        covered = [c for c in classes[cluster:end_of[cluster]] if c]
        out.append(covered[0] if covered else 0)
    return out

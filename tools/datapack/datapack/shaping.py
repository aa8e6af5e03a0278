"""Word shaping with HarfBuzz (through its GObject binding, Debian gir1.2-harfbuzz)."""
import gi

gi.require_version('HarfBuzz', '0.0')
from gi.repository import GLib  # noqa: E402
from gi.repository import HarfBuzz as hb  # noqa: E402


class Shaper:
    """Shapes right-to-left Arabic runs in one font, in font units."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        self._blob = hb.glib_blob_create(GLib.Bytes.new(data))
        self._face = hb.face_create(self._blob, 0)
        self._font = hb.font_create(self._face)
        self.upem = hb.face_get_upem(self._face)

    def shape(self, text):
        """Glyphs of text in visual order as (glyph id, cluster, x, y), and the advance.

        The cluster is the index of the code point the glyph comes from."""
        buf = hb.buffer_create()
        cps = [ord(c) for c in text]
        hb.buffer_add_codepoints(buf, cps, 0, len(cps))
        hb.buffer_set_direction(buf, hb.direction_t.RTL)
        hb.buffer_set_script(buf, hb.script_t.ARABIC)
        hb.buffer_set_language(buf, hb.language_from_string(b'ar'))
        # marks keep clusters of their own, so a tajweed colour can reach a mark alone
        hb.buffer_set_cluster_level(buf, hb.buffer_cluster_level_t.MONOTONE_CHARACTERS)
        hb.shape(self._font, buf, None)
        infos = hb.buffer_get_glyph_infos(buf)
        positions = hb.buffer_get_glyph_positions(buf)
        out = []
        x = 0
        for info, pos in zip(infos, positions):
            out.append((info.codepoint, info.cluster, x + pos.x_offset, pos.y_offset))
            x += pos.x_advance
        return out, x

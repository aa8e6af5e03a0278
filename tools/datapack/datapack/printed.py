"""The printed line layout of the 604-page mushaf (pinned in sources/mushaf-lines) and
its match with the quran-json words, ayah by ayah."""
import os
import re

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES_FILE = os.path.join(HERE, 'sources', 'mushaf-lines', 'quran_text_old_madinah.ts')

HEADER_PREFIX = 'سُورَةُ'
AYAH_END = '\u06DD'
JOINER = '\u034F'   # combining grapheme joiner between some letters and their marks
RUB = '\u06DE'
SAJDA = '\u06E9'

# Ayahs where the printed file writes one quran-json word as two: (surah, ayah) ->
# the quran-json word (1-based) that its two tokens make.
SPLIT_WORDS = {(15, 7): 1, (27, 20): 4, (36, 22): 1, (37, 164): 1, (41, 47): 25}

_ARABIC_INDIC = {chr(0x660 + d): str(d) for d in range(10)}


def load(path=LINES_FILE, expected_pages=604):
    """604 pages, each a list of ('header',) | ('basmala',) | ('text', [tokens])."""
    with open(path, encoding='utf-8') as f:
        src = f.read()
    pages = []
    basmala = None
    for body in re.findall(r'\[\s*((?:\'[^\']*\'\s*,\s*)+)\]', src):
        page = []
        for line in re.findall(r"'([^']*)'", body):
            line = line.replace(JOINER, '')
            if basmala is None and page and page[-1] == ('header',):
                # the opening surah's first ayah is the basmala as every surah's
                # basmala line writes it, with its ayah-end token
                basmala = line.rsplit(' ', 1)[0]
                page.append(('text', line.split(' ')))
            elif line.startswith(HEADER_PREFIX):
                page.append(('header',))
            elif line == basmala:
                page.append(('basmala',))
            else:
                page.append(('text', line.split(' ')))
        pages.append(page)
    if len(pages) != expected_pages:
        raise SystemExit('%s: %d pages, expected %d' % (path, len(pages), expected_pages))
    return pages


def ayah_number(token):
    """N for an ayah-end token "۝N" (a sajda sign may stand before it), else None."""
    t = token.lstrip(SAJDA)
    if not t.startswith(AYAH_END):
        return None
    return int(''.join(_ARABIC_INDIC[c] for c in t[1:]))


def token_words(pages):
    """Every printed text line as [(surah, ayah, word)] of its words, ayah-end tokens
    left out, and per line the ayahs whose end token it holds.

    The surah of each ayah comes from the headers; the word numbers count the tokens
    of the ayah, two tokens of SPLIT_WORDS making one word."""
    surah = 0
    ayah = 1
    token_no = 0
    out = []
    for p, page in enumerate(pages, start=1):
        lines = []
        for line in page:
            if line[0] == 'header':
                surah += 1
                ayah, token_no = 1, 0
                lines.append(('header', surah))
                continue
            if line[0] == 'basmala':
                lines.append(('basmala', surah))
                continue
            words, ends = [], []
            for tok in line[1]:
                n = ayah_number(tok)
                if n is not None:
                    if n != ayah:
                        raise SystemExit('page %d: ayah end %d where %d:%d was expected' % (p, n, surah, ayah))
                    ends.append((surah, ayah))
                    ayah, token_no = ayah + 1, 0
                    continue
                if tok in (RUB, SAJDA):  # a lone sign belongs to the word next to it
                    continue
                token_no += 1
                split = SPLIT_WORDS.get((surah, ayah))
                wn = token_no - 1 if split and token_no > split else token_no
                if split and token_no == split + 1:
                    continue   # second half of a split word
                words.append((surah, ayah, wn))
            lines.append(('text', words, ends))
        out.append(lines)
    return out


def match(pages, ayahs):
    """Per page, its lines as ('header', surah) | ('basmala', surah) |
    ('words', [(ayah record, word number)]): each ayah's number glyph (word number
    one past its words) stands right after its last word, on that word's line.

    Stops the build where the printed layout and quran-json disagree."""
    by_key = {(a['surah'], a['ayah']): a for a in ayahs}
    printed = token_words(pages)
    counted = {}
    result = []
    for p, lines in enumerate(printed, start=1):
        page_lines = []
        for line in lines:
            if line[0] != 'text':
                page_lines.append(line)
                continue
            items = []
            for s, a, wn in line[1]:
                rec = by_key.get((s, a))
                if rec is None or rec['page'] != p:
                    raise SystemExit('page %d: printed word %d:%d:%d is not on this page in the pinned '
                                     'page table' % (p, s, a, wn))
                if wn != counted.get((s, a), 0) + 1:
                    raise SystemExit('%d:%d: printed words out of order' % (s, a))
                counted[(s, a)] = wn
                items.append((rec, wn))
                if wn == len(rec['words']):
                    items.append((rec, wn + 1))
            for s, a in line[2]:
                if counted.get((s, a)) != len(by_key[(s, a)]['words']):
                    raise SystemExit('%d:%d: the printed ayah has %d words, quran-json %d'
                                     % (s, a, counted.get((s, a), 0), len(by_key[(s, a)]['words'])))
            if not items:
                raise SystemExit('page %d: a text line without words' % p)
            page_lines.append(('words', items))
        result.append(page_lines)
    if len(counted) != len(ayahs):
        raise SystemExit('the printed layout holds %d ayahs, quran-json %d' % (len(counted), len(ayahs)))
    return result

"""The mushaf text: ayah records, word division, and the text data files."""
import bisect
import re
import unicodedata

# Spacing mends of the source text. Each entry: (surah, ayah, wrong, right). A thin
# space inside one word of 2:72 would otherwise split it into a token that begins
# with a combining mark.
SPACING_MENDS = [
    (2, 72,
     '\u0641\u064e\u0671\u062f\u0651\u064e\u0640\u0670\u0631\u064e\u2009\u0670\u0654\u062a\u064f\u0645\u06e1',
     '\u0641\u064e\u0671\u062f\u0651\u064e\u0640\u0670\u0631\u064e\u0670\u0654\u062a\u064f\u0645\u06e1'),
]

# The source writes the open (staggered) tanween with marks that the Quran font reads
# as other signs. Glyph outlines are built from the text after this mapping; the
# text data files keep the source marks.
OPEN_TANWEEN = {
    '\u0657': '\u08F0',  # open fathatan (source: inverted damma)
    '\u065E': '\u08F1',  # open dammatan (source: fatha with two dots)
    '\u0656': '\u08F2',  # open kasratan (source: subscript alef)
}

ARABIC_DIGITS = '٠١٢٣٤٥٦٧٨٩'


def arabic_number(n):
    return ''.join(ARABIC_DIGITS[int(d)] for d in str(n))


def shaping_text(word):
    """The text a word's glyph is shaped from."""
    return ''.join(OPEN_TANWEEN.get(c, c) for c in word)


def mend_text(surah, ayah, text):
    for s, a, wrong, right in SPACING_MENDS:
        if (s, a) == (surah, ayah):
            if wrong not in text:
                raise SystemExit('spacing mend %d:%d no longer matches the source' % (s, a))
            text = text.replace(wrong, right)
    return text


def split_words(text):
    words = text.split(' ')
    for w in words:
        if not w or unicodedata.category(w[0]).startswith('M'):
            raise SystemExit('bad word division near %r' % w)
    return words


# Plain spelling for search: drop every vowel and Quranic annotation sign and the
# tatweel, write alef wasla as a plain alef, and keep the letters as written.
_EMLAEY_MAP = {'\u0671': '\u0627'}
_EMLAEY_DROP = re.compile('[\u0610-\u061A\u064B-\u065F\u0670\u06D6-\u06ED\u0640\u08F0-\u08F2\u2009]')


def emlaey(text):
    t = ''.join(_EMLAEY_MAP.get(c, c) for c in text)
    t = _EMLAEY_DROP.sub('', t)
    return re.sub(' +', ' ', t).strip()


REVELATION_AR = {'meccan': 'مكية', 'medinan': 'مدنية'}
REVELATION_EN = {'meccan': 'Meccan', 'medinan': 'Medinan'}


def build_ayahs(quran, meta):
    """One record per ayah in running order, with its page, juz, quarter and sajda."""
    pages, juz, quarters = meta['pages'], meta['juz'], meta['quarters']
    sajdas = set(meta['sajdas'])
    ayahs = []
    uq = 0
    for s in quran:
        if meta['surahs'][s['id'] - 1]['count'] != len(s['verses']):
            raise SystemExit('surah %d: ayah count differs between the sources' % s['id'])
        for v in s['verses']:
            uq += 1
            text = mend_text(s['id'], v['id'], v['text'])
            ayahs.append({
                'uq': uq, 'surah': s['id'], 'ayah': v['id'], 'text': text,
                'words': split_words(text),
                'page': bisect.bisect_right(pages, uq) - 1,
                'juz': bisect.bisect_right(juz, uq) - 1,
                'quarter': bisect.bisect_right(quarters, uq) - 1,
                'sajda': uq in sajdas,
            })
    return ayahs


def quran_v4_doc(quran, ayahs):
    by_surah = {}
    for a in ayahs:
        by_surah.setdefault(a['surah'], []).append(a)
    surahs = []
    for s in quran:
        surahs.append({
            'number': s['id'], 'name': s['name'], 'englishName': s['transliteration'],
            'revelationType': REVELATION_EN[s['type']],
            'ayahs': [{
                'number': a['uq'], 'numberInSurah': a['ayah'], 'text': a['text'],
                'aya_text_emlaey': emlaey(a['text']), 'juz': a['juz'], 'page': a['page'],
                'hizbQuarter': a['quarter'], 'sajda': a['sajda'],
            } for a in by_surah[s['id']]],
        })
    return {'code': 200, 'status': 'OK', 'data': {'surahs': surahs}}


def _pages_of(ayahs_of_surah):
    return ayahs_of_surah[0]['page'], ayahs_of_surah[-1]['page']


def surah_names_doc(quran, meta, ayahs):
    """Names and four factual information texts made from the metadata only."""
    by_surah = {}
    for a in ayahs:
        by_surah.setdefault(a['surah'], []).append(a)
    out = []
    for s in quran:
        n = s['id']
        own = by_surah[n]
        first_page, last_page = _pages_of(own)
        juzs = sorted({a['juz'] for a in own})
        rev = REVELATION_AR[s['type']]
        order = meta['surahs'][n - 1]['order']
        count = len(own)
        pages_ar = ('في الصفحة %s' % arabic_number(first_page) if first_page == last_page else
                    'من الصفحة %s إلى الصفحة %s' % (arabic_number(first_page), arabic_number(last_page)))
        juz_ar = ('في الجزء %s' % arabic_number(juzs[0]) if len(juzs) == 1 else
                  'من الجزء %s إلى الجزء %s' % (arabic_number(juzs[0]), arabic_number(juzs[-1])))
        info = ('سورة "%s" [%s]: ترتيبها في المصحف %s، وترتيبها في النزول %s. '
                'عدد آياتها %s. تقع %s، %s.') % (
            s['name'], rev, arabic_number(n), arabic_number(order), arabic_number(count), pages_ar, juz_ar)
        book = ('[%s] ترتيب السورة في المصحف %s. [%s %s] عدد الآيات. [%s] ترتيب النزول.') % (
            arabic_number(n), arabic_number(n), arabic_number(count), 'آية', arabic_number(order))
        names = 'اسم السورة: "%s". %s: %s.' % (s['name'], s['transliteration'], s['translation'])
        names_book = 'تسمى "سورة %s"، وهي السورة %s في ترتيب المصحف.' % (s['name'], arabic_number(n))
        out.append({
            'number': n, 'name': s['name'], 'englishName': s['transliteration'],
            'englishNameTranslation': s['translation'], 'revelationType': rev,
            'ayahsNumber': count, 'surahInfo': info, 'surahInfoFromBook': book,
            'surahNames': names, 'surahNamesFromBook': names_book,
        })
    return {'code': 200, 'status': 'OK', 'data': {'surahs': out}}

/*
 * Draws a single ayah, moving between an error message, a waiting arc, plain text and page glyphs.
 * refresh() chooses the state from what the page source can deliver at that moment, and runs again
 * when the source reports the font or the rows of this page ready. In the glyph state layoutFor()
 * wraps and centres the collected words for one width and remembers that width. Measuring,
 * resizing and painting all go through that one cached layout.
 */
#include "quran/presentation/widgets/get_single_ayah.h"

#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>

namespace surafolio {

GetSingleAyah::GetSingleAyah(MushafPageSource *src, int surahNumber, int ayahNumber, bool withTajweed, bool isDark,
                             QColor textColor, qreal fontSize, std::optional<MenuAyah> ayah,
                             std::optional<int> pageNumber, bool showAyahNumber, QWidget *parent)
    : QWidget(parent), _src(src), _surah(surahNumber), _ayahNumber(ayahNumber), _tajweed(withTajweed),
      _dark(isDark), _textColor(textColor), _fontSize(fontSize), _ayah(std::move(ayah)), _showNumber(showAyahNumber) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, since a narrower widget wraps the words
    // onto more lines.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // A page given by the caller wins over the ayah's own; 0 means not known yet, and refresh()
    // then takes it from the ayah.
    if (pageNumber)
        _page = *pageNumber;
    // Both signals are connected before the first refresh(), so an answer to the request it makes
    // cannot be missed.
    connect(src, &MushafPageSource::fontsReady, this, [this](int page) {
        if (page == _page)
            refresh();
    });
    connect(src, &MushafPageSource::pageReady, this, [this](int page) {
        if (page == _page)
            refresh();
    });
    refresh();
}

QString GetSingleAyah::message() const {
    switch (_state) {
    case State::invalidSurah:
        return QStringLiteral("رقم السورة غير صحيح");
    case State::missingAyah:
        return QStringLiteral("الآية غير موجودة");
    default:
        return {};
    }
}

// The order of the checks matters: the ayah has to be found before its page is known, and the page
// before its font and rows can be asked for.
void GetSingleAyah::refresh() {
    // Forgets the laid out width, so that new words are laid out again even when the width is the
    // same.
    _laidOut = -1;
    if (_surah < 1 || _surah > 114) {
        _state = State::invalidSurah;
        update();
        return;
    }
    if (!_ayah)
        _ayah = _src->ayahBySurah(_surah, _ayahNumber);
    if (!_page && _ayah)
        _page = _ayah->page;
    if (!_ayah || _ayah->text.isEmpty()) {
        _state = State::missingAyah;
        update();
        return;
    }
    // Plain text needs no page font, so this is settled before any font is waited for.
    if (!_src->usesPageFonts()) {
        _state = State::plain;
        update();
        return;
    }
    if (!_src->isFontReady(_page)) {
        _state = State::loading;
        // The page is requested once per widget; further calls while it loads only repaint, and
        // the ready signals carry the work on.
        if (!_fontRequested) {
            _fontRequested = true;
            _src->ensurePagesLoaded(_page, 0); // this page alone
        }
        update();
        return;
    }
    const auto rows = _src->rows(_page);
    // The font can be ready while the rows are not; the arc then stays until a signal for this
    // page calls again.
    if (rows.isEmpty()) {
        _state = State::loading;
        update();
        return;
    }
    _words.clear();
    for (const auto &row : rows)
        if (row.kind == PageRow::Kind::line)
            for (auto w : row.words)
                if (w.surah == _surah && w.ayah == _ayahNumber) {
                    // Changed in this widget's copy of the word only; with the number switched off
                    // no word is flagged as the ayah's end.
                    w.ayahEnd = w.ayahEnd && _showNumber;
                    _words.push_back(w);
                }
    // A page number passed by the caller may name a page without this ayah, which leaves no words
    // to draw as glyphs.
    _state = _words.isEmpty() ? State::plain : State::glyphs;
    // The height changes from the fixed estimate to the measured one, so the parent layout has to
    // ask again.
    updateGeometry();
    update();
}

void GetSingleAyah::layoutFor(int width) {
    if (_state != State::glyphs || width <= 0 || width == _laidOut)
        return;
    PageLook look;
    look.isDark = _dark;
    look.tajweed = _tajweed;
    look.textColor = _textColor;
    PageRow row{PageRow::Kind::flow, _surah, true, _words};
    _geometry = PagePainter::layoutFlowing(*_src, _page, {row}, _fontSize, width, look);
    // Centre every line.
    for (auto &r : _geometry.rows) {
        if (r.words.isEmpty())
            continue;
        qreal left = r.words.last().range().left(), right = r.words.first().range().right();
        for (const auto &w : r.words) {
            left = std::min(left, w.range().left());
            right = std::max(right, w.range().right());
        }
        // With a width of 300 and words reaching from 40 to 240, the shift is (300 - 200) / 2 - 40
        // = 10, which leaves 50 free on both sides.
        const qreal shift = (width - (right - left)) / 2 - left;
        for (auto &w : r.words) {
            w.glyph.translate(shift, 0);
            if (!w.mark.isEmpty())
                w.mark.translate(shift, 0);
        }
    }
    _laidOut = width;
}

// Const for Qt's sake, yet it fills the layout cache, hence the cast. The height is rounded up so
// the last line keeps its fraction; outside the glyph state it is a fixed 2.2 font sizes, 44 for a
// size of 20.
int GetSingleAyah::heightForWidth(int w) const {
    auto *self = const_cast<GetSingleAyah *>(this);
    if (_state == State::glyphs) {
        self->layoutFor(w);
        return int(std::ceil(_geometry.size.height()));
    }
    return int(_fontSize * 2.2);
}

void GetSingleAyah::resizeEvent(QResizeEvent *e) { layoutFor(e->size().width()); }

void GetSingleAyah::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (_state) {
    case State::invalidSurah:
    case State::missingAyah:
        p.setPen(_textColor.isValid() ? _textColor : QColor(Qt::black));
        p.setFont(PackageFonts::font(PackageFonts::kNaskh, _fontSize));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message());
        return;
    case State::loading:
        p.setPen(QPen(kTeal, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, and negative spans run clockwise: three
        // quarters of a circle from the top round to the left.
        p.drawArc(QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), 90 * 16, -270 * 16);
        return;
    case State::plain: {
        QTextDocument doc;
        QTextOption opt(Qt::AlignJustify);
        opt.setTextDirection(Qt::RightToLeft);
        doc.setDefaultTextOption(opt);
        doc.setDefaultFont(PackageFonts::font(PackageFonts::kHafs, _fontSize));
        doc.setTextWidth(width());
        const QString number = _showNumber ? PagePainter::ayahMarkText(_ayah->ayah) : QString();
        // The ayah text is escaped because it is placed inside HTML. Passing four strings to one
        // arg() call fills the places in a single pass, so a percent sign and digit in the text
        // are not taken for a place.
        doc.setHtml(QStringLiteral("<div dir='rtl' style='color:%1'>%2 <span style='color:%3'>%4</span></div>")
                        .arg((_textColor.isValid() ? _textColor : QColor(Qt::black)).name(),
                             QString(_ayah->text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toHtmlEscaped(),
                             kTeal.name(), number));
        doc.drawContents(&p);
        return;
    }
    case State::glyphs:
        // heightForWidth() may have laid the words out for another width since the last resize,
        // such as the 300 of sizeHint(), so the real width is restored before drawing.
        layoutFor(width());
        PageLook look;
        // Has to carry the same values as the look in layoutFor(), so that the words are drawn as
        // they were measured.
        look.isDark = _dark;
        look.tajweed = _tajweed;
        look.textColor = _textColor;
        for (const auto &row : _geometry.rows)
            PagePainter::paintRow(p, *_src, _geometry, row, look, LineDecor{});
        return;
    }
}

} // namespace surafolio

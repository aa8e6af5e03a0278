#include "quran/presentation/widgets/page_frame.h"

#include "core/theme/icons.h"
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

namespace surafolio {

namespace {

const TopBottomQuranStyle kFrame;

bool landscapeOf(const QWidget *w) {
    const QSizeF win = ScreenScale::current().window();
    Q_UNUSED(w);
    return win.width() > win.height();
}

void paintItems(QPainter &p, const QVector<FrameItem> &items, const QColor &color) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto &it : items) {
        if (it.role == FrameItem::Role::sajda) {
            SajdaExtension::paintSajda(p, it.rect, it.align, it.font.pixelSize() >= 18, color);
            continue;
        }
        p.setFont(it.font);
        p.setPen(color);
        if (it.role == FrameItem::Role::surahNames) {
            // Scaled down to fit the free space.
            const qreal natural = QFontMetricsF(it.font).horizontalAdvance(it.text);
            const qreal s = natural > it.rect.width() && natural > 0 ? it.rect.width() / natural : 1.0;
            p.save();
            const qreal x = (it.align & Qt::AlignLeft) ? it.rect.left() : it.rect.right() - natural * s;
            p.translate(x, it.rect.center().y());
            p.scale(s, s);
            p.setLayoutDirection(Qt::RightToLeft);
            // By the ink: the name fonts' line box is taller than the bar.
            PackageFonts::drawInk(p, QRectF(0, -it.rect.height() / s / 2, natural, it.rect.height() / s),
                                  Qt::AlignHCenter, it.text);
            p.restore();
            continue;
        }
        // The printed frame keeps its sides in either interface direction.
        p.drawText(it.rect, it.align | Qt::AlignVCenter | Qt::AlignAbsolute, it.text);
    }
}

} // namespace

bool SajdaExtension::showSajda(const MushafPageSource &src, int pageIndex) {
    return pageIndex >= 0 && pageIndex < 604 && src.hasSajda(pageIndex);
}

qreal SajdaExtension::sajdaWidth(bool landscape) {
    const QFont f = PackageFonts::font(PackageFonts::kNaskh, landscape ? 18 : 13);
    return 15 + 8 + QFontMetricsF(f).horizontalAdvance(kFrame.sajdaLabel);
}

void SajdaExtension::paintSajda(QPainter &p, const QRectF &box, Qt::Alignment align, bool landscape,
                                QColor color) {
    if (!color.isValid())
        color = kFrame.sajdaColor;
    const QFont f = PackageFonts::font(PackageFonts::kNaskh, landscape ? 18 : 13);
    const qreal textW = QFontMetricsF(f).horizontalAdvance(kFrame.sajdaLabel);
    const qreal total = 15 + 8 + textW;
    const qreal left = (align & Qt::AlignLeft) ? box.left() : box.right() - total;
    const qreal cy = box.center().y();
    // Right to left: the icon first (at the right), then the word.
    paintIcon(p, Icon::Sajda, QRectF(left + textW + 8, cy - 7.5, 15, 15), color);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(left, cy - 10, textW, 20), Qt::AlignCenter, kFrame.sajdaLabel);
}

// ---- header ---------------------------------------------------------------------

BuildTopSection::BuildTopSection(MushafPageSource *src, int pageIndex, bool isRightHand, QWidget *parent)
    : QWidget(parent), _src(src), _pageIndex(pageIndex), _rightHand(isRightHand),
      _labelColor(kFrame.juzColor) {}

void BuildTopSection::setLabelColor(const QColor &c) {
    _labelColor = c;
    update();
}

QVector<FrameItem> BuildTopSection::items(QSizeF size, bool landscape) const {
    QVector<FrameItem> out;
    const int page = _pageIndex + 1;
    const QRectF band(16, 0, size.width() - 32, size.height());
    const QFont juzFont = PackageFonts::font(PackageFonts::kNaskh, landscape ? 22 : 18);
    const QString juz = kFrame.juzLabel + QStringLiteral(": ") + toArabicDigits(_src->juzOfPage(page));
    const qreal juzW = QFontMetricsF(juzFont).horizontalAdvance(juz) + 2;
    QStringList names;
    for (int s : _src->surahsOnPage(page))
        names << PackageFonts::surahNameV4Text(s, _src->surahNameArabic(s));
    // The glyph font's ligature texts are Latin and lay out left to right;
    // reversed, the first surah of the page still stands at the right.
    if (PackageFonts::has(PackageFonts::kSurahNameV4))
        std::reverse(names.begin(), names.end());
    const QFont nameFont = PackageFonts::surahNameV4Font(landscape ? 32 : 26);
    // Right-hand page: juz at the right (outer) edge; left-hand page: at the left.
    const QRectF juzRect = _rightHand ? QRectF(band.right() - juzW, band.top(), juzW, band.height())
                                      : QRectF(band.left(), band.top(), juzW, band.height());
    out.push_back({FrameItem::Role::juz, juz, juzFont, juzRect, _rightHand ? Qt::AlignRight : Qt::AlignLeft});
    if (!names.isEmpty()) {
        const QRectF free =
            _rightHand ? QRectF(band.left(), band.top(), band.width() - juzW - 8, band.height())
                       : QRectF(band.left() + juzW + 8, band.top(), band.width() - juzW - 8, band.height());
        out.push_back({FrameItem::Role::surahNames, names.join(QStringLiteral("  ")), nameFont, free,
                       _rightHand ? Qt::AlignLeft : Qt::AlignRight});
    }
    return out;
}

void BuildTopSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintItems(p, items(size(), landscapeOf(this)), _labelColor);
}

// ---- footer ---------------------------------------------------------------------

BuildBottomSection::BuildBottomSection(MushafPageSource *src, int pageIndex, bool isRightHand,
                                       QWidget *parent)
    : QWidget(parent), _src(src), _pageIndex(pageIndex), _rightHand(isRightHand),
      _labelColor(kFrame.juzColor) {}

void BuildBottomSection::setLabelColor(const QColor &c) {
    _labelColor = c;
    update();
}

QVector<FrameItem> BuildBottomSection::items(QSizeF size, bool landscape) const {
    QVector<FrameItem> out;
    const int page = _pageIndex + 1;
    const QRectF band(16, 0, size.width() - 32, size.height());
    const QFont numberFont = PackageFonts::font(PackageFonts::kNaskh, landscape ? 22 : 20);
    const QFont hizbFont = PackageFonts::font(PackageFonts::kNaskh, landscape ? 22 : 18);
    const QRectF right(band.center().x(), band.top(), band.width() / 2, band.height());
    const QRectF left(band.left(), band.top(), band.width() / 2, band.height());
    const QString hizb = _src->hizbQuarterLabel(page);
    const bool sajda = SajdaExtension::showSajda(*_src, _pageIndex);
    out.push_back({FrameItem::Role::pageNumber, toArabicDigits(page), numberFont,
                   QRectF(0, 0, size.width(), size.height()), Qt::AlignHCenter});
    if (!hizb.isEmpty())
        out.push_back({FrameItem::Role::hizb, toArabicDigits(hizb), hizbFont, _rightHand ? right : left,
                       _rightHand ? Qt::AlignRight : Qt::AlignLeft});
    if (sajda) {
        QFont f = PackageFonts::font(PackageFonts::kNaskh, landscape ? 18 : 13);
        out.push_back({FrameItem::Role::sajda, kFrame.sajdaLabel, f, _rightHand ? left : right,
                       _rightHand ? Qt::AlignLeft : Qt::AlignRight});
    }
    return out;
}

void BuildBottomSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintItems(p, items(size(), landscapeOf(this)), _labelColor);
}

// ---- frame layout -------------------------------------------------------------------

TopAndBottomWidget::TopAndBottomWidget(MushafPageSource *src, int pageIndex, bool isRightHand, QWidget *page,
                                       QWidget *parent)
    : QWidget(parent), _top(new BuildTopSection(src, pageIndex, isRightHand, this)),
      _bottom(new BuildBottomSection(src, pageIndex, isRightHand, this)), _page(page) {
    _page->setParent(this);
}

void TopAndBottomWidget::resizeEvent(QResizeEvent *e) {
    const int w = e->size().width(), h = e->size().height();
    const int bar = kBarHeight;
    _top->setGeometry(0, 0, w, bar);
    _bottom->setGeometry(0, h - bar, w, bar);
    // The page sits between the bars with 40 pixels above and below.
    _page->setGeometry(0, bar, w, std::max(0, h - 2 * bar));
}

// ---- cell ------------------------------------------------------------------------------

PageViewBuild::PageViewBuild(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                             QWidget *parent)
    : QWidget(parent), _src(src), _session(session), _pageIndex(pageIndex), _inputs(std::move(inputs)) {
    build();
    connect(src, &MushafPageSource::loaded, this, [this] {
        if (!_frame)
            build();
    });
}

void PageViewBuild::build() {
    if (!_src->isLoaded() || _frame)
        return;
    _page = new QuranFontsPage(_src, _session, _pageIndex, _inputs);
    // An even index (odd page number) is a right-hand page.
    _frame = new TopAndBottomWidget(_src, _pageIndex, _pageIndex % 2 == 0, _page, this);
    // The printed brown is too dark for night paper: a readable shade of it.
    const QColor paper =
        _inputs.paper.isValid() ? _inputs.paper : (_inputs.look.isDark ? kDarkSurface : kLightSurface);
    const QColor label = readableOn(kFrame.juzColor, paper);
    _frame->top()->setLabelColor(label);
    _frame->bottom()->setLabelColor(label);
    _frame->setGeometry(rect());
    _frame->show();
}

void PageViewBuild::resizeEvent(QResizeEvent *) {
    if (_frame)
        _frame->setGeometry(rect());
}

void PageViewBuild::paintEvent(QPaintEvent *) {
    if (_frame)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(_inputs.look.primary, 0.8), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), 90 * 16, -270 * 16);
}

} // namespace surafolio

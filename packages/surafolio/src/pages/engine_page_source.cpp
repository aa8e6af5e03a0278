#include "pages/engine_page_source.h"

#include "core/theme/screen_scale.h"
#include "quran/core/qpc_v4_layout_controller.h"
#include "quran/core/quran_fonts_service.h"
#include "quran/core/quran_text_model.h"
#include "service/surafolio_error.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcEngineSource, "QuranPages")

namespace surafolio {

namespace {

PageFontVariant toVariant(GlyphVariant v) {
    switch (v) {
    case GlyphVariant::tajweed:
        return PageFontVariant::tajweed;
    case GlyphVariant::dark:
        return PageFontVariant::dark;
    case GlyphVariant::plain:
        return PageFontVariant::noTajweed;
    case GlyphVariant::plainDark:
        return PageFontVariant::noTajweedDark;
    case GlyphVariant::red:
        return PageFontVariant::red;
    }
    return PageFontVariant::tajweed;
}

// The colour of glyphs without layers: the page's text colour, or the
// variant's own ink.
QColor inkOf(GlyphVariant variant, const QColor &textColor) {
    if (textColor.isValid())
        return textColor;
    const bool dark = variant == GlyphVariant::dark || variant == GlyphVariant::plainDark;
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}

MenuAyah toMenu(const AyahModel &a) {
    return {a.ayahUQNumber, a.surahNumber, a.ayahNumber, a.page, a.text, a.arabicName};
}

bool sajdaOf(const AyahModel &a) {
    if (a.sajda.isBool())
        return a.sajda.toBool();
    if (a.sajda.isObject()) {
        const QJsonObject o = a.sajda.toObject();
        return o.value(QStringLiteral("recommended")).toBool() ||
               o.value(QStringLiteral("obligatory")).toBool();
    }
    return false;
}

} // namespace

EnginePageSource::EnginePageSource(QuranFontsService *fonts, QObject *parent)
    : MushafPageSource(parent), _text(new QuranTextModel(QuranRepository(), this)),
      _fonts(fonts ? fonts : &QuranFontsService::instance()) {
    _layout = new QpcV4LayoutController(
        [] { return true; }, [this](int surah, int ayah) { return _text->resolveAyahUq(ayah, surah); }, this);
    connect(_layout, &QpcV4LayoutController::updated, this, [this](const QString &channel) {
        if (channel.startsWith(QLatin1String("qpc_page_")))
            emit pageReady(channel.mid(9).toInt() + 1);
    });
    connect(_fonts, &QuranFontsService::pageReady, this, &MushafPageSource::fontsReady);
    connect(_fonts, &QuranFontsService::pageDropped, this, &MushafPageSource::fontsDropped);
    _fonts->glyphRequest = [self =
                                QPointer<EnginePageSource>(this)](int page) -> std::optional<GlyphRequest> {
        return self ? self->glyphRequestFor(page) : std::nullopt;
    };
}

EnginePageSource::~EnginePageSource() = default;

void EnginePageSource::start() {
    _text->fillQuranText()
        .then(this,
              [this] {
                  _textReady = true;
                  _text->_buildAyahUqIndexIfNeeded();
                  checkLoaded();
              })
        .onFailed(this, [this](const std::exception &e) {
            _error = QString::fromUtf8(e.what());
            qCWarning(lcEngineSource) << "text failed:" << _error;
        });
    _layout->_ensureQpcV4AssetsLoaded().then(this, [this] {
        _layoutReady = _layout->qpcV4LoadError().isEmpty();
        checkLoaded();
    });
    _text->fetchSurahNames()
        .then(this,
              [this](const SurahResponseModel &r) {
                  _names.clear();
                  for (const auto &s : r.surahs)
                      _names.push_back({s.number, s.revelationType, s.ayahsNumber, s.surahNames,
                                        s.surahNamesFromBook, s.surahInfo, s.surahInfoFromBook});
              })
        .onFailed(this,
                  [](const std::exception &e) { qCWarning(lcEngineSource) << "names failed:" << e.what(); });
}

void EnginePageSource::checkLoaded() {
    if (isLoaded())
        emit loaded();
}

bool EnginePageSource::isLoaded() const {
    return _textReady && _layoutReady;
}

QVector<PageRow> EnginePageSource::rows(int page) {
    QVector<PageRow> out;
    for (const auto &block : _layout->getQpcV4BlocksForPageSync(page)) {
        PageRow row;
        switch (block->kind()) {
        case QpcV4RenderBlock::Kind::surahHeader:
            row.kind = PageRow::Kind::surahHeader;
            row.surah = static_cast<const QpcV4SurahHeaderBlock &>(*block).surahNumber;
            break;
        case QpcV4RenderBlock::Kind::basmallah:
            row.kind = PageRow::Kind::basmallah;
            row.surah = static_cast<const QpcV4BasmallahBlock &>(*block).surahNumber;
            break;
        case QpcV4RenderBlock::Kind::ayahLine:
        case QpcV4RenderBlock::Kind::ayahFlow: {
            const bool line = block->kind() == QpcV4RenderBlock::Kind::ayahLine;
            row.kind = line ? PageRow::Kind::line : PageRow::Kind::flow;
            const auto &segs = line ? static_cast<const QpcV4AyahLineBlock &>(*block).segments
                                    : static_cast<const QpcV4AyahFlowBlock &>(*block).segments;
            if (line)
                row.centered = static_cast<const QpcV4AyahLineBlock &>(*block).isCentered;
            for (const auto &s : segs)
                row.words.push_back(
                    {s.wordId, s.ayahUq, s.surahNumber, s.ayahNumber, s.wordNumber, s.text, s.isAyahEnd});
            if (!row.words.isEmpty())
                row.surah = row.words.first().surah;
            break;
        }
        }
        out.push_back(row);
    }
    return out;
}

bool EnginePageSource::isFontReady(int page) const {
    return _fonts->isPageReady(page);
}

void EnginePageSource::ensurePagesLoaded(int page, int radius) {
    _fonts->ensurePagesLoaded(page, radius);
}

void EnginePageSource::ensurePagesLoadedWhile(int page, int radius, const std::function<void()> &expect) {
    _fonts->ensurePagesLoadedWhile(page, radius, expect);
}

qreal EnginePageSource::advance(int page, const QString &glyphs, qreal px) const {
    const auto font = _fonts->pageFont(page);
    return font ? font->horizontalAdvance(glyphs, px) : 0;
}

qreal EnginePageSource::ascent(int page, qreal px) const {
    const auto font = _fonts->pageFont(page);
    return font ? font->ascent(px) : px;
}

qreal EnginePageSource::descent(int page, qreal px) const {
    const auto font = _fonts->pageFont(page);
    return font ? font->descent(px) : px / 3;
}

QRectF EnginePageSource::inkBounds(int page, const QString &glyphs, qreal px) const {
    const auto font = _fonts->pageFont(page);
    return font ? font->inkBounds(glyphs, px) : MushafPageSource::inkBounds(page, glyphs, px);
}

void EnginePageSource::paint(QPainter &p, int page, QPointF baseline, const QString &glyphs, qreal px,
                             GlyphVariant variant, const QColor &textColor) const {
    const auto font = _fonts->pageFont(page);
    if (!font)
        return;
    font->paintText(p, baseline, glyphs, px, toVariant(variant), inkOf(variant, textColor));
}

QFuture<void> EnginePageSource::prepareGlyphs(int page, const QStringList &glyphs, qreal devicePx,
                                              GlyphVariant variant, const QColor &textColor,
                                              std::shared_ptr<std::atomic<bool>> stop) {
    GlyphRequest look;
    look.pixelSize = devicePx;
    look.variant = toVariant(variant);
    look.textColour = inkOf(variant, textColor);
    _glyphLooks.insert(page, look);
    _lastGlyphLook = look;
    _lastGlyphPage = page;
    const auto font = _fonts->pageFont(page);
    if (!font)
        return QtFuture::makeReadyFuture();
    return font->prepareGlyphImages(glyphs, devicePx, look.variant, look.textColour, this, std::move(stop));
}

void EnginePageSource::expectGlyphs(int page, qreal devicePx, GlyphVariant variant, const QColor &textColor) {
    GlyphRequest look;
    look.pixelSize = devicePx;
    look.variant = toVariant(variant);
    look.textColour = inkOf(variant, textColor);
    _glyphLooks.insert(page, look);
}

std::optional<GlyphRequest> EnginePageSource::glyphRequestFor(int page) const {
    // No texts: the worker draws every glyph the page's font maps, which
    // are its page's words, without building the page's blocks here.
    if (const auto it = _glyphLooks.constFind(page); it != _glyphLooks.constEnd())
        return *it;
    // Pages near the one drawn last are likely next; farther ones are
    // prepared when they are laid out.
    if (_lastGlyphLook && (page <= 2) == (_lastGlyphPage <= 2) && std::abs(page - _lastGlyphPage) <= 2)
        return _lastGlyphLook;
    return std::nullopt;
}

bool EnginePageSource::hasGlyphImages(int page, const QStringList &glyphs, qreal devicePx,
                                      GlyphVariant variant, const QColor &textColor) const {
    const auto font = _fonts->pageFont(page);
    return font && font->hasGlyphImages(glyphs, devicePx, toVariant(variant), inkOf(variant, textColor));
}

quint64 EnginePageSource::fontIdentity(int page) const {
    const auto font = _fonts->isPageReady(page) ? _fonts->pageFont(page) : nullptr;
    return font ? font->identity() : 0;
}

int EnginePageSource::juzOfPage(int page) const {
    const auto &pages = _text->pages();
    if (page < 1 || page > pages.size() || pages[page - 1].isEmpty())
        return 0;
    return pages[page - 1].first().juz;
}

QVector<int> EnginePageSource::surahsOnPage(int page) const {
    QVector<int> out;
    const auto &pages = _text->pages();
    if (page < 1 || page > pages.size())
        return out;
    for (const auto &a : pages[page - 1])
        if (!out.contains(a.surahNumber))
            out.push_back(a.surahNumber);
    return out;
}

QString EnginePageSource::quarterLabel(int q) {
    if (q < 1 || q > 240)
        return {};
    const QString hizb = toArabicDigits((q - 1) / 4 + 1);
    static const QString parts[] = {QStringLiteral("الحزب "), QStringLiteral("ربع الحزب "),
                                    QStringLiteral("نصف الحزب "), QStringLiteral("ثلاثة أرباع الحزب ")};
    return parts[(q - 1) % 4] + hizb;
}

QString EnginePageSource::hizbQuarterLabel(int page) const {
    const auto &pages = _text->pages();
    if (page < 1 || page > pages.size() || pages[page - 1].isEmpty())
        return {};
    // Shown where a new quarter begins on the page; empty when it continues.
    const int previous =
        page > 1 && !pages[page - 2].isEmpty() ? pages[page - 2].last().hizbQuarter.value_or(0) : 0;
    for (const auto &a : pages[page - 1]) {
        const int q = a.hizbQuarter.value_or(0);
        if (q > previous)
            return quarterLabel(q);
    }
    return {};
}

bool EnginePageSource::hasSajda(int pageIndex) const {
    const auto &pages = _text->pages();
    if (pageIndex < 0 || pageIndex >= pages.size())
        return false;
    return std::any_of(pages[pageIndex].begin(), pages[pageIndex].end(), sajdaOf);
}

std::optional<MenuAyah> EnginePageSource::ayahByUq(int uq) const {
    const AyahModel &a = _text->getAyahByUq(uq);
    if (a.isEmpty())
        return std::nullopt;
    return toMenu(a);
}

std::optional<MenuAyah> EnginePageSource::ayahBySurah(int surah, int ayah) const {
    const int uq = _text->resolveAyahUq(ayah, surah);
    return uq ? ayahByUq(uq) : std::nullopt;
}

std::optional<SurahInfoData> EnginePageSource::surahInfo(int index) const {
    if (index < 0 || index >= _names.size())
        return std::nullopt;
    return _names[index];
}

QString EnginePageSource::surahNameArabic(int surah) const {
    const auto &s = _text->surahs();
    return surah >= 1 && surah <= s.size() ? s[surah - 1].arabicName : QString();
}

} // namespace surafolio

#pragma once

#include "quran/core/quran_page_font.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QHash>
#include <memory>
#include <optional>

class QuranTextModel;
class QpcV4LayoutController;
class QuranFontsService;
struct SurahNamesModel;

namespace surafolio {

// The views' page source over the mushaf engine: text model, page layout
// blocks and the per-page colour fonts.
class EnginePageSource : public MushafPageSource {
    Q_OBJECT
  public:
    explicit EnginePageSource(QuranFontsService *fonts = nullptr, QObject *parent = nullptr);
    ~EnginePageSource() override;

    // Loads the text, the names and the layout store; `loaded` follows.
    void start();
    QString loadError() const { return _error; }

    bool isLoaded() const override;
    QVector<PageRow> rows(int page) override;
    bool isFontReady(int page) const override;
    void ensurePagesLoaded(int page, int radius) override;
    void ensurePagesLoadedWhile(int page, int radius, const std::function<void()> &expect) override;
    qreal advance(int page, const QString &glyphs, qreal px) const override;
    qreal ascent(int page, qreal px) const override;
    qreal descent(int page, qreal px) const override;
    QRectF inkBounds(int page, const QString &glyphs, qreal px) const override;
    void paint(QPainter &p, int page, QPointF baseline, const QString &glyphs, qreal px, GlyphVariant variant,
               const QColor &textColor) const override;
    QFuture<void> prepareGlyphs(int page, const QStringList &glyphs, qreal devicePx, GlyphVariant variant,
                                const QColor &textColor, std::shared_ptr<std::atomic<bool>> stop) override;
    void expectGlyphs(int page, qreal devicePx, GlyphVariant variant, const QColor &textColor) override;
    bool hasGlyphImages(int page, const QStringList &glyphs, qreal devicePx, GlyphVariant variant,
                        const QColor &textColor) const override;
    quint64 fontIdentity(int page) const override;
    int juzOfPage(int page) const override;
    QVector<int> surahsOnPage(int page) const override;
    QString hizbQuarterLabel(int page) const override;
    bool hasSajda(int pageIndex) const override;
    std::optional<MenuAyah> ayahByUq(int uq) const override;
    std::optional<MenuAyah> ayahBySurah(int surah, int ayah) const override;
    std::optional<SurahInfoData> surahInfo(int index) const override;
    QString surahNameArabic(int surah) const override;

    // "الحزب ٣", "ربع الحزب ٣", "نصف الحزب ٣", "ثلاثة أرباع الحزب ٣" for a quarter 1..240.
    static QString quarterLabel(int quarter);

    // The glyph images to draw with a page's font as it loads: the size and
    // look the page last asked for, else those of the page asked for last
    // when it is at most two pages away (pages 1 and 2, drawn larger, only
    // from each other); none before any.
    std::optional<GlyphRequest> glyphRequestFor(int page) const;

  private:
    void checkLoaded();
    QHash<int, GlyphRequest> _glyphLooks; // per page
    std::optional<GlyphRequest> _lastGlyphLook;
    int _lastGlyphPage = 0;
    QuranTextModel *_text;
    QpcV4LayoutController *_layout;
    QuranFontsService *_fonts;
    QVector<SurahInfoData> _names;
    bool _textReady = false, _layoutReady = false, _namesTried = false;
    QString _error;
};

} // namespace surafolio

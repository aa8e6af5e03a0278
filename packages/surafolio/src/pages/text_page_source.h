/*
 * Keeps a mushaf's facts in memory: the setters fill hashes and the overrides read them back.
 * Pages are keyed from 1, and a page that was never set answers with the defaults of PageFacts
 * instead of failing. Both readiness flags start true, so a new source can be used at once.
 * Setting a flag is silent, while setPage and ensurePagesLoaded announce themselves by signal.
 */
#pragma once

#include "quran/presentation/widgets/mushaf_port.h"

#include <QFont>
#include <QHash>

namespace surafolio {

// A page source whose words are plain Unicode text drawn with a system
// font: for the demo, tests and benchmarks when the page fonts are absent.
class TextPageSource : public MushafPageSource {
    Q_OBJECT
  public:
    explicit TextPageSource(QObject *parent = nullptr);

    // These defaults are also the answer for an unknown page: no rows, juz 1, no surahs, no sajda.
    struct PageFacts {
        QVector<PageRow> rows;
        int juz = 1;
        QVector<int> surahs;
        QString hizbLabel;
        bool sajda = false;
    };
    // Replaces whatever the page held, then emits pageReady, so a listener already reads the new
    // facts.
    void setPage(int page, PageFacts facts);
    void setAyah(const MenuAyah &a) { _ayahs.insert(a.uq, a); }
    void setSurahInfo(int index, const SurahInfoData &d) { _info.insert(index, d); }
    void setSurahName(int surah, const QString &name) { _names.insert(surah, name); }
    // False gives the state of a page still waiting for its font; it lasts until the event loop
    // runs the answer to ensurePagesLoaded, which sets the flag again.
    void setFontsReady(bool ready) { _fontsReady = ready; }
    void setLoaded(bool loaded) { _loaded = loaded; }
    // Counts the calls of ensurePagesLoaded, including those made while the fonts are ready.
    int fontRequests = 0;

    bool isLoaded() const override { return _loaded; }
    QVector<PageRow> rows(int page) override { return _pages.value(page).rows; }
    bool isFontReady(int) const override { return _fontsReady; }
    void ensurePagesLoaded(int page, int radius) override;
    qreal advance(int page, const QString &glyphs, qreal px) const override;
    qreal ascent(int page, qreal px) const override;
    qreal descent(int page, qreal px) const override;
    QRectF inkBounds(int page, const QString &glyphs, qreal px) const override;
    void paint(QPainter &p, int page, QPointF baseline, const QString &glyphs, qreal px, GlyphVariant variant,
               const QColor &textColor) const override;
    int juzOfPage(int page) const override { return _pages.value(page).juz; }
    QVector<int> surahsOnPage(int page) const override { return _pages.value(page).surahs; }
    QString hizbQuarterLabel(int page) const override { return _pages.value(page).hizbLabel; }
    bool hasSajda(int pageIndex) const override;
    std::optional<MenuAyah> ayahByUq(int uq) const override;
    std::optional<MenuAyah> ayahBySurah(int surah, int ayah) const override;
    std::optional<SurahInfoData> surahInfo(int index) const override;
    QString surahNameArabic(int surah) const override { return _names.value(surah); }

  private:
    QFont fontAt(qreal px) const;
    QHash<int, PageFacts> _pages;
    // Keyed by the ayah's uq, so setting the same uq again replaces the entry.
    QHash<int, MenuAyah> _ayahs;
    QHash<int, SurahInfoData> _info;
    QHash<int, QString> _names;
    bool _fontsReady = true;
    bool _loaded = true;
    QString _family;
};

} // namespace surafolio

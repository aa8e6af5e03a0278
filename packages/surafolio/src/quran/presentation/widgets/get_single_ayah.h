#pragma once

#include "quran/presentation/widgets/page_painter.h"

#include <QWidget>

namespace surafolio {

// One ayah drawn on its own in its page's glyphs, centred and wrapped; the
// plain text when the page fonts are not in use or the page holds no words of it.
class GetSingleAyah : public QWidget {
    Q_OBJECT
  public:
    GetSingleAyah(MushafPageSource *src, int surahNumber, int ayahNumber, bool withTajweed, bool isDark,
                  QColor textColor, qreal fontSize, std::optional<MenuAyah> ayah = std::nullopt,
                  std::optional<int> pageNumber = std::nullopt, bool showAyahNumber = true,
                  QWidget *parent = nullptr);

    enum class State { invalidSurah, missingAyah, loading, glyphs, plain };
    State state() const { return _state; }
    QString message() const;
    // Words drawn in the glyph layout (for tests and hit-testing).
    const PageGeometry &geometry() const { return _geometry; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

  private:
    void refresh();
    void layoutFor(int width);
    MushafPageSource *_src;
    int _surah, _ayahNumber;
    bool _tajweed, _dark;
    QColor _textColor;
    qreal _fontSize;
    std::optional<MenuAyah> _ayah;
    int _page = 0;
    bool _showNumber;
    State _state = State::loading;
    QVector<PageWord> _words;
    PageGeometry _geometry;
    int _laidOut = -1;
    bool _fontRequested = false;
};

} // namespace surafolio

#pragma once

#include "audio/views/ayah_audio_widget.h"
#include "core/theme/surafolio_theme.h"
#include "pages/ayah_in_view.h"
#include "quran/presentation/widgets/display_mode_bar.h"
#include "quran/presentation/widgets/mode_views.h"
#include "quran/presentation/widgets/readings_tab_bar.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <memory>

namespace surafolio {

// How a host configures the screen. With reading preferences installed
// (ReadingPrefs) the page colours are theirs and follow their changes; the
// host's isDark, backgroundColor and textColor serve only without them.
struct SurafolioScreenParams {
    bool isDark = false;
    QColor backgroundColor = QColor::fromRgba(0xFFF8F4E9);
    std::optional<QColor> textColor;
    std::optional<QColor> ayahNumberColor;
    std::optional<QColor> selectionColor;
    // An invalid colour draws the surah names in the page's text colour.
    SurahNameStyle surahNameStyle;
    std::shared_ptr<const AyahMenuStyle> ayahMenuStyle;
    std::function<void(int pageIndex)> onPageChanged;
    std::function<void()> onPagePress;
    bool showAyahBookmarkedIcon = false;
    bool showAudioBar = false;
    bool showReadingsTabBar = false;
};

// The fading layer of page controls: the mode bar and the auto-scroll panel.
class ControlOverlay : public QWidget {
    Q_OBJECT
  public:
    ControlOverlay(MushafState *session, AutoScrollCtrl *scroll, const SurafolioScreenParams &params,
                   QWidget *parent);
    // Shown while the controls are on and auto-scroll is not running.
    bool shouldShow() const;
    bool isShown() const { return _shown; }
    DisplayModeBar *modeBar() const { return _modeBar; }
    AutoScrollSpeedSlider *speedSlider() const { return _slider; }
    QuranOrTenRecitationsTabBar *readingsTabBar() const { return _tabBar; }
    // The band at the top the readings tab heads while the controls show; 0 otherwise.
    int headBand() const;
    void refresh(bool animate = true);
    // The screen's look changed (theme, reading paper): the controls take it.
    void setLook(const SurafolioScreenParams &params);
    int fadeMs = 150;
    // The mode bar's distance from the window's edge.
    static constexpr int kEdge = 8;

  protected:
    void resizeEvent(QResizeEvent *) override;

  private:
    void place();
    MushafState *_session;
    QPointer<AutoScrollCtrl> _scroll;
    DisplayModeBar *_modeBar;
    AutoScrollSpeedSlider *_slider;
    QuranOrTenRecitationsTabBar *_tabBar = nullptr;
    QGraphicsOpacityEffect *_opacity;
    QPropertyAnimation *_fade;
    bool _shown = true;
};

// The one view through which a host shows the mushaf.
class SurafolioScreen : public QWidget {
    Q_OBJECT
  public:
    SurafolioScreen(MushafPageSource *src, MushafState *session, AutoScrollCtrl *autoScroll,
                    SurafolioScreenParams params, QWidget *parent = nullptr);
    ~SurafolioScreen() override;

    void setParams(SurafolioScreenParams params);
    const SurafolioScreenParams &params() const { return _params; }
    SurafolioTheme *theme() const { return _theme; }
    QWidget *pageArea() const { return _pageArea; }
    // The page view that turns pages: the page area, or the pages in it (the
    // page beside its tafsir).
    PatchedPreloadPageView *pager() const {
        if (auto *direct = qobject_cast<PatchedPreloadPageView *>(_pageArea.data()))
            return direct;
        return _pageArea ? _pageArea->findChild<PatchedPreloadPageView *>() : nullptr;
    }
    ControlOverlay *overlay() const { return _overlay; }
    PageController *pageController() const { return _controller; }
    PageInputs pageInputs() const;
    // Gives the keyboard to the page area.
    void focusPage();
    // The ayah audio bar over the page (while the params show it).
    AyahsAudioWidget *audioBar() const { return _audioBar; }
    // Brings a jump's ayah into sight in the page area.
    AyahInView *ayahInView() const { return _ayahInView; }

  signals:
    // The page area or the recitation bar was built anew: a host that
    // orders the Tab chain around them orders it again.
    void keyboardPartsChanged();

  public:
    // The page-change handler every paged layout reports to.
    void _onPageChange(int index);
    // Moves the page view to the controller's page when it shows another.
    void followPage(int page);
    // One step of a pinch: the number of touching pointers and the gesture's scale.
    void _onScaleUpdate(int pointerCount, qreal scale);
    void _onScaleStart();
    void _onScaleEnd();

  protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    bool event(QEvent *) override;

  private:
    // The installed reading preferences' page colours over the host's.
    void takeReadingColors();
    // Rebuilds everything drawn in the screen's colours.
    void rebuildLook();
    void rebuildTheme();
    void rebuildPageArea();
    // Where the page area lies: the tafsir layouts end above the recitation
    // bar, so that neither the page nor its tafsir is hidden under it.
    QRect pageAreaRect() const;
    void syncAudioBar();
    bool openAyahMenuByKeyboard();
    MushafPageSource *_src;
    MushafState *_session;
    QPointer<AutoScrollCtrl> _autoScroll;
    SurafolioScreenParams _params;
    SurafolioTheme *_theme;
    QPointer<QWidget> _pageArea;
    ControlOverlay *_overlay = nullptr;
    QPointer<AyahsAudioWidget> _audioBar;
    QPointer<PageController> _controller;
    AyahInView *_ayahInView = nullptr;
    int _builtMode = -1;
    bool _builtAutoScroll = false;
    QSize _builtSize;
    qreal _scaleAtStart = 1.0;
    int _settledPage = 0; // the last page this screen settled
};

} // namespace surafolio

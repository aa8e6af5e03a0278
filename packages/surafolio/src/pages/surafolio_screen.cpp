#include "pages/surafolio_screen.h"

#include "audio/views/ayah_audio_widget.h"
#include "audio/views/ayah_download_manager_sheet.h"
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "quran/presentation/controllers/reading_prefs.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/quran_page.h"
#include "quran/presentation/widgets/surah_info_sheet.h"
#include "surafolio_facade.h"
#include "words/widgets/word_info_sheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace surafolio {

// ---- overlay -------------------------------------------------------------------------

ControlOverlay::ControlOverlay(MushafState *session, AutoScrollCtrl *scroll,
                               const SurafolioScreenParams &params, QWidget *parent)
    : QWidget(parent), _session(session), _scroll(scroll) {
    setObjectName(QStringLiteral("controlOverlay"));
    _modeBar = new DisplayModeBar(session, params.isDark, this);
    _slider = new AutoScrollSpeedSlider(scroll, session, params.isDark, this);
    if (params.showReadingsTabBar)
        _tabBar = new QuranOrTenRecitationsTabBar(
            session, params.backgroundColor,
            QuranTopBarStyle::defaults(StyleContext::of(parent), params.isDark), params.isDark, this);
    _opacity = new QGraphicsOpacityEffect(this);
    _opacity->setOpacity(1.0);
    setGraphicsEffect(_opacity);
    // Fully shown, the controls paint as plain widgets: drawn through the
    // effect, a partial repaint of a real window after the page area was
    // rebuilt put them at a stale offset, far from their place.
    _opacity->setEnabled(false);
    connect(_opacity, &QGraphicsOpacityEffect::opacityChanged, this,
            [this](qreal opacity) { _opacity->setEnabled(opacity < 1.0); });
    _fade = new QPropertyAnimation(_opacity, "opacity", this);
    _fade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("isShowControl") || channel == QLatin1String("display_mode") ||
            channel.isEmpty())
            refresh();
    });
    if (scroll)
        connect(scroll, &AutoScrollCtrl::stateChanged, this, [this] { refresh(); });
    refresh(false);
}

void ControlOverlay::setLook(const SurafolioScreenParams &params) {
    _modeBar->setDark(params.isDark);
    _slider->setDark(params.isDark);
    if (_tabBar)
        _tabBar->setLook(params.backgroundColor,
                         QuranTopBarStyle::defaults(StyleContext::of(parentWidget()), params.isDark),
                         params.isDark);
    place();
}

bool ControlOverlay::shouldShow() const {
    // The tafsir layouts scroll no list: one kept running for the page modes
    // (a wide window's hand-scrolled list) does not hide their controls.
    const int mode = _session->displayMode();
    const bool tafsirLayout = mode == int(QuranDisplayMode::quranWithTafsirSide) ||
                              mode == int(QuranDisplayMode::ayahWithTafsirInline);
    const bool running = !tafsirLayout && _scroll && _scroll->state().isActive && !_scroll->state().isPaused;
    return _session->isShowControl() && !running;
}

void ControlOverlay::refresh(bool animate) {
    const bool show = shouldShow();
    _slider->refresh();
    if (show != _shown || !animate) {
        _shown = show;
        _fade->stop();
        if (animate && fadeMs > 0) {
            _fade->setDuration(fadeMs);
            _fade->setStartValue(_opacity->opacity());
            _fade->setEndValue(show ? 1.0 : 0.0);
            _fade->start();
        } else {
            _opacity->setOpacity(show ? 1.0 : 0.0);
        }
    }
    // Hidden controls take no clicks at all; shown ones only where they are drawn.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_shown);
    // Nor the keyboard: Tab must not land on a control nobody sees, nor Return press it.
    setEnabled(_shown);
    place();
}

void ControlOverlay::place() {
    const QSize bar = _modeBar->sizeHint();
    _modeBar->setGeometry(width() - kEdge - bar.width(), (height() - bar.height()) / 2, bar.width(),
                          bar.height());
    const QSize sl = _slider->sizeHint();
    _slider->setGeometry(8, (height() - sl.height()) / 2, sl.width(), sl.height());
    if (_tabBar) {
        // It heads the page view, which starts below it (see headBand).
        const QSize tb = _tabBar->sizeHint();
        _tabBar->setGeometry((width() - tb.width()) / 2, kEdge, tb.width(), tb.height());
    }
    QRegion mask;
    for (QWidget *w :
         {static_cast<QWidget *>(_modeBar), static_cast<QWidget *>(_slider), static_cast<QWidget *>(_tabBar)})
        if (w && w->isVisibleTo(this) && !w->geometry().isEmpty())
            mask += w->geometry();
    if (mask.isEmpty())
        mask = QRegion(-1, -1, 1, 1);
    setMask(mask);
}

int ControlOverlay::headBand() const {
    if (!_shown || !_tabBar || _tabBar->sizeHint().isEmpty())
        return 0;
    return kEdge + _tabBar->sizeHint().height();
}

void ControlOverlay::resizeEvent(QResizeEvent *) {
    // The window's shape decides which modes are offered.
    _modeBar->rebuild();
    place();
}

// ---- screen --------------------------------------------------------------------------

SurafolioScreen::SurafolioScreen(MushafPageSource *src, MushafState *session, AutoScrollCtrl *autoScroll,
                                 SurafolioScreenParams params, QWidget *parent)
    : QWidget(parent), _src(src), _session(session), _autoScroll(autoScroll), _params(std::move(params)) {
    setObjectName(QStringLiteral("surafolioScreen"));
    // The page in it is the Tab stop (with its ring); a click beside the page
    // still gives the keys to this screen, which hands them to the page.
    setFocusPolicy(Qt::ClickFocus);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_AcceptTouchEvents);
    PackageFonts::installSubstitutions();
    // The readings tab needs the readings data; without them it offers the sheet.
    ReadingsHooks &readings = ReadingsHooks::instance();
    if (!readings.isTenReadingsAvailable)
        readings.isTenReadingsAvailable = [] {
            return WordInfoCtrl::instance().isKindAvailable(WordInfoKind::recitations);
        };
    if (!readings.showWordInfoSheet)
        readings.showWordInfoSheet = [](const PageWord &w, bool dark, QWidget *context) {
            return showWordInfoBottomSheet(context, dark, WordRef{w.surah, w.ayah, w.word});
        };
    if (!Surafolio::wordInfoSheet)
        Surafolio::wordInfoSheet = [](QWidget *context, bool isDark, WordRef ref) {
            return showWordInfoBottomSheet(context, isDark, ref);
        };
    if (!window()->size().isEmpty())
        ScreenScale::setWindowSize(window()->size());
    _theme = new SurafolioTheme(this);
    takeReadingColors();
    rebuildTheme();
    _overlay = new ControlOverlay(session, autoScroll, _params, _theme);
    _ayahInView = new AyahInView(
        this, session, [this] { return _pageArea.data(); },
        [this] {
            // The recitation bar lies over the foot of the page.
            QRect clear = rect();
            if (_audioBar && _audioBar->isVisible())
                clear.setBottom(std::min(clear.bottom(), _audioBar->geometry().top() - 1));
            return clear;
        });
    rebuildPageArea();
    installAyahDownloadSheet();
    syncAudioBar();
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("display_mode") || channel.isEmpty())
            rebuildPageArea();
        // The mode bar's column and the readings tab's band come and go (the
        // tab takes no room in tajweed mode).
        if ((channel == QLatin1String("isShowControl") || channel.isEmpty()) && _pageArea &&
            _pageArea->geometry() != pageAreaRect())
            _pageArea->setGeometry(pageAreaRect());
    });
    connect(session, &MushafState::pageChanged, this, &SurafolioScreen::followPage);
    // A new page background reaches the screen from the preferences themselves.
    if (ReadingPrefs *prefs = ReadingPrefs::installed())
        connect(prefs, &ReadingPrefs::pageColorsChanged, this, [this] {
            const SurafolioScreenParams before = _params;
            takeReadingColors();
            if (before.isDark != _params.isDark || before.backgroundColor != _params.backgroundColor ||
                before.textColor != _params.textColor)
                rebuildLook();
        });
    if (autoScroll)
        connect(autoScroll, &AutoScrollCtrl::stateChanged, this, [this] {
            if (_autoScroll && _autoScroll->state().isActive != _builtAutoScroll)
                rebuildPageArea();
            else if (_pageArea && _pageArea->geometry() != pageAreaRect())
                _pageArea->setGeometry(pageAreaRect());
        });
}

SurafolioScreen::~SurafolioScreen() = default;

void SurafolioScreen::setParams(SurafolioScreenParams params) {
    _params = std::move(params);
    takeReadingColors();
    rebuildLook();
}

void SurafolioScreen::takeReadingColors() {
    const ReadingPrefs *prefs = ReadingPrefs::installed();
    if (!prefs)
        return;
    const ReadingPrefs::PageColors colors = prefs->pageColors();
    if (!colors.background.isValid())
        return;
    _params.isDark = colors.isDark;
    _params.backgroundColor = colors.background;
    _params.textColor = colors.text.isValid() ? std::optional<QColor>(colors.text) : std::nullopt;
}

void SurafolioScreen::rebuildLook() {
    rebuildTheme();
    _overlay->setLook(_params);
    _builtMode = -1;
    rebuildPageArea();
    syncAudioBar();
}

void SurafolioScreen::syncAudioBar() {
    if (!_params.showAudioBar) {
        delete _audioBar;
        return;
    }
    if (_audioBar)
        delete _audioBar; // the dark flag may have changed
    // The window's accent, made readable on the bar's paper.
    StyleContext ctx = StyleContext::of(this);
    ctx.primary = readableOn(ctx.primary, _params.isDark ? kDarkSurface : kLightSurface, 3.0);
    // Not in the fading controls: the hand-scrolled view of a wide window never
    // shows them, and a playing recitation must stay within reach to pause.
    _audioBar = new AyahsAudioWidget(AyahAudioStyle::defaults(ctx, _params.isDark), _params.isDark, this);
    // The download sheet opened from this screen takes this style.
    auto style = std::make_shared<const AyahDownloadManagerStyle>(
        AyahDownloadManagerStyle::defaults(downloadStyleContext(this), _params.isDark));
    if (auto *holder = findChild<AyahDownloadManagerTheme *>(QString(), Qt::FindDirectChildrenOnly))
        holder->setStyle(style);
    else
        new AyahDownloadManagerTheme(style, this);
    _audioBar->show();
    _audioBar->place();
    emit keyboardPartsChanged();
}

void SurafolioScreen::rebuildTheme() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, _params.backgroundColor);
    setPalette(pal);
    // The paper is painted (paintEvent), not filled from the palette: an
    // application style sheet set again (a new interface language) gives a
    // widget back the palette it had when first polished, and the page's ink
    // of a later look lay on the paper of the first.
    setAutoFillBackground(false);
    update();
    // A host's menu built on the default surface takes the surface of the page's look.
    std::shared_ptr<const AyahMenuStyle> menu = _params.ayahMenuStyle;
    const QColor surface = _params.isDark ? kDarkSurface : kLightSurface;
    if (menu && menu->backgroundColor != surface &&
        (menu->backgroundColor == kLightSurface || menu->backgroundColor == kDarkSurface)) {
        auto own = std::make_shared<AyahMenuStyle>(*menu);
        own->backgroundColor = surface;
        menu = own;
    }
    _theme->setDefaults(StyleContext::of(this), _params.isDark, menu);
}

PageInputs SurafolioScreen::pageInputs() const {
    PageInputs in;
    const StyleContext ctx = StyleContext::of(this);
    in.look.isDark = _params.isDark;
    in.look.tajweed = _session->isTajweedEnabled();
    in.look.textColor = _params.textColor.value_or(QColor());
    // Ayah numbers and banners take the accent, kept readable on the reading paper.
    const QColor paper = _params.backgroundColor;
    in.paper = paper;
    in.look.paper = paper;
    in.look.ayahNumberColor = readableOn(_params.ayahNumberColor.value_or(QColor()), paper);
    in.look.selectionColor = _params.selectionColor.value_or(QColor());
    in.look.primary = readableOn(ctx.primary, paper);
    in.look.showAyahBookmarkedIcon = _params.showAyahBookmarkedIcon;
    in.look.bookmarkedAyahs = _session->bookmarkedAyahs();
    in.look.surahNameStyle = _params.surahNameStyle;
    if (!in.look.surahNameStyle.color.isValid())
        in.look.surahNameStyle.color =
            _params.textColor.value_or(_params.isDark ? QColor(Qt::white) : QColor(Qt::black));
    in.look.banner = BannerStyle::downloadFonts(ctx, _params.isDark);
    in.look.basmala = BasmalaStyle::downloadFonts(ctx, _params.isDark);
    in.onPagePress = _params.onPagePress;
    auto *session = _session;
    const bool dark = _params.isDark;
    in.showAyahMenu = [session, dark](const MenuAyah &ayah, QWidget *page, int pageIndex, QPointF pos) {
        showAyahMenuDialog(ayah, page, session, dark, pageIndex, pos);
    };
    in.showWordInfo = [dark](const PageWord &w, QWidget *page) -> QWidget * {
        return openWordInfoSheet(page, dark, WordRef{w.surah, w.ayah, w.word});
    };
    auto *src = _src;
    in.showSurahInfo = [src, dark](int surah, QWidget *page) {
        const auto style = styleOf<SurahInfoStyle>(page, dark);
        SurahInfoExtension::surahInfoBottomSheetWidget(page, src, surah - 1, dark, style,
                                                       QSizeF(page->window()->size()));
    };
    return in;
}

void SurafolioScreen::rebuildPageArea() {
    // The tafsir modes have views of their own; the continuous list is for the page modes.
    const int mode = _session->displayMode();
    const bool tafsirMode = mode == int(QuranDisplayMode::quranWithTafsirSide) ||
                            mode == int(QuranDisplayMode::ayahWithTafsirInline);
    const bool autoActive = _autoScroll && _autoScroll->state().isActive && !tafsirMode;
    if (_pageArea && _builtMode == _session->displayMode() && _builtAutoScroll == autoActive)
        return;
    // The new page area takes the keyboard only from the old one (or when nothing has it).
    QWidget *focused = QApplication::focusWidget();
    const bool takeFocus = !focused || focused == this || isAncestorOf(focused);
    // A hand-scrolled list built again (the controls shown, a new size or
    // look) keeps the line being read in view, not only its page.
    std::optional<qreal> listAt;
    if (auto *list = qobject_cast<AutoScrollPageView *>(_pageArea);
        list && autoActive && _autoScroll->state().isManualScroll)
        listAt = list->position();
    delete _pageArea;
    delete _controller;
    _builtMode = _session->displayMode();
    _builtAutoScroll = autoActive;
    ModeViewInputs in;
    in.src = _src;
    in.session = _session;
    in.page = pageInputs();
    in.backgroundColor = _params.backgroundColor;
    QPointer<SurafolioScreen> self(this);
    in.onPageChange = [self](int index) {
        if (self)
            self->_onPageChange(index);
    };
    const int index = _session->currentPageNumber() - 1;
    if (autoActive) {
        _pageArea = new AutoScrollPageView(in, _autoScroll, _theme);
    } else if (_session->displayMode() == int(QuranDisplayMode::dualPage)) {
        _controller = new PageController(dualPageStartIndex(_session->currentPageNumber()), 0.5, this);
        _pageArea = buildDualPageView(in, _controller, _theme);
    } else if (_session->displayMode() == int(QuranDisplayMode::singleScrollable)) {
        _controller = new PageController(index, 1.0, this);
        _pageArea = buildSingleScrollablePage(in, _controller, _theme);
    } else {
        // The two tafsir modes are drawn by the tafsir views; without them
        // those modes show the default page view.
        _controller = new PageController(index, 1.0, this);
        const int mode = _session->displayMode();
        const auto &tafsirModes = TafsirModeViews::instance().build;
        if (tafsirModes && (mode == int(QuranDisplayMode::quranWithTafsirSide) ||
                            mode == int(QuranDisplayMode::ayahWithTafsirInline)))
            _pageArea = tafsirModes(mode, in, _controller, _theme);
        if (!_pageArea)
            _pageArea = buildDefaultPageView(in, _controller, _theme);
    }
    _pageArea->setGeometry(pageAreaRect());
    // Only while the page read is the one at the top of the list or just under it.
    if (auto *list = qobject_cast<AutoScrollPageView *>(_pageArea);
        list && listAt && std::abs(_autoScroll->state().currentPage - int(*listAt)) <= 1)
        list->setPosition(*listAt);
    _pageArea->show();
    // Built on a page a jump moved to while no view reported it: the page
    // now at rest is settled like a turned one.
    if (_session->currentPageNumber() != _session->lastPage())
        _onPageChange(_controller ? _controller->page() : _session->currentPageNumber() - 1);
    _overlay->raise();
    if (_audioBar)
        _audioBar->raise();
    if (isVisible() && takeFocus)
        focusPage();
    // A jump's ayah is brought into sight in the new area too.
    _ayahInView->resume();
    emit keyboardPartsChanged();
}

void SurafolioScreen::paintEvent(QPaintEvent *e) {
    QPainter p(this);
    p.fillRect(e->rect(), _params.backgroundColor);
}

QRect SurafolioScreen::pageAreaRect() const {
    QRect area = rect();
    const bool tafsirLayout = _builtMode == int(QuranDisplayMode::quranWithTafsirSide) ||
                              _builtMode == int(QuranDisplayMode::ayahWithTafsirInline);
    if (tafsirLayout && _params.showAudioBar)
        area.setBottom(area.bottom() - AyahsAudioWidget::collapsedHeight());
    // The shown readings tab heads the page: no line of the page lies under it.
    if (_overlay)
        area.setTop(area.top() + _overlay->headBand());
    // A window narrower than tall gives the page its whole width, and so do
    // the ayah cards in any window: the shown mode bar would lie over their
    // text and heads, so it gets a column of its own.
    const bool fullWidth = width() <= height() || _builtMode == int(QuranDisplayMode::ayahWithTafsirInline);
    if (_overlay && _overlay->isShown() && fullWidth && _overlay->modeBar()->isVisibleTo(_overlay))
        area.setRight(area.right() - _overlay->modeBar()->sizeHint().width() - 2 * ControlOverlay::kEdge);
    return area;
}

void SurafolioScreen::focusPage() {
    if (_pageArea)
        _pageArea->setFocus(Qt::OtherFocusReason);
}

void SurafolioScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    _ayahInView->resume();
    // The page takes the keyboard whenever the mushaf is shown; after the
    // show, so the host's own focus handling has run.
    QPointer<SurafolioScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->focusPage();
    });
}

void SurafolioScreen::_onPageChange(int index) {
    QPointer<SurafolioScreen> self(this);
    // After the current frame, and only while the screen is still there.
    QTimer::singleShot(0, this, [self, index] {
        if (!self)
            return;
        // A report the pages have moved on from since is stale: a newer one settles.
        if (const PageController *pages = self->_controller) {
            int at = pages->page();
            if (self->_builtMode == int(QuranDisplayMode::dualPage))
                at -= at % 2;
            if (at != index)
                return;
        }
        // So is one the hand-scrolled list has moved on from: followed, it
        // reset the list to the older page, whose centre reported the newer
        // one, and the two took turns without end (a short opening page at
        // the top of a tall window).
        if (self->_builtAutoScroll && self->_autoScroll && self->_autoScroll->state().isManualScroll &&
            self->_autoScroll->state().currentPage != index + 1)
            return;
        // A pair shown for a jump to its second page keeps that page.
        int page = index + 1;
        const int current = self->_session->currentPageNumber();
        if (self->_builtMode == int(QuranDisplayMode::dualPage) && dualPageStartIndex(current) == index)
            page = current;
        // Two reports of one rest (a rebuild while a report was on its way) settle it once.
        if (page == self->_settledPage && page == self->_session->lastPage())
            return;
        self->_settledPage = page;
        // The package records the page first; the host then hears the page it recorded.
        self->_session->pageSettled(page);
        if (self && self->_params.onPageChanged)
            self->_params.onPageChanged(page - 1);
    });
}

void SurafolioScreen::followPage(int page) {
    // A page the view settled on is already shown; a jump elsewhere moves the view.
    if (_builtAutoScroll) {
        // The hand-scrolled list moves like the pages; running auto-scroll keeps its course.
        if (_autoScroll && _autoScroll->state().isManualScroll && _autoScroll->state().currentPage != page)
            _autoScroll->jumpToPageInManualMode(page);
        return;
    }
    if (!_controller ||
        (_autoScroll && _autoScroll->state().isActive && !_autoScroll->state().isManualScroll))
        return;
    const bool dual = _builtMode == int(QuranDisplayMode::dualPage);
    const int target = dual ? dualPageStartIndex(page) : std::clamp(page - 1, 0, 603);
    if (_controller->page() != target)
        _controller->jumpToPage(target);
}

void SurafolioScreen::_onScaleStart() {
    _session->beginScale();
    _scaleAtStart = _session->scaleFactor();
}

void SurafolioScreen::_onScaleUpdate(int pointerCount, qreal scale) {
    _session->setScaling(pointerCount >= 2);
    const bool manual = _autoScroll && _autoScroll->state().isManualScroll;
    _session->updateTextScale(scale, manual);
}

void SurafolioScreen::_onScaleEnd() {
    _session->setScaling(false);
    // The application owns the scale: the one the gesture ended at is handed to it.
    ReadingPrefs *prefs = ReadingPrefs::installed();
    if (!qFuzzyCompare(_scaleAtStart, _session->scaleFactor()) && prefs)
        prefs->setTextScale(_session->scaleFactor());
    _scaleAtStart = _session->scaleFactor();
}

void SurafolioScreen::resizeEvent(QResizeEvent *) {
    // The layer follows the window, not this screen's share of it: a reader
    // beside the shell's sidebar and one opened over the whole window
    // measure their pages by the same window.
    ScreenScale::setWindowSize(window()->size());
    // Styles and page sizes follow the window: rebuild when its shape changes.
    const QSize bucket(width() / 40, height() / 40);
    if (bucket != _builtSize) {
        _builtSize = bucket;
        rebuildTheme();
        _builtMode = -1;
        rebuildPageArea();
    }
    _theme->setGeometry(rect());
    if (_pageArea)
        _pageArea->setGeometry(pageAreaRect());
    _overlay->setGeometry(rect());
    _overlay->raise();
    _overlay->refresh(false);
    if (_audioBar)
        _audioBar->place();
}

// The menu key or Shift+F10: the menu of the selected ayah in sight, else
// of the one the reader was last brought to (a jump, a search result), else
// of the first ayah of the page in sight.
bool SurafolioScreen::openAyahMenuByKeyboard() {
    if (!_pageArea)
        return false;
    // A jump's pages waiting behind the ones shown are shown now: the key
    // asks for the ayah the reader was brought to, not one of the page left.
    if (auto *p = pager())
        p->handOverNow();
    if (auto *list = qobject_cast<AutoScrollPageView *>(_pageArea.data()))
        list->handOverNow();
    const int current = _controller ? _controller->page() : -1;
    PageCanvasBase *shown = nullptr;
    PageCanvasBase *holding = nullptr;
    for (auto *c : _pageArea->findChildren<PageCanvasBase *>()) {
        if (!c->isVisible() || c->visibleRegion().isEmpty())
            continue;
        if (!shown || c->pageIndex() == current)
            shown = c;
        bool found = false;
        c->keyboardAyahHere(&found);
        if (found && !holding)
            holding = c;
    }
    if (holding)
        shown = holding;
    return shown && shown->openAyahMenu();
}

void SurafolioScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        if (openAyahMenuByKeyboard())
            return;
    }
    if (auto *p = pager(); p && p->handleKey(e->key(), e->modifiers()))
        return;
    if (auto *list = qobject_cast<AutoScrollPageView *>(_pageArea.data());
        list && list->handleKey(e->key(), e->modifiers()))
        return;
    QWidget::keyPressEvent(e);
}

void SurafolioScreen::wheelEvent(QWheelEvent *e) {
    // Ctrl + wheel is the desktop's pinch.
    if (!(e->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(e);
        return;
    }
    // One notch is one whole step: no pinch in progress to announce.
    _onScaleStart();
    const bool manual = _autoScroll && _autoScroll->state().isManualScroll;
    _session->updateTextScale(e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1, manual);
    _onScaleEnd();
    e->accept();
}

bool SurafolioScreen::event(QEvent *e) {
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::BeginNativeGesture)
            _onScaleStart();
        else if (g->gestureType() == Qt::ZoomNativeGesture)
            _onScaleUpdate(2, 1.0 + g->value());
        else if (g->gestureType() == Qt::EndNativeGesture)
            _onScaleEnd();
        return true;
    }
    return QWidget::event(e);
}

} // namespace surafolio

#include "quran/presentation/widgets/quran_page.h"

#include "core/theme/screen_scale.h"
#include "core/widgets/small_widgets.h"
#include "quran/presentation/controllers/auto_scroll_ctrl.h"

#include "quran/presentation/controllers/quran_ctrl.h"
#include "service/asset_bundle.h"
#include "service/idle_release.h"
#include "service/pool_result.h"
#include "service/work_pool.h"

#include <QAbstractScrollArea>
#include <QLocale>

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace surafolio {

namespace {
PressTimerFactory gPressTimers;
constexpr int kProgressSize = 28;
} // namespace

// ---- cache ----------------------------------------------------------------

PagePixmapCache &PagePixmapCache::instance() {
    static PagePixmapCache cache = [] {
        PagePixmapCache c;
        c.keep = &PageBuild::held;
        return c;
    }();
    [[maybe_unused]] static const bool floored = (surafolio::IdleRelease::addFloor([] {
                                                      cache.releaseToFloor();
                                                      surafolio::dropSpareCanvas();
                                                  }),
                                                  true);
    return cache;
}

const PagePixmapCache::Entry *PagePixmapCache::peek(int page) const {
    const auto it = _entries.constFind(page);
    return it == _entries.constEnd() ? nullptr : &*it;
}

PagePixmapCache::Entry *PagePixmapCache::find(int page, size_t key) {
    auto it = _entries.find(page);
    if (it == _entries.end() || it->key != key)
        return nullptr;
    _order.removeOne(page);
    _order.push_back(page);
    return &*it;
}

namespace {
qsizetype pixmapBytes(const QPixmap &pm) {
    return qsizetype(pm.width()) * pm.height() * std::max(1, pm.depth() / 8);
}
} // namespace

int PagePixmapCache::firstToGo() const {
    for (int page : _order)
        if (!keep || !keep(page))
            return page;
    return -1;
}

void PagePixmapCache::drop(int page) {
    _order.removeOne(page);
    if (const auto old = _entries.find(page); old != _entries.end()) {
        _bytes -= pixmapBytes(old->pixmap);
        _entries.erase(old);
    }
}

void PagePixmapCache::releaseToFloor() {
    while (_order.size() > surafolio::CacheBudgets::kPagePixmapMinPages) {
        const int page = firstToGo();
        if (page < 0)
            break;
        drop(page);
    }
}

PagePixmapCache::Entry &PagePixmapCache::put(int page, Entry e) {
    if (this == &instance())
        surafolio::IdleRelease::active(); // a page drawn: reading goes on, by hand or scrolling itself
    if (auto it = _entries.find(page); it != _entries.end()) {
        _bytes -= pixmapBytes(it->pixmap);
        _entries.erase(it);
    }
    _order.removeOne(page);
    _bytes += pixmapBytes(e.pixmap);
    while (_bytes > budget && _order.size() >= surafolio::CacheBudgets::kPagePixmapMinPages) {
        const int old = firstToGo();
        if (old < 0)
            break;
        drop(old);
        releaseFreedHeapWhenIdle();
    }
    _order.push_back(page);
    return _entries[page] = std::move(e);
}

QPixmap PagePixmapCache::recycle(QSize pixels) {
    if (_order.size() < surafolio::CacheBudgets::kPagePixmapMinPages)
        return {};
    const int page = firstToGo();
    const auto oldest = _entries.find(page);
    if (oldest == _entries.end() || oldest->pixmap.size() != pixels)
        return {};
    const qsizetype bytes = pixmapBytes(oldest->pixmap);
    if (_bytes + bytes <= budget)
        return {};
    QPixmap pixmap = std::move(oldest->pixmap);
    _bytes -= bytes;
    _entries.erase(oldest);
    _order.removeOne(page);
    return pixmap;
}

// ---- scroll view ----------------------------------------------------------------

PageScrollArea::PageScrollArea(QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
}

void PageScrollArea::wheelEvent(QWheelEvent *e) {
    if (e->modifiers() & Qt::ControlModifier) {
        e->ignore(); // zoom belongs to the screen
        return;
    }
    // At either end the wheel goes on to the page view, which turns the page.
    QScrollArea::wheelEvent(e);
}

// ---- shared press handling ------------------------------------------------------

void PageCanvasBase::setPressTimerFactory(PressTimerFactory f) {
    gPressTimers = std::move(f);
}

PageCanvasBase::PageCanvasBase(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                               QWidget *parent)
    : QWidget(parent), _src(src), _session(session), _pageIndex(pageIndex), _inputs(std::move(inputs)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _recognizer = std::make_unique<TapLongPressRecognizer>(gPressTimers ? gPressTimers : qtPressTimers());
    _markTimer.setSingleShot(true);
    _markTimer.setInterval(500);
    connect(&_markTimer, &QTimer::timeout, this, [this] {
        _markFired = true;
        if (_markAyah)
            ayahLongPress(*_markAyah, mapToGlobal(_pressPos));
    });
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("_pageViewBuild") ||
            channel == MushafState::selectionChannel(_pageIndex) ||
            channel == QLatin1String("word_info_data") || channel == QLatin1String("bookmarks") ||
            channel.isEmpty())
            update();
    });
    connect(src, &MushafPageSource::pageReady, this, [this](int page) {
        if (page == pageNumber()) {
            invalidateLayout();
            update();
        }
    });
    connect(src, &MushafPageSource::fontsReady, this, [this](int page) {
        if (page == pageNumber()) {
            invalidateLayout();
            update();
        }
    });
    // A font let go before or after this page was drawn: it is asked for
    // again when the page next needs it (a page waiting for it would
    // otherwise wait for a load nobody started).
    connect(src, &MushafPageSource::fontsDropped, this, [this](int page) {
        if (page != pageNumber())
            return;
        _fontsRequested = false;
        if (_waitingSince.isValid()) // waiting for it now: ask at once
            update();
    });
    connect(src, &MushafPageSource::loaded, this, qOverload<>(&QWidget::update));
    if (QuranCtrl *quran = session->quran())
        connect(quran, &QuranCtrl::centerLineRequested, this,
                [this](int anchor, int ms) { centerLine(anchor, ms); });
}

void PageCanvasBase::askForReadings(const PageGeometry &g) {
    if (_inputs.look.tajweed || _session->tenRecitationsTab() != 1) {
        _readingsSurahs.clear();
        _readingsRevision = -1;
        return;
    }
    QSet<int> surahs;
    for (const auto &row : g.rows)
        for (const auto &w : row.words)
            surahs.insert(w.word.surah);
    QList<int> sorted(surahs.begin(), surahs.end());
    std::sort(sorted.begin(), sorted.end());
    const int revision = _session->readingsRevision();
    if (sorted.isEmpty() || (sorted == _readingsSurahs && revision == _readingsRevision))
        return;
    _readingsSurahs = sorted;
    _readingsRevision = revision;
    QPointer<PageCanvasBase> self(this);
    QTimer::singleShot(0, this, [self, surahs] {
        if (self)
            self->_session->prewarmReadings(surahs);
    });
}

bool PageCanvasBase::centerLine(int anchorKey, int durationMs) {
    const PageGeometry *g = geometry();
    QuranCtrl *quran = _session->quran();
    if (!g || !quran || !isVisible())
        return false;
    for (const auto &row : g->rows) {
        if (row.row.kind != PageRow::Kind::line || row.words.isEmpty() ||
            quran->lineAnchorKey(row.words.first().word.wordId) != anchorKey)
            continue;
        const QPointF centre = pageToWidget().mapRect(row.rect).center();
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            if (!area)
                continue;
            QScrollBar *bar = area->verticalScrollBar();
            const int y = int(mapTo(area->viewport(), centre).y());
            const int target =
                std::clamp(bar->value() + y - area->viewport()->height() / 2, bar->minimum(), bar->maximum());
            if (target == bar->value())
                continue;
            auto *anim = new QPropertyAnimation(bar, "value", bar);
            anim->setDuration(durationMs);
            anim->setEasingCurve(QEasingCurve::InOutCubic);
            anim->setEndValue(target);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
        return true;
    }
    return false;
}

void PageCanvasBase::setInputs(const PageInputs &inputs) {
    _inputs = inputs;
    update();
}

bool PageCanvasBase::ensureReady() {
    // Bookmarks and the tajweed switch are read live from the session.
    _inputs.look.bookmarkedAyahs = _session->bookmarkedAyahs();
    _inputs.look.tajweed = _session->isTajweedEnabled();
    if (!_src->isLoaded())
        return false;
    if (_src->usesPageFonts() && !_src->isFontReady(pageNumber())) {
        if (!_fontsRequested) {
            _fontsRequested = true;
            QPointer<PageCanvasBase> self(this);
            // After this frame: fonts for the page and five on each side.
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                // Its font is read while the page works out its look.
                self->_src->ensurePagesLoadedWhile(self->pageNumber(), 5, [self] {
                    if (self)
                        self->expectLook();
                });
                self->whileFontLoads();
            });
        }
        return false;
    }
    return true;
}

void PageCanvasBase::paintProgress(QPainter &p) {
    if (!_waitingSince.isValid())
        _waitingSince.start();
    const qint64 left = kProgressDelayMs - _waitingSince.elapsed();
    if (left > 0) {
        if (!_ringDue) {
            _ringDue = true;
            QTimer::singleShot(int(left), this, [this] {
                _ringDue = false;
                update();
            });
        }
        return;
    }
    ++_progressPaints;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(withAlpha(_inputs.look.primary, 0.8), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r(width() / 2.0 - kProgressSize / 2.0, height() / 2.0 - kProgressSize / 2.0, kProgressSize,
                   kProgressSize);
    p.drawArc(r, 90 * 16, -270 * 16);
    p.restore();
}

void PageCanvasBase::pageTap() {
    if (_inputs.onPagePress) {
        _inputs.onPagePress();
        return;
    }
    _session->setShowMenu(false);
    _session->showControlToggle();
}

void PageCanvasBase::ayahLongPress(int ayahUq, QPointF globalPos) {
    if (auto b = _session->bookmarkFor(ayahUq)) {
        _session->removeBookmark(b->id);
        // Removal by a long press is easy to do by mistake: offer it back.
        QPointer<MushafState> session(_session);
        const QColor colour = b->color;
        const bool arabic = QLocale().language() == QLocale::Arabic;
        showActionSnackBar(
            this, arabic ? QStringLiteral("أُزيلت العلامة") : QStringLiteral("Bookmark removed"),
            arabic ? QStringLiteral("تراجع") : QStringLiteral("Undo"), [session, ayahUq, colour] {
                if (session && !session->bookmarkFor(ayahUq))
                    session->saveBookmark(ayahUq, colour);
            });
        return;
    }
    _session->toggleAyahSelection(ayahUq);
    _session->setKeyboardAyah(ayahUq);
    _session->setShowMenu(false);
    const auto ayah = _src->ayahByUq(ayahUq);
    if (ayah && _inputs.showAyahMenu)
        _inputs.showAyahMenu(*ayah, this, _pageIndex, globalPos);
}

QList<int> PageCanvasBase::ayahsHere() const {
    QList<int> out;
    if (const PageGeometry *g = geometry())
        for (const RowGeom &row : g->rows)
            for (const WordBox &w : row.words)
                if (w.word.ayahUq > 0)
                    out << w.word.ayahUq;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool PageCanvasBase::openAyahMenu(int ayahUq) {
    const QList<int> here = ayahsHere();
    if (here.isEmpty() || !_inputs.showAyahMenu)
        return false;
    if (!here.contains(ayahUq))
        ayahUq = keyboardAyahHere();
    const auto ayah = _src->ayahByUq(ayahUq);
    if (!ayah)
        return false;
    _session->setKeyboardAyah(ayahUq);
    if (_session->selectedAyahs() != QList<int>{ayahUq}) {
        _session->clearSelection();
        _session->toggleAyahSelection(ayahUq);
    }
    const QRectF at = ayahGlobalRect(ayahUq);
    _inputs.showAyahMenu(*ayah, this, _pageIndex,
                         at.isEmpty() ? QPointF(mapToGlobal(rect().center())) : at.center());
    return true;
}

int PageCanvasBase::keyboardAyahHere(bool *found) const {
    const QList<int> here = ayahsHere();
    if (found)
        *found = true;
    // The ayah selected on the page, else the one the reader was brought to.
    for (int uq : _session->selectedAyahs())
        if (here.contains(uq))
            return uq;
    if (here.contains(_session->keyboardAyah()))
        return _session->keyboardAyah();
    if (found)
        *found = false;
    return here.value(0);
}

QRectF PageCanvasBase::ayahGlobalRect(int ayahUq) const {
    const PageGeometry *g = geometry();
    if (!g)
        return {};
    QRectF r;
    for (const auto &row : g->rows)
        for (const auto &w : row.words)
            if (w.word.ayahUq == ayahUq)
                r = r.united(pageToWidget().mapRect(w.range()));
    if (r.isEmpty())
        return {};
    return r.translated(mapToGlobal(QPointF(0, 0)));
}

std::optional<AyahPlace> PageCanvasBase::ayahPlace(int ayahUq) {
    const auto ayah = _src->isLoaded() ? _src->ayahByUq(ayahUq) : std::nullopt;
    if (!ayah || ayah->page != pageNumber())
        return std::nullopt;
    const PageGeometry *g = layoutNow();
    if (!g)
        return std::nullopt;
    QRectF r;
    for (const auto &row : g->rows)
        for (const auto &w : row.words)
            if (w.word.ayahUq == ayahUq)
                r = r.united(w.range());
    if (r.isEmpty())
        return std::nullopt;
    return AyahPlace{this, layoutToWidget().mapRect(r).toAlignedRect().intersected(rect())};
}

void PageCanvasBase::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton) {
        // With a mouse, the secondary button is the long press: the ayah under it gets its menu.
        const PageGeometry *g = geometry();
        const WordBox *hit = g ? g->hit(pageToWidget().inverted().map(e->position())) : nullptr;
        if (hit) {
            _recognizer->cancel();
            _session->clearSelectedWord();
            ayahLongPress(hit->word.ayahUq, e->globalPosition());
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    _pressPos = e->position();
    _dragging = false;
    _markAyah.reset();
    _markFired = false;
    const PageGeometry *g = geometry();
    bool onMark = false;
    const WordBox *hit = g ? g->hit(pageToWidget().inverted().map(e->position()), &onMark) : nullptr;
    auto &r = *_recognizer;
    r.onHoldStart = r.onHoldTap = r.onPagePress = r.toggleControls = nullptr;
    r.onLongPressStart = nullptr;
    if (hit && onMark) {
        // The end mark answers to a long press only; its taps go to the page.
        if (!hit->markIsIcon) {
            _markAyah = hit->word.ayahUq;
            _markTimer.start();
        }
        return;
    }
    if (!hit) {
        _headerSurah = 0;
        const QPointF pt = pageToWidget().inverted().map(e->position());
        if (g)
            for (const auto &row : g->rows)
                if (row.row.kind == PageRow::Kind::surahHeader && row.rect.contains(pt))
                    _headerSurah = row.row.surah;
        return;
    }
    const PageWord word = hit->word;
    QPointer<PageCanvasBase> self(this);
    r.onHoldStart = [self, word] {
        if (self)
            self->_session->setSelectedWord(word);
    };
    r.onHoldTap = [self, word] {
        if (!self || !self->_inputs.showWordInfo)
            return;
        QWidget *sheet = self->_inputs.showWordInfo(word, self);
        // The held word stays marked while its sheet is open.
        if (!sheet) {
            self->_session->clearSelectedWord();
            return;
        }
        QPointer<MushafState> session(self->_session);
        QObject::connect(sheet, &QObject::destroyed, self, [self, session] {
            if (self && session)
                session->clearSelectedWord();
        });
    };
    r.onLongPressStart = [self, word](QPointF global) {
        if (!self)
            return;
        self->_session->clearSelectedWord();
        self->ayahLongPress(word.ayahUq, global);
    };
    r.onPagePress = _inputs.onPagePress;
    r.toggleControls = [self] {
        if (self) {
            self->_session->setShowMenu(false);
            self->_session->showControlToggle();
        }
    };
    r.pointerDown(e->globalPosition());
    _recognizer->holdDelay = 150;
}

void PageCanvasBase::mouseMoveEvent(QMouseEvent *e) {
    // A drag is a page swipe, not a press on a word: it goes on to the page view.
    if (_dragging || (e->position() - _pressPos).manhattanLength() > 12) {
        if (!_dragging) {
            _recognizer->cancel();
            _markTimer.stop();
            _markAyah.reset();
            _dragging = true;
        }
        e->ignore();
    }
}

void PageCanvasBase::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    if (_dragging) {
        _dragging = false;
        _recognizer->onHoldStart = nullptr;
        e->ignore();
        return;
    }
    if (_markAyah || _markFired) {
        const bool fired = _markFired;
        _markTimer.stop();
        _markAyah.reset();
        _markFired = false;
        if (!fired)
            pageTap();
        return;
    }
    if (_recognizer->onHoldStart) {
        _recognizer->pointerUp();
        return;
    }
    if (_headerSurah > 0) {
        const int surah = std::exchange(_headerSurah, 0);
        if (_inputs.showSurahInfo)
            _inputs.showSurahInfo(surah, this);
        return;
    }
    // Nothing under the press (between glyphs, the bookmark icon): the page's own tap.
    if ((e->position() - _pressPos).manhattanLength() <= 12) {
        auto *scroll = AutoScrollCtrl::instanceOrNull();
        if (scroll && scroll->state().isActive && !scroll->state().isManualScroll)
            scroll->togglePause();
        else
            pageTap();
    }
}

// ---- fixed page ---------------------------------------------------------------

qreal PageBuild::lineFontSize(int pageIndex, QSizeF window) {
    const ScreenScale scale(window);
    if (scale.isLandscape())
        return 100;
    // Pages 1 and 2 have short, centred lines and a larger hand.
    const qreal base = pageIndex < 2 ? 24 : 20;
    return base * scale.heightFactor();
}

QMarginsF PageBuild::pageInsets(int pageIndex, QSizeF window) {
    if (pageIndex <= 1) {
        const bool landscape = window.width() > window.height();
        const qreal side = 0.08 * window.width();
        const qreal vertical = landscape ? 0.01 * window.height() : 0.16 * window.width();
        return {side, vertical, side, vertical};
    }
    return {8, 0, 8, 0};
}

QSizeF PageBuild::fullPageSize(QSizeF window) {
    return PagePainter::fullPageSize(lineFontSize(2, window));
}

qreal PageBuild::fullPageScale(QSizeF box, QSizeF window) {
    const QSizeF full = fullPageSize(window);
    const QRectF room = QRectF(QPointF(), box).marginsRemoved(pageInsets(2, window));
    return std::max(0.0, std::min({1.0, room.width() / full.width(), room.height() / full.height()}));
}

namespace {
QSet<PageBuild *> &livePages() {
    static auto *pages = new QSet<PageBuild *>; // outlives the pages destroyed at exit
    return *pages;
}
} // namespace

PageBuild::PageBuild(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                     QWidget *parent)
    : PageCanvasBase(src, session, pageIndex, std::move(inputs), parent) {
    _prepareTimer.setSingleShot(true);
    connect(&_prepareTimer, &QTimer::timeout, this, &PageBuild::prepareGlyphs);
    livePages().insert(this);
}

PageBuild::~PageBuild() {
    livePages().remove(this);
    stopPreparing();
}

bool PageBuild::held(int pageNumber) {
    for (PageBuild *p : std::as_const(livePages()))
        if (p->pageNumber() == pageNumber &&
            (p->_awaited || (p->isVisible() && !p->visibleRegion().isEmpty())))
            return true;
    return false;
}

const PageGeometry *PageBuild::geometry() const {
    return _geometry ? &*_geometry : nullptr;
}

void PageBuild::registerLineAnchors(const PageGeometry &g) {
    QuranCtrl *quran = _session->quran();
    if (!quran)
        return;
    // Each line is known by its first word; an ayah by the first line of this page that begins with it.
    QSet<int> ayahsBound;
    for (const auto &row : g.rows) {
        if (row.row.kind != PageRow::Kind::line || row.words.isEmpty())
            continue;
        const PageWord &first = row.words.first().word;
        QList<int> keys;
        for (const auto &w : row.words)
            keys << w.word.surah * 1000000 + w.word.ayah * 1000 + w.word.word;
        quran->lineAnchorKey(first.wordId);
        quran->registerLineWords(first.wordId, keys, pageNumber());
        if (!ayahsBound.contains(first.ayahUq)) {
            ayahsBound.insert(first.ayahUq);
            quran->bindAyahAnchorToLine(first.ayahUq, first.wordId);
        }
    }
}
QTransform PageBuild::pageToWidget() const {
    return _toWidget;
}

const PageGeometry *PageBuild::layoutNow() {
    if (size().isEmpty() || !_src->isLoaded() || (_src->usesPageFonts() && !_src->isFontReady(pageNumber())))
        return nullptr;
    const QVector<PageRow> rows = _src->rows(pageNumber());
    if (rows.isEmpty())
        return nullptr;
    return &fit(rows).geometry;
}

size_t PageBuild::lookKey(qreal dpr) const {
    size_t h = _inputs.look.hash();
    auto mix = [&](auto v) { h ^= qHash(v) + 0x9e3779b9 + (h << 6) + (h >> 2); };
    mix(width());
    mix(height());
    mix(qRound(dpr * 100));
    mix(_pageIndex);
    mix(qRound(_session->scaleFactor() * 100));
    return h;
}

const PageBuild::Fitted &PageBuild::fit(const QVector<PageRow> &rows) {
    const QSizeF window = ScreenScale::current().window();
    const size_t key = qHashMulti(lookKey(devicePixelRatioF()), window.width(), window.height());
    if (key == _fittedKey && !_fitted.geometry.rows.isEmpty())
        return _fitted;
    Fitted &f = _fitted;
    _fittedKey = key;
    f.geometry =
        PagePainter::layoutFixed(*_src, pageNumber(), rows, lineFontSize(_pageIndex, window), _inputs.look);
    const QRectF avail = QRectF(rect()).marginsRemoved(pageInsets(_pageIndex, window));
    const QSizeF gs = f.geometry.size;
    qreal s = std::min({1.0, avail.width() / gs.width(), avail.height() / gs.height()});
    if (_pageIndex <= 1) {
        // The opening pages hold a few short lines at a larger size: drawn in
        // the hand a full ordinary page has in this space, they keep the hand
        // of the others instead of filling the space (or shrinking into their
        // margins), in the paged views and the scrolled list alike.
        const qreal hand = lineFontSize(2, window) * fullPageScale(size(), window);
        s = std::min({hand / f.geometry.fontSize, avail.width() / gs.width(), avail.height() / gs.height()});
    }
    f.toWidget = QTransform::fromTranslate(avail.center().x() - gs.width() * s / 2,
                                           avail.center().y() - gs.height() * s / 2)
                     .scale(s, s);
    return f;
}

qreal PageBuild::devicePixelSize(const Fitted &f) const {
    return f.geometry.fontSize * f.toWidget.m11() * devicePixelRatioF();
}

size_t PageBuild::glyphKey(const Fitted &f) const {
    // The font's identity too: images made for a font that was dropped and
    // loaded again do not serve the new one.
    return qHashMulti(0, pageNumber(), _src->fontIdentity(pageNumber()), qRound(devicePixelSize(f) * 4),
                      int(glyphVariant(_inputs.look.isDark, _inputs.look.tajweed)),
                      _inputs.look.textColor.rgba());
}

QRect PageBuild::pixmapBounds(const Fitted &f) const {
    // The page and a margin of one line size for the ink that hangs past
    // it: a wide window leaves most of the widget to the paper.
    const qreal margin = f.geometry.fontSize * f.toWidget.m11();
    return f.toWidget.mapRect(QRectF(QPointF(), f.geometry.size))
               .adjusted(-margin, -margin, margin, margin)
               .toAlignedRect() &
           rect();
}

QRect PageBuild::canvasBounds(const Fitted &f) const {
    const QRect exact = pixmapBounds(f);
    if (_pageIndex <= 1)
        return exact; // the opening pages: short centred lines in a hand of their own
    // A page is laid out to the line's measure; the glyph advances its font
    // brings make a line run past it by under half a percent on any page,
    // which only shrinks the page in its box. Fitted to the measure and one
    // percent more, the bounds hold the page with or without its font, and
    // every page with as many headers has the same pixmap.
    const QSizeF window = ScreenScale::current().window();
    const qreal px = f.geometry.fontSize;
    const QSizeF nominal(PagePainter::fullPageSize(px).width(), f.geometry.size.height());
    const QRectF avail = QRectF(rect()).marginsRemoved(pageInsets(_pageIndex, window));
    const qreal s = std::min({1.0, avail.width() / nominal.width(), avail.height() / nominal.height()});
    const QSizeF page(nominal.width() * 1.01 * s, nominal.height() * s);
    const qreal margin = px * s;
    const QRect bounds = QRectF(avail.center() - QPointF(page.width() / 2, page.height() / 2), page)
                             .adjusted(-margin, -margin, margin, margin)
                             .toAlignedRect() &
                         rect();
    return bounds.contains(exact) ? bounds : exact;
}

void PageBuild::clearCanvasAhead(const Fitted &f) {
    // Not for a page drawn already, nor again for a canvas of that size.
    const PagePixmapCache::Entry *drawn = PagePixmapCache::instance().peek(pageNumber());
    if (drawn && drawn->key == lookKey(devicePixelRatioF()))
        return;
    const QSize pixels = canvasBounds(f).size().expandedTo(QSize(1, 1)) * devicePixelRatioF();
    if (_canvasPending ? _canvasPixels == pixels : _canvas.size() == pixels)
        return;
    const quint64 request = ++_canvasRequest;
    _canvas = {};
    _canvasPixels = pixels;
    // A spare made ahead is taken here: a worker handing it over came
    // after the page's glyph images when they had every worker's help.
    if (QImage spare = surafolio::takeSpareCanvas(pixels); !spare.isNull()) {
        _canvas = std::move(spare);
        _canvasPending = false;
        if (auto paint = std::exchange(_paintAfterCanvas, {}))
            QTimer::singleShot(0, this, paint);
        return;
    }
    _canvasPending = true;
    // Ahead of other queued work, behind only the page a view waits for.
    surafolio::runOnPool(
        surafolio::workPool(), surafolio::kCanvasPriority, this,
        [pixels] { return surafolio::clearedCanvas(pixels); },
        [this, request](const std::shared_ptr<QImage> &canvas, const std::exception_ptr &) {
            if (request != _canvasRequest)
                return; // dropped, or another size asked for meanwhile
            _canvasPending = false;
            if (canvas)
                _canvas = std::move(*canvas);
            if (auto paint = std::exchange(_paintAfterCanvas, {}))
                paint();
        });
}

QStringList PageBuild::pageGlyphs(const Fitted &f) {
    QStringList glyphs;
    for (const auto &row : f.geometry.rows)
        for (const auto &w : row.words)
            glyphs << w.word.glyphs;
    return glyphs;
}

void PageBuild::stopPreparing() {
    if (_prepareStop)
        _prepareStop->store(true);
    _prepareStop.reset();
}

void PageBuild::schedulePrepare(int delayMs) {
    // Each resize step starts the wait again.
    _prepareTimer.start(delayMs);
}

void PageBuild::invalidateLayout() {
    // The page's font or blocks arrived: its glyphs are prepared at once
    // (while a resize rests, once it has).
    _fittedKey = 0;
    if (_resizing)
        schedulePrepare(kResizePrepareDelayMs);
    else
        prepareGlyphs();
}

bool PageBuild::glyphsPrepared() const {
    return _prepared && !_prepareTimer.isActive();
}

void PageBuild::prepareGlyphs() {
    _prepareTimer.stop();
    _resizing = false;
    if (!ensureReady() || size().isEmpty())
        return; // the font's arrival calls again
    const QVector<PageRow> rows = _src->rows(pageNumber());
    if (rows.isEmpty())
        return;
    const Fitted &f = fit(rows);
    const size_t key = glyphKey(f);
    if (key == _preparedKey && (_prepared || _prepareStop))
        return;
    stopPreparing();
    _preparedKey = key;
    _prepared = false;
    const QStringList glyphs = pageGlyphs(f);
    // The pixmap's memory, cleared on a worker while the glyphs are drawn
    // (unless the page is drawn already, or it was while the font loaded).
    clearCanvasAhead(f);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    _prepareStop = stop;
    _src->prepareGlyphs(pageNumber(), glyphs, devicePixelSize(f),
                        glyphVariant(_inputs.look.isDark, _inputs.look.tajweed), _inputs.look.textColor, stop)
        .then(this, [this, stop] {
            const auto paint = [this, stop] {
                if (stop->load())
                    return; // a later size or look asked for other images
                _prepared = true;
                _prepareStop.reset();
                // The pixmap is painted while the loop is idle, so turning to
                // this page only copies it. Images the cache could not keep are
                // filled from outlines rather than waited for.
                _paintWithoutImages = true;
                const bool painted = ensureCached();
                _paintWithoutImages = false;
                if (painted) {
                    dropCanvas(); // drawn, now or before: nothing paints into it any more
                    update();
                }
            };
            // Images that were in already end the preparation at once: the
            // pixmap still waits for a later turn of the loop, so laying the
            // page out and painting it never fall in one frame. A page ahead
            // of the view waits for its memory too, cleared on a worker:
            // fresh memory touched first on this thread costs the frame it
            // falls in a page fault every few kilobytes (a page of pixels
            // took 10 to 50 ms). The page on screen is not kept waiting.
            if (_canvasPending && visibleRegion().isEmpty())
                _paintAfterCanvas = paint;
            else
                QTimer::singleShot(0, this, paint);
        });
}

void PageBuild::dropCanvas() {
    _canvas = {};
    _canvasPending = false;
    ++_canvasRequest;
}

bool PageBuild::readyToDraw() {
    if (!ensureReady() || size().isEmpty())
        return false;
    const PagePixmapCache::Entry *entry = PagePixmapCache::instance().peek(pageNumber());
    return entry && entry->key == lookKey(devicePixelRatioF());
}

PagePixmapCache::Entry *PageBuild::drawnWithoutFont() {
    if (!_src->isLoaded() || size().isEmpty())
        return nullptr;
    PagePixmapCache::Entry *entry =
        PagePixmapCache::instance().find(pageNumber(), lookKey(devicePixelRatioF()));
    if (!entry)
        return nullptr;
    // Painting a changed line needs the font.
    for (int i = 0; i < entry->geometry.rows.size(); ++i) {
        const RowGeom &row = entry->geometry.rows[i];
        if (row.row.kind == PageRow::Kind::line &&
            PagePainter::decorFor(row, *_session, _inputs.look).fingerprint() != entry->lineFingerprints[i])
            return nullptr;
    }
    return entry;
}

PagePixmapCache::Entry *PageBuild::ensureCached() {
    // A page on screen whose font was let go (the fonts held are bounded, and
    // a jump loads those around the page asked for) keeps its picture while
    // the font loads again: the pages a far jump keeps in sight went bare.
    if (!ensureReady())
        return drawnWithoutFont();
    if (size().isEmpty())
        return nullptr;
    const qreal dpr = devicePixelRatioF();
    const size_t key = lookKey(dpr);
    auto &cache = PagePixmapCache::instance();
    PagePixmapCache::Entry *entry = cache.find(pageNumber(), key);
    if (!entry) {
        const QVector<PageRow> rows = _src->rows(pageNumber());
        if (rows.isEmpty())
            return nullptr;
        const Fitted &f = fit(rows);
        const bool imagesIn = _src->hasGlyphImages(pageNumber(), pageGlyphs(f), devicePixelSize(f),
                                                   glyphVariant(_inputs.look.isDark, _inputs.look.tajweed),
                                                   _inputs.look.textColor);
        if (_prepared && glyphKey(f) == _preparedKey && !imagesIn && !_paintWithoutImages)
            _prepared = false; // the image cache let them go: made again below
        // A look or size the images were not made for asks for new ones.
        if ((glyphKey(f) != _preparedKey || (!_prepared && !_prepareStop)) && !_prepareTimer.isActive())
            schedulePrepare(0);
        // The page is drawn from its glyph images only: until they are in it
        // keeps its progress ring, and the preparation's end paints it. While
        // a window is being resized the outlines fill in, so it never blanks;
        // a preparation that could not keep every image paints with what it has.
        if (!imagesIn && !_paintWithoutImages && !_resizing)
            return nullptr;
        PagePixmapCache::Entry e;
        e.key = key;
        e.geometry = f.geometry;
        e.toWidget = f.toWidget;
        const QRect bounds = canvasBounds(f);
        e.origin = bounds.topLeft();
        const QSize pixels = bounds.size().expandedTo(QSize(1, 1)) * dpr;
        e.pixmap = cache.recycle(pixels);
        if (e.pixmap.isNull() && _canvas.size() != pixels)
            _canvas = surafolio::takeSpareCanvas(pixels); // the one asked of a worker is not in yet
        if (e.pixmap.isNull() && _canvas.size() == pixels) {
            // Cleared by a worker: fresh memory is first touched there, not in this frame.
            e.pixmap = QPixmap::fromImage(std::exchange(_canvas, {}), Qt::NoFormatConversion);
            dropCanvas();
        } else {
            if (e.pixmap.isNull())
                e.pixmap = QPixmap(pixels);
            e.pixmap.fill(Qt::transparent);
            // A page's worth of memory that nothing will paint into now: an
            // unused canvas stayed with its page as long as the page was built.
            dropCanvas();
        }
        e.pixmap.setDevicePixelRatio(dpr);
        e.lineFingerprints.resize(e.geometry.rows.size());
        e.inkFingerprints.resize(e.geometry.rows.size());
        registerLineAnchors(e.geometry);
        QPainter pp(&e.pixmap);
        pp.setTransform(e.toPixmap());
        QVector<LineDecor> decors;
        for (int i = 0; i < e.geometry.rows.size(); ++i) {
            decors.push_back(PagePainter::decorFor(e.geometry.rows[i], *_session, _inputs.look));
            e.lineFingerprints[i] = decors[i].fingerprint();
            e.inkFingerprints[i] = decors[i].inkFingerprint();
        }
        // Bands of every row under the text of every row: a line's marks may reach into its neighbours.
        for (unsigned layer : {PagePainter::bands, PagePainter::blanks, PagePainter::ink, PagePainter::masks})
            for (int i = 0; i < e.geometry.rows.size(); ++i)
                PagePainter::paintRow(pp, *_src, e.geometry, e.geometry.rows[i], _inputs.look, decors[i],
                                      layer);
        pp.end();
        ++cache.fullPaints;
        return &cache.put(pageNumber(), std::move(e));
    }
    // Only lines whose highlights changed are painted again, and their
    // neighbours when a line's own glyphs changed: its ink reaches into them.
    const int count = int(entry->geometry.rows.size());
    QVector<LineDecor> decors(count);
    QVector<bool> dirty(count, false);
    for (int i = 0; i < count; ++i) {
        const RowGeom &row = entry->geometry.rows[i];
        if (row.row.kind != PageRow::Kind::line)
            continue;
        decors[i] = PagePainter::decorFor(row, *_session, _inputs.look);
        if (decors[i].fingerprint() == entry->lineFingerprints[i])
            continue;
        dirty[i] = true;
        if (decors[i].inkFingerprint() != entry->inkFingerprints[i])
            for (int j : {i - 1, i + 1})
                if (j >= 0 && j < count)
                    dirty[j] = true;
    }
    QPainter pp;
    for (int i = 0; i < count; ++i) {
        if (!dirty[i])
            continue;
        const RowGeom &row = entry->geometry.rows[i];
        // The row's band across the whole pixmap, and past the page for the
        // first and the last row: ink hangs out there too.
        constexpr qreal far = 1e6;
        QRectF band = row.rect;
        band.setLeft(-far);
        band.setRight(far);
        if (i == 0)
            band.setTop(-far);
        if (i == count - 1)
            band.setBottom(far);
        if (!pp.isActive())
            pp.begin(&entry->pixmap);
        pp.setTransform(entry->toPixmap());
        pp.setClipRect(band);
        pp.setCompositionMode(QPainter::CompositionMode_Clear);
        pp.fillRect(band, Qt::transparent);
        pp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        PagePainter::paintRow(pp, *_src, entry->geometry, row, _inputs.look, decors[i], PagePainter::bands);
        // The neighbours' blanks and ink inside this row were cleared with it: draw them again over the band.
        for (unsigned layer : {PagePainter::blanks, PagePainter::ink})
            for (int j = std::max(0, i - 1); j <= std::min(count - 1, i + 1); ++j)
                PagePainter::paintRow(pp, *_src, entry->geometry, entry->geometry.rows[j], _inputs.look,
                                      decors[j], layer);
        PagePainter::paintRow(pp, *_src, entry->geometry, row, _inputs.look, decors[i], PagePainter::masks);
        entry->lineFingerprints[i] = decors[i].fingerprint();
        entry->inkFingerprints[i] = decors[i].inkFingerprint();
        ++cache.linePaints;
    }
    return entry;
}

void PageBuild::resizeEvent(QResizeEvent *e) {
    // The first size is prepared at once; later ones once the resize rests.
    _resizing = e->oldSize().isValid() && !e->oldSize().isEmpty();
    schedulePrepare(_resizing ? kResizePrepareDelayMs : 0);
}

void PageBuild::paintEvent(QPaintEvent *) {
    QPainter p(this);
    _geometry.reset();
    PagePixmapCache::Entry *entry = ensureCached();
    _paintedPage = entry != nullptr;
    if (!entry) {
        paintProgress(p);
        return;
    }
    contentPainted();
    _geometry = entry->geometry; // shared, not copied
    _toWidget = entry->toWidget;
    p.drawPixmap(entry->origin, entry->pixmap);
    askForReadings(entry->geometry);
}

void PageBuild::whileFontLoads() {
    // This thread has nothing else to do for the page until its font is in:
    // its surah headers and ayah numbers, which need no page font, are drawn
    // now instead of in its first paint. The fit made without the font has
    // the scale the page is painted at.
    if (!_fitted.geometry.rows.isEmpty()) {
        const qreal deviceScale = _fitted.toWidget.m11() * devicePixelRatioF();
        PagePainter::prepareHeaders(*_src, _fitted.geometry, deviceScale, _inputs.look);
        PagePainter::prepareMarks(_fitted.geometry, deviceScale, _inputs.look);
    }
}

void PageBuild::expectLook() {
    if (size().isEmpty() || !_src->isLoaded())
        return;
    const QVector<PageRow> rows = _src->rows(pageNumber());
    if (rows.isEmpty())
        return;
    // Laid out before the font is in, the page has the size it will have
    // with it (its lines fill a fixed measure); only the glyph advances are
    // missing, and they do not change the glyph size.
    const Fitted &f = fit(rows);
    _src->expectGlyphs(pageNumber(), devicePixelSize(f),
                       glyphVariant(_inputs.look.isDark, _inputs.look.tajweed), _inputs.look.textColor);
    // Its pixmap's memory is cleared meanwhile, at bounds the font does not
    // change: the font's arrival then only paints (a page beside the one
    // awaited otherwise mapped fresh memory on this thread in its frame).
    clearCanvasAhead(f);
    _fittedKey = 0; // laid out again once the font is in
}

// ---- flowing page -------------------------------------------------------------

FlowingPage::FlowingPage(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                         QWidget *parent)
    : PageCanvasBase(src, session, pageIndex, std::move(inputs), parent) {
    // The scroll view sizes the page by its height for the width only when the policy says so.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("_pageViewBuild"))
            invalidateLayout(); // the text scale may have changed
    });
}

void FlowingPage::relayout(int w) {
    // Nothing can be measured before the page's font is there.
    if (w <= 0 || !_src->isLoaded() || (_src->usesPageFonts() && !_src->isFontReady(pageNumber()))) {
        _geometry = PageGeometry{};
        _laidOutWidth = -1;
        return;
    }
    const qreal px = std::clamp<qreal>(w / 16.0, 14, 40) * _session->scaleFactor();
    _side = sidePadding(px);
    const auto rows = _src->flowRows(pageNumber());
    _geometry = PagePainter::layoutFlowing(*_src, pageNumber(), rows, px, std::max<qreal>(1, w - 2 * _side),
                                           _inputs.look);
    _laidOutWidth = w;
}

const PageGeometry *FlowingPage::layoutNow() {
    if (_laidOutWidth != width())
        relayout(width());
    return _geometry.rows.isEmpty() ? nullptr : &_geometry;
}

void FlowingPage::invalidateLayout() {
    _laidOutWidth = -1;
    updateGeometry();
}

int FlowingPage::heightForWidth(int w) const {
    auto *self = const_cast<FlowingPage *>(this);
    if (w != _laidOutWidth)
        self->relayout(w);
    return int(std::ceil(_geometry.size.height() + 2 * kTopPad));
}

void FlowingPage::resizeEvent(QResizeEvent *e) {
    if (e->size().width() != _laidOutWidth)
        relayout(e->size().width());
}

void FlowingPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    _paintedPage = false;
    if (!ensureReady()) {
        paintProgress(p);
        return;
    }
    if (_laidOutWidth != width())
        relayout(width());
    if (_geometry.rows.isEmpty()) {
        paintProgress(p);
        return;
    }
    _paintedPage = true;
    contentPainted();
    p.setTransform(pageToWidget(), true);
    // The flowing layout draws glyphs and marks, and the memorisation masks
    // over every row's ink.
    QVector<LineDecor> decors;
    for (const auto &row : _geometry.rows)
        decors << PagePainter::decorFor(row, *_session, _inputs.look);
    for (unsigned layer : {PagePainter::blanks, PagePainter::ink, PagePainter::masks})
        for (int i = 0; i < _geometry.rows.size(); ++i)
            PagePainter::paintRow(p, *_src, _geometry, _geometry.rows[i], _inputs.look, decors[i], layer);
    askForReadings(_geometry);
}

// ---- the page -------------------------------------------------------------------

QuranFontsPage::QuranFontsPage(MushafPageSource *src, MushafState *session, int pageIndex, PageInputs inputs,
                               QWidget *parent)
    : QWidget(parent), _src(src), _session(session), _pageIndex(pageIndex), _inputs(std::move(inputs)) {
    rebuild();
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("_pageViewBuild") &&
            (_session->scaleFactor() > kFlowingAbove) != _flowing)
            rebuild();
    });
}

void QuranFontsPage::rebuild() {
    _flowing = _session->scaleFactor() > kFlowingAbove;
    delete _scroll;
    delete _canvas;
    if (_flowing) {
        _scroll = new PageScrollArea(this);
        _scroll->viewport()->setAutoFillBackground(false);
        auto *flow = new FlowingPage(_src, _session, _pageIndex, _inputs);
        _scroll->setWidget(flow);
        flow->setAutoFillBackground(false); // set by the scroll view
        _canvas = flow;
        _scroll->setGeometry(rect());
        _scroll->show();
    } else {
        _canvas = new PageBuild(_src, _session, _pageIndex, _inputs, this);
        _canvas->setGeometry(rect());
        _canvas->show();
    }
}

void QuranFontsPage::resizeEvent(QResizeEvent *) {
    if (_scroll)
        _scroll->setGeometry(rect());
    else if (_canvas)
        _canvas->setGeometry(rect());
}

} // namespace surafolio

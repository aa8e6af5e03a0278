#include "pages/ayah_in_view.h"

#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/mushaf_port.h"
#include "quran/presentation/widgets/quran_page.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace surafolio {

namespace {
constexpr int kStepMs = 40;
// Kept in sight at most this long after it first was, whatever the selection does.
constexpr int kKeepMs = 5000;
} // namespace

AyahInView::AyahInView(QWidget *screen, MushafState *session, std::function<QWidget *()> pageArea,
                       std::function<QRect()> clearArea)
    : QObject(screen), _screen(screen), _session(session), _pageArea(std::move(pageArea)),
      _clearArea(std::move(clearArea)) {
    _timer.setInterval(kStepMs);
    connect(&_timer, &QTimer::timeout, this, &AyahInView::step);
    QuranCtrl *quran = session ? session->quran() : nullptr;
    if (!quran)
        return;
    quran->attachAyahView();
    connect(quran, &QuranCtrl::ayahInViewRequested, this, &AyahInView::start);
    connect(quran, &QuranCtrl::ayahShownInView, this, [this](int uq) {
        // Shown by another screen, or the wait ended by a page jump: a screen
        // in sight keeps it there while its highlight runs, a hidden one lets go.
        if (uq != _uq || _shown)
            return;
        if (_screen && _screen->isVisible()) {
            _shown = true;
            _since.restart();
        } else {
            stop();
        }
    });
    if (quran->pendingAyahInView())
        start(quran->pendingAyahInView());
}

AyahInView::~AyahInView() {
    qApp->removeEventFilter(this);
    if (_session && _session->quran())
        _session->quran()->detachAyahView();
}

void AyahInView::start(int uq) {
    if (!uq) {
        stop();
        return;
    }
    _uq = uq;
    _shown = false;
    _since.restart();
    qApp->installEventFilter(this);
    resume();
}

void AyahInView::stop() {
    _uq = 0;
    _shown = false;
    _timer.stop();
    qApp->removeEventFilter(this);
}

void AyahInView::resume() {
    if (!_uq)
        return;
    _timer.start();
    // After what the jump itself left for the event loop (a list set to the page's top).
    QTimer::singleShot(0, this, &AyahInView::step);
}

void AyahInView::confirm() {
    _shown = true;
    _since.restart();
    if (_session && _session->quran())
        _session->quran()->ayahInView(_uq);
}

QRect AyahInView::sightOf(const QWidget *w, const QWidget *screen, const QRect &clear) {
    if (!w || !screen || !w->isVisibleTo(screen) || (w != screen && !screen->isAncestorOf(w)))
        return {};
    QRect sight = clear;
    for (const QWidget *a = w == screen ? nullptr : w->parentWidget(); a && a != screen;
         a = a->parentWidget())
        sight &= QRect(a->mapTo(screen, QPoint(0, 0)), a->size());
    return sight & screen->rect();
}

QRect AyahInView::shownPart(const QWidget *w, const QRect &place, const QWidget *screen, const QRect &clear) {
    const QRect sight = sightOf(w, screen, clear);
    if (sight.isEmpty())
        return {};
    return QRect(w->mapTo(screen, place.topLeft()), place.size()) &
           QRect(w->mapTo(screen, QPoint(0, 0)), w->size()) & sight;
}

QRect AyahInView::neededPart(const QRect &place, const QRect &sight) {
    return QRect(place.topLeft(), QSize(place.width(), std::min(place.height(), sight.height())));
}

void AyahInView::bringIntoSight(QWidget *w, const QRect &place, const QWidget *screen, const QRect &clear) {
    for (QWidget *a = w->parentWidget(); a && a != screen; a = a->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(a);
        if (!area || !area->viewport()->isAncestorOf(w))
            continue;
        // The part of the viewport that shows, in its own coordinates.
        QWidget *viewport = area->viewport();
        const QPoint origin = viewport->mapTo(screen, QPoint(0, 0));
        const QRect view = (QRect(origin, viewport->size()) & clear).translated(-origin);
        if (view.isEmpty())
            continue;
        const QRect at(w->mapTo(viewport, place.topLeft()), place.size());
        const QRect need = neededPart(at, view);
        if (need.top() >= view.top() && need.bottom() <= view.bottom())
            continue;
        // The least move that shows it a quarter of the view from the edge it
        // came in at: the page around it stays the page at the top of the view.
        const int margin = std::min(view.height() / 4, std::max(0, (view.height() - need.height()) / 2));
        const int by = need.top() < view.top() || need.height() >= view.height()
                           ? need.top() - view.top() - margin
                           : need.bottom() - view.bottom() + margin;
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(std::clamp(bar->value() + by, bar->minimum(), bar->maximum()));
    }
}

void AyahInView::step() {
    QuranCtrl *quran = _session ? _session->quran() : nullptr;
    if (!_uq || !_screen || !quran) {
        stop();
        return;
    }
    if (!_screen->isVisible()) {
        _timer.stop(); // resumed when the screen is shown
        return;
    }
    // Kept in sight while the highlight runs.
    if (_shown && (!_session->isSelected(_uq) || _since.elapsed() > kKeepMs)) {
        stop();
        return;
    }
    QList<AyahPlace> places;
    if (QWidget *area = _pageArea ? _pageArea() : nullptr) {
        QList<QWidget *> widgets = area->findChildren<QWidget *>();
        widgets.prepend(area);
        for (QWidget *w : std::as_const(widgets))
            if (auto *drawn = dynamic_cast<AyahPlaces *>(w); drawn && w->isVisibleTo(_screen))
                if (const auto place = drawn->ayahPlace(_uq); place && place->widget)
                    places.push_back(*place);
    }
    const QRect clear = _clearArea ? _clearArea() & _screen->rect() : _screen->rect();
    bool inSight = !places.isEmpty();
    for (const AyahPlace &p : std::as_const(places)) {
        if (!p.widget)
            continue;
        bringIntoSight(p.widget, p.rect, _screen, clear);
        if (!p.widget)
            continue;
        const QRect need = neededPart(QRect(p.widget->mapTo(_screen, p.rect.topLeft()), p.rect.size()),
                                      sightOf(p.widget, _screen, clear));
        inSight = inSight && !need.isEmpty() && shownPart(p.widget, p.rect, _screen, clear).contains(need);
    }
    if (!_shown && (inSight || _since.elapsed() > kGiveUpMs))
        confirm();
}

bool AyahInView::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin: {
        // The reader moves on their own: the ayah is theirs to keep in sight.
        auto *w = qobject_cast<QWidget *>(watched);
        if (_uq && _screen && w && (w == _screen || _screen->isAncestorOf(w))) {
            if (!_shown)
                confirm();
            stop();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace surafolio

/*
 * Draws a modal sheet or dialog as a child covering its window, painting the barrier and the
 * panel's shape itself behind the panel's widgets. place() computes the panel's geometry from the
 * area, the content and the footer, and runs again whenever one of them changes. exec() remembers
 * who had the keyboard, shows the sheet and waits for closed(). Dismissals and results go through
 * finish(), which sets m_closed, arranges the return of focus, emits closed() and closes the
 * widget; the destructor emits it if finish() never ran. Fill the sheet before exec(), and treat
 * the pointer as dead afterwards.
 */
#include "widgets/sheet.h"

#include "widgets/app_scope.h"
#include "widgets/focus_ring.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_style.h"
#include "widgets/live_text.h"

#include "tab_cycle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <qcoro/qcorosignal.h>

namespace {
constexpr int kHandleSpace = 20; // above the body of a bottom sheet
constexpr double kBottomRadius = 24;
constexpr double kCentreRadius = 28;
constexpr const char *kAreaProperty = "sheetArea"; // set by Sheet::markArea
} // namespace

// The sheet is parented to the context's window, not to the context, so that it can cover all of
// it. The nearest marked ancestor, the context included, becomes the area the panel is placed
// over. Without a context it is a window of its own.
Sheet::Sheet(QWidget *context, std::optional<bool> dark, Placement placement)
    : QWidget(context ? context->window() : nullptr), m_placement(placement), m_dark(dark),
      m_maxWidth(placement == Placement::Bottom ? 720 : 560) {
    setObjectName(QStringLiteral("sheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
        parentWidget()->installEventFilter(this);
        for (QWidget *w = context; w && w != parentWidget(); w = w->parentWidget())
            if (w->property(kAreaProperty).toBool()) {
                m_area = w;
                w->installEventFilter(this);
                break;
            }
    } else {
        resize(480, 640);
    }

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    // The override sits on the panel alone: the barrier keeps the window's theme, and colours of
    // the sheet's content are read through m_panel.
    Kit::setThemeOverride(m_panel, m_dark);
    auto *outer = new QVBoxLayout(m_panel);
    outer->setContentsMargins(0, placement == Placement::Bottom ? kHandleSpace : 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("sheetScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // No stop of its own for Tab: the sheet scrolls by the keys it is left (keyPressEvent).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("sheetContent"));
    m_body = new QVBoxLayout(m_content);
    if (placement == Placement::Bottom) {
        m_body->setContentsMargins(20, 0, 20, 20);
        m_body->setSpacing(12);
    } else {
        m_body->setContentsMargins(24, 24, 24, 20);
        m_body->setSpacing(16);
    }
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turned it on
    // Its layout requests are how the sheet learns that the content changed height.
    m_content->installEventFilter(this);
    outer->addWidget(m_scroll);
}

// Whoever awaits the sheet resumes also when the window takes it down.
Sheet::~Sheet() {
    // finish() has already set m_closed on a sheet closed the usual way, so closed() is emitted
    // once in either case. No focus is handed back on this path.
    if (!m_closed) {
        m_closed = true;
        emit closed(false);
    }
}

void Sheet::setMaxPanelWidth(int px) {
    m_maxWidth = std::max(200, px);
    place();
}

void Sheet::setFillHeight(double share) {
    // A share of 0 goes back to the content's own height. place() uses the share for bottom sheets
    // only.
    m_fill = std::clamp(share, 0.0, 0.92);
    place();
}

void Sheet::setClearBarrier(bool clear) {
    m_clearBarrier = clear;
    update();
}

void Sheet::setRightToLeft() {
    m_panel->setLayoutDirection(Qt::RightToLeft);
}

void Sheet::followInterfaceDirection() {
    m_panel->setLayoutDirection(layoutDirection());
    // setLayoutDirection() marks the direction as set explicitly; clearing the mark afterwards
    // lets the panel inherit later changes again.
    m_panel->setAttribute(Qt::WA_SetLayoutDirection, false);
}

namespace {
// A label lays out by its text's own direction: an English title in a sheet
// kept right to left still starts at the right edge.
void alignToPanel(QLabel *label, const QWidget *panel) {
    // True only after setRightToLeft(), so that call has to come before the labels are added.
    // AlignAbsolute keeps the right edge from being mirrored.
    if (panel->testAttribute(Qt::WA_SetLayoutDirection) && panel->layoutDirection() == Qt::RightToLeft)
        label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
}
} // namespace

bool Sheet::isDarkSheet() const {
    return Kit::isDark(m_panel);
}

QColor Sheet::textColor() const {
    return Kit::color(Kit::Role::OnSurface, m_panel);
}

QLabel *Sheet::addTitle(char16_t glyph, const QString &title) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // A glyph of 0 leaves the icon out, and the title takes the whole row.
    if (glyph) {
        auto *icon = new QLabel(QString(QChar(glyph)));
        icon->setObjectName(QStringLiteral("sheetTitleIcon"));
        QFont f(GlyphIcons::family());
        f.setPixelSize(20);
        icon->setFont(f);
        Kit::setTone(icon, isDarkSheet() ? Kit::Role::BrandGold : Kit::Role::BrandViolet);
        row->addWidget(icon);
    }
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("sheetTitle"));
    label->setWordWrap(true);
    alignToPanel(label, m_panel);
    Kit::styleLabel(label, Kit::TextStyle::Title);
    row->addWidget(label, 1);
    m_body->addLayout(row);
    return label;
}

QLabel *Sheet::addTitle(char16_t glyph, const QString &ar, const QString &en) {
    QLabel *label = addTitle(glyph, QString());
    Live::setText(label, ar, en);
    return label;
}

QLabel *Sheet::addLabel(const QString &text, Kit::TextStyle style, Kit::Role tone) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    alignToPanel(label, m_panel);
    Kit::styleLabel(label, style, tone);
    m_body->addWidget(label);
    return label;
}

QVBoxLayout *Sheet::footer() {
    if (!m_footer) {
        m_footer = new QWidget(m_panel);
        m_footer->setObjectName(QStringLiteral("sheetFooter"));
        auto *column = new QVBoxLayout(m_footer);
        column->setContentsMargins(20, 6, 20, 14);
        column->setSpacing(8);
        // The footer joins the panel's own layout under the scroll area, so it does not scroll;
        // place() adds its height to the body's.
        static_cast<QVBoxLayout *>(m_panel->layout())->addWidget(m_footer);
        m_footer->installEventFilter(this);
    }
    return static_cast<QVBoxLayout *>(m_footer->layout());
}

void Sheet::markArea(QWidget *area) {
    // The constructor reads this mark once, so an area has to be marked before a sheet is opened
    // from inside it.
    area->setProperty(kAreaProperty, true);
}

QRect Sheet::areaRect() const {
    if (!m_area || !m_area->isVisible() || !parentWidget())
        return rect();
    // The sheet fills its parent from (0, 0), so parent coordinates serve as its own. The area is
    // clipped to the sheet, and one left with nothing visible falls back to the whole window.
    const QRect r = QRect(m_area->mapTo(parentWidget(), QPoint()), m_area->size()) & rect();
    return r.isEmpty() ? rect() : r;
}

void Sheet::place() {
    // The geometry comes first because areaRect() clips against the sheet's own rectangle.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    const QRect area = areaRect();
    const bool bottom = m_placement == Placement::Bottom;
    // A dialog keeps 16 pixels free at each side: an area 400 wide leaves 368. With the default
    // maximum, content asking for 200 then gets 280 and content asking for 500 gets 368.
    const int room = bottom ? area.width() : std::max(200, area.width() - 32);
    int w = std::min(room, m_maxWidth);
    if (!bottom)
        w = std::clamp(m_content->sizeHint().width(), std::min(280, room), w);
    // A panel held wider than that by its own minimum is still centred.
    w = std::max(w, std::min(m_panel->minimumWidth(), area.width()));
    // Wrapped text grows taller as it gets narrower, so the height is measured at the width left
    // beside a visible scroll bar.
    const int bodyW =
        w - (m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0);
    const int bodyH =
        m_body->hasHeightForWidth() ? m_body->totalHeightForWidth(bodyW) : m_content->sizeHint().height();
    const int chrome = (bottom ? kHandleSpace : 0) + (m_footer ? m_footer->sizeHint().height() : 0);
    // In an area 1000 high, a bottom sheet with a 300 pixel body and no footer is 320 high, while
    // a body of 1100 is held to 920 and scrolls. A dialog stops at 900.
    int h = bottom && m_fill > 0 ? int(area.height() * m_fill)
                                 : std::min(bodyH + chrome, int(area.height() * (bottom ? 0.92 : 0.9)));
    // A panel held taller by its own minimum (a fixed-height list) is placed at that height.
    h = std::clamp(h, std::min(m_panel->minimumHeight(), area.height()), m_panel->maximumHeight());
    // QRect::bottom() is one less than top plus height, hence the 1: in an area 800 high from 0, a
    // sheet of 320 starts at 480.
    m_panel->setGeometry(area.left() + (area.width() - w) / 2,
                         bottom ? area.bottom() + 1 - h : area.top() + (area.height() - h) / 2, w, h);
    update();
}

void Sheet::updateHandles() {
    // One grab handle: only the top sheet of a window shows its own.
    if (!parentWidget())
        return;
    // Whether a handle is drawn depends on the sheets above, so showing or hiding one sheet
    // repaints its siblings too.
    for (auto *sheet : parentWidget()->findChildren<Sheet *>(Qt::FindDirectChildrenOnly))
        sheet->update();
}

void Sheet::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The content and the window may have changed size since construction, so the panel is placed
    // afresh.
    place();
    updateHandles();
}

void Sheet::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    updateHandles();
}

// An m_dark that holds false is still an override and is renewed like true. New fonts or texts
// alter the measured height, so the panel is placed again.
void Sheet::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A theme change: the panel's other brightness is rebuilt from the new theme.
    if (e->type() == QEvent::PaletteChange && m_dark)
        Kit::setThemeOverride(m_panel, m_dark);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange)
        place();
    if (e->type() == QEvent::LanguageChange)
        closeToReopen();
}

void Sheet::setReopen(std::function<void()> reopen) {
    // Only the first call connects; later ones just replace the function, so one appearance change
    // does not call closeToReopen() twice.
    const bool first = !m_reopen;
    m_reopen = std::move(reopen);
    if (first)
        if (AppScope *scope = AppScope::of(this))
            connect(scope, &AppScope::appearanceChanged, this, &Sheet::closeToReopen);
}

void Sheet::closeToReopen() {
    if (!m_reopen || m_closed)
        return;
    // Opened once the change has reached every widget, the new sheet is made in the new look.
    QTimer::singleShot(0, parentWidget(), std::move(m_reopen));
    // A language change and an appearance change can arrive together; with the function gone and
    // m_closed set, the second one does nothing. The timer hangs on the parent because this sheet
    // is about to be deleted.
    m_reopen = nullptr;
    finish(false);
}

void Sheet::dismiss() {
    finish(false);
}

void Sheet::finish(bool result) {
    if (m_closed)
        return;
    // Set before anything else runs, so a nested call returns above and the first result stands.
    // giveFocusBack() also needs it: a closed sheet that still holds the focus does not count as
    // another sheet wanting it.
    m_closed = true;
    m_result = result;
    giveFocusBack();
    emit closed(result);
    close();
}

void Sheet::giveFocusBack() {
    // Unless another sheet took the keyboard meanwhile.
    const auto wanted = [] {
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto *sheet = qobject_cast<Sheet *>(w); sheet && !sheet->isClosed())
                return false;
        return true;
    };
    // A keyboard home is preferred to the exact control that had the focus.
    if (m_returnHome) {
        // The screen's own home takes the keyboard, once what the sheet changed is shown.
        QPointer<QWidget> home = m_returnHome;
        QTimer::singleShot(0, home, [home, wanted] {
            if (home && wanted())
                KeyPress::focusKeyboardHome(home);
        });
        return;
    }
    // Null when no control of this window had the focus at exec(), or when its area has since been
    // destroyed.
    if (!m_returnArea)
        return;
    // Once what the sheet changed is built again and shown.
    KeyPress::focusWhenShown(m_returnArea, m_returnName, m_returnRing, m_returnFocus, wanted);
}

QCoro::Task<bool> Sheet::exec() {
    QPointer<Sheet> self(this);
    // Read before show() and setFocus() below, which move the focus into the sheet.
    QWidget *had = QApplication::focusWidget();
    Sheet *closing = nullptr;
    for (QWidget *w = had; w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<Sheet *>(w); sheet && sheet != this && sheet->isClosed())
            closing = sheet;
    if (closing) {
        // Opened from a sheet that closes for it: the keyboard goes back where that one's would.
        m_returnFocus = closing->m_returnFocus;
        m_returnArea = closing->m_returnArea;
        m_returnName = closing->m_returnName;
        m_returnRing = closing->m_returnRing;
        m_returnHome = closing->m_returnHome;
    } else if (had && had->window() == window() && !isAncestorOf(had)) {
        m_returnHome = KeyPress::keyboardHomeScreen(had);
        m_returnFocus = had;
        m_returnName = had->objectName();
        m_returnRing = FocusRing::target() == had;
        // Where a control of the same name is looked for: the sheet or screen it lay in.
        QWidget *area = had->parentWidget();
        // Climbs to the enclosing sheet or, failing that, to the widget directly under the window.
        // A button in a page in a stack under the window gives the stack.
        while (area && area->parentWidget() && !qobject_cast<Sheet *>(area) &&
               area->parentWidget() != parentWidget())
            area = area->parentWidget();
        m_returnArea = area;
    }
    show();
    raise();
    setFocus();
    place();
    // If the sheet was finished while being shown, closed() has already been emitted and waiting
    // for it would never end.
    if (m_closed)
        co_return m_result;
    // The result comes from the signal and not from m_result, because the sheet may be gone once
    // the wait is over.
    const bool result = co_await qCoro(this, &Sheet::closed);
    co_return result;
}

void Sheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_clearBarrier)
        p.fillRect(rect(), Kit::alpha(Kit::theme(this).scheme.scrim, 0.45));
    const QRectF r = m_panel->geometry();
    QPainterPath path;
    if (m_placement == Placement::Bottom) {
        const double radius = kBottomRadius;
        // The path starts and ends just below the panel's bottom edge, which leaves the lower
        // corners square; only the top ones are curved.
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        path.lineTo(r.right(), r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, Kit::color(Kit::Role::Sheet, m_panel));
        // The grab handle, unless another sheet lies over this one.
        bool covered = false;
        if (parentWidget()) {
            const auto siblings = parentWidget()->children();
            // Qt keeps child widgets in stacking order, and raise() moves one to the end, so
            // sheets later in the list lie above. One that is closed but not yet hidden does not
            // count.
            for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i)
                if (auto *above = qobject_cast<Sheet *>(siblings[i]);
                    above && above->isVisible() && !above->m_closed)
                    covered = true;
        }
        if (!covered) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kit::alpha(Kit::color(Kit::Role::OnSurface, m_panel), 0.28));
            // The handle is 40 by 4, from 10 to 14 pixels below the panel's top, inside the 20
            // that kHandleSpace keeps free.
            p.drawRoundedRect(QRectF(r.center().x() - 20, r.top() + 10, 40, 4), 2, 2);
        }
    } else {
        path.addRoundedRect(r, kCentreRadius, kCentreRadius);
        p.fillPath(path, Kit::color(Kit::Role::SurfaceContainerHigh, m_panel));
    }
}

void Sheet::mousePressEvent(QMouseEvent *e) {
    // Presses that the panel's widgets ignore arrive here as well, so the position decides. The
    // base handler is not called, which keeps the event accepted and away from the widgets
    // beneath.
    if (!m_panel->geometry().contains(e->position().toPoint()))
        dismiss();
}

void Sheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        dismiss();
        return;
    }
    // The keys no control of the sheet used scroll its body.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        bar->triggerAction(e->key() == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                  : QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        bar->triggerAction(e->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                      : QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        bar->setValue(e->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

bool Sheet::focusNextPrevChild(bool next) {
    return TabCycle::moveWithin(this, next);
}

bool Sheet::eventFilter(QObject *watched, QEvent *event) {
    // The sheet is in no layout of its parent, so it follows the window's size from here. The
    // filter only watches and lets the events through.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    // Covers widgets added, removed or resized in the body or the footer while the sheet is open.
    if (event->type() == QEvent::LayoutRequest && (watched == m_content || watched == m_footer))
        place();
    return QWidget::eventFilter(watched, event);
}

#include "widgets/focus_ring.h"

#include "widgets/kit_style.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>

namespace {
// The ring's stroke lies this far outside the control, with a band of the
// surface between the two: on a filled control (a chosen chip) a ring
// touching the fill would only make the control look larger.
constexpr int kGap = 5;
constexpr int kStroke = 2;

// The ring lies over the whole window, above the control's neighbours and
// unclipped by a parent that holds the control flush at its edge, but inside
// every scrolled area the control lies in.
class RingWidget : public QWidget {
  public:
    RingWidget() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
    }
    ~RingWidget() override { follow(nullptr); }

    QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }

    void follow(QWidget *target) {
        for (const QPointer<QWidget> &w : std::as_const(m_watched))
            if (w)
                w->removeEventFilter(this);
        m_watched.clear();
        m_target = target;
        if (!target || target->isWindow()) {
            hide();
            return;
        }
        // The control and each of its parents: a scroll or a slide moves a
        // parent, not the control.
        for (QWidget *w = target; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
            if (w->isWindow())
                break;
        }
        if (parentWidget() != target->window())
            setParent(target->window());
        place();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (!m_target)
            return false;
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            if (watched != this)
                place();
            break;
        case QEvent::ParentChange:
            follow(m_target);
            break;
        case QEvent::MouseButtonPress:
            if (watched == m_target)
                hide();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QWidget *w = m_target ? m_target.data() : this;
        p.setBrush(Qt::NoBrush);
        // A band of the surface between ring and control: the ring stands out
        // on any background, the brand's violet panel (the ring's own colour)
        // and a chosen chip's fill among them.
        const double band = kGap - kStroke;
        const QRectF inner = QRectF(m_ring).adjusted(kStroke + band / 2, kStroke + band / 2,
                                                     -kStroke - band / 2, -kStroke - band / 2);
        const double innerRadius = std::min(12.0, std::min(inner.width(), inner.height()) / 2);
        p.setPen(QPen(Kit::color(Kit::Role::Surface, w), band));
        p.drawRoundedRect(inner, innerRadius, innerRadius);
        p.setPen(QPen(Kit::color(FocusRing::kRole, w), kStroke));
        const QRectF r =
            QRectF(m_ring).adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0);
        const double radius = std::min(14.0, std::min(r.width(), r.height()) / 2);
        p.drawRoundedRect(r, radius, radius);
    }

  private:
    void place() {
        QWidget *window = parentWidget();
        if (!m_target || !window || !m_target->isVisible() || m_target->window() != window) {
            hide();
            return;
        }
        const QRect box(m_target->mapTo(window, QPoint(0, 0)), m_target->size());
        // A layer over the whole window (a sheet's backdrop) is no control to point at.
        if (box.contains(window->rect())) {
            hide();
            return;
        }
        QRect ring = box.adjusted(-kGap, -kGap, kGap, kGap);
        // Clipped to the window and to every scrolled view the control lies in.
        QRect visible = ring & window->rect();
        for (QWidget *w = m_target->parentWidget(); w && w != window; w = w->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
                area && area->viewport() == w)
                visible &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        if (visible.isEmpty()) {
            hide();
            return;
        }
        // A control flush with the window's edge (a page) or with its scrolled
        // view's (a card) has its ring drawn inside, over its own edge: outside,
        // that side of the ring would be cut away.
        ring = visible;
        setGeometry(visible);
        m_ring = ring.translated(-visible.topLeft());
        show();
        raise();
        update();
    }

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    QRect m_ring; // the ring's whole rectangle, in this widget's coordinates
};

QPointer<RingWidget> g_ring;

// Text fields, text areas, lists and spin boxes show their focus themselves;
// a scrolled page (of controls, or a view of its own) does not.
bool drawsOwnFocus(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// A scrolled page of controls is no control itself: as a Tab stop it showed
// no focus anywhere. Tab goes through its controls (and scrolls to each); a
// click on the page still lets the keys scroll it. A page with no control in
// it (text to read) stays a Tab stop, with the ring, so the keys scroll it.
bool holdsControls(const QWidget *w) {
    const QList<QWidget *> children = w->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QWidget *c) { return (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; });
}

class PageScrollFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Polish)
            if (auto *area = qobject_cast<QScrollArea *>(watched);
                area && (area->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && area->widget() &&
                holdsControls(area->widget()))
                area->setFocusPolicy(Qt::ClickFocus);
        return false;
    }
};

void focusChanged(QWidget *, QWidget *now) {
    const bool byKeyboard = now && now->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (!byKeyboard || drawsOwnFocus(now) || now->isWindow()) {
        if (g_ring)
            g_ring->follow(nullptr);
        return;
    }
    if (!g_ring)
        g_ring = new RingWidget;
    g_ring->follow(now);
}
} // namespace

namespace FocusRing {

void install() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &focusChanged);
    qApp->installEventFilter(new PageScrollFilter(qApp));
}

QWidget *target() {
    return g_ring ? g_ring->target() : nullptr;
}

} // namespace FocusRing

#include "widgets/focus_ring.h"

#include "widgets/kit_style.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kGap = 3;

class RingWidget : public QWidget {
  public:
    RingWidget() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    ~RingWidget() override { follow(nullptr); }

    QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }

    void follow(QWidget *target) {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = target;
        if (!target || !target->parentWidget()) {
            hide();
            return;
        }
        target->installEventFilter(this);
        setParent(target->parentWidget());
        place();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == m_target) {
            switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
                place();
                break;
            case QEvent::ParentChange:
                follow(m_target);
                break;
            case QEvent::MouseButtonPress:
                hide();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Kit::color(Kit::Role::Primary, m_target ? m_target.data() : this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

  private:
    void place() {
        if (!m_target || !m_target->isVisible()) {
            hide();
            return;
        }
        setGeometry(m_target->geometry().adjusted(-kGap, -kGap, kGap, kGap));
        show();
        stackUnder(m_target); // never over the control's own text
        update();
    }

    QPointer<QWidget> m_target;
};

QPointer<RingWidget> g_ring;

// Text fields, lists and spin boxes show their focus themselves.
bool drawsOwnFocus(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

void focusChanged(QWidget *, QWidget *now) {
    const bool byKeyboard = now && now->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (!byKeyboard || drawsOwnFocus(now) || !now->parentWidget()) {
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
}

QWidget *target() {
    return g_ring ? g_ring->target() : nullptr;
}

} // namespace FocusRing

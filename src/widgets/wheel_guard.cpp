#include "widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace {

class WheelGuardFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Polish:
            // A wheel turned over a control must not hand it the focus (and with it the wheel).
            if (auto *w = qobject_cast<QWidget *>(watched);
                w && WheelGuard::isGuarded(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType())
                m_pressed = engagedControl(static_cast<QWidget *>(watched));
            break;
        case QEvent::Wheel: {
            auto *w = qobject_cast<QWidget *>(watched);
            if (!w || !WheelGuard::isGuarded(w) || isEngaged(w))
                break;
            auto *wheel = static_cast<QWheelEvent *>(event);
            if (forwardToScrollingView(w, *wheel))
                return true;
            // Nothing scrolls around it: the wheel goes on to the parents untouched.
            wheel->ignore();
            return true;
        }
        default:
            break;
        }
        return false;
    }

  private:
    // The control a press lands in (a spin box's text, a combo box's field), if any.
    static QWidget *engagedControl(QWidget *w) {
        for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
            if (WheelGuard::isGuarded(p))
                return p;
        return nullptr;
    }

    bool isEngaged(const QWidget *w) const { return w->hasFocus() || w == m_pressed; }

    // Hands the wheel to the nearest scrolling view around the control.
    static bool forwardToScrollingView(QWidget *w, const QWheelEvent &wheel) {
        for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
            if (!area || area->viewport() != p)
                continue;
            QWheelEvent forwarded(p->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                                  wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                                  wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice());
            QCoreApplication::sendEvent(p, &forwarded);
            return true;
        }
        return false;
    }

    QPointer<QWidget> m_pressed;
};

QPointer<WheelGuardFilter> g_filter;

} // namespace

namespace WheelGuard {

void install() {
    if (g_filter || !qApp)
        return;
    g_filter = new WheelGuardFilter(qApp);
    qApp->installEventFilter(g_filter);
}

bool isGuarded(const QWidget *w) {
    if (qobject_cast<const QAbstractSlider *>(w))
        return !qobject_cast<const QScrollBar *>(w);
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QTabBar *>(w);
}

} // namespace WheelGuard

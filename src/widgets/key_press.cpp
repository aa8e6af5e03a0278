#include "widgets/key_press.h"

#include "widgets/focus_ring.h"

#include "key_tap_rule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {
// Buttons take Space themselves; Return and Enter by the tappable views' rule.
bool isPressKey(const QKeyEvent *e) {
    return KeyTapRule::isPress(e) && e->key() != Qt::Key_Space;
}

class ReturnPresses : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        // Only the event as the focused control receives it, not as it
        // travels up to the control's parents.
        if (!isPressKey(key) || watched != QApplication::focusWidget())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        // Held down, Return presses once.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

// The pointer side of a tappable view; its keys are the shared rule's.
class Tappable : public QObject {
  public:
    Tappable(QWidget *widget, std::function<void()> onTap) : QObject(widget), m_onTap(std::move(onTap)) {
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        auto *w = static_cast<QWidget *>(watched);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // Taken here, so the release comes back to this widget.
            return static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() != Qt::LeftButton)
                return false;
            if (w->isEnabled() && w->rect().contains(m->position().toPoint()) && m_onTap) {
                // The action may delete the widget (and this filter with it).
                const std::function<void()> fn = m_onTap;
                fn();
            }
            return true;
        }
        default:
            return false;
        }
    }

  private:
    std::function<void()> m_onTap;
};
} // namespace

namespace KeyPress {

void install() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new ReturnPresses);
}

void makeTappable(QWidget *widget, std::function<void()> onTap) {
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::TabFocus);
    widget->setCursor(Qt::PointingHandCursor);
    new Tappable(widget, onTap);
    KeyTapRule::install(widget, std::move(onTap));
}

namespace {
constexpr int kShowTurns = 10;

void focusAttempt(QPointer<QWidget> area, QString name, bool ring, QPointer<QWidget> control,
                  std::function<bool()> wanted, int turn) {
    if (!area || (wanted && !wanted()))
        return;
    QWidget *target = control && control->isVisible() ? control.data() : nullptr;
    if (!target && !name.isEmpty())
        for (QWidget *w : area->findChildren<QWidget *>(name))
            if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
                target = w;
                break;
            }
    if (target) {
        target->setFocus(ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
        return;
    }
    if (turn < kShowTurns) {
        QTimer::singleShot(0, area, [=] { focusAttempt(area, name, ring, control, wanted, turn + 1); });
        return;
    }
    // The control is gone for good (the button that led here): the keyboard
    // stays in the area, on its first stop, rather than where hiding the old
    // control sent it (the window's first control, far from here).
    if (area->isAncestorOf(QApplication::focusWidget()))
        return;
    for (QWidget *w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            w->setFocus(ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
            return;
        }
}
} // namespace

void focusWhenShown(QWidget *area, const QString &name, bool ring, QWidget *control,
                    std::function<bool()> wanted) {
    if (!area)
        return;
    // New children show on a later turn of the loop, queued as they are added.
    QPointer<QWidget> a(area), c(control);
    QTimer::singleShot(0, area, [=] { focusAttempt(a, name, ring, c, wanted, 0); });
}

void chainTabStops(const QList<QWidget *> &parts) {
    QWidget *window = nullptr;
    for (QWidget *part : parts)
        if (part) {
            window = part->window();
            break;
        }
    if (!window)
        return;
    QList<QWidget *> chain;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        chain << w;
    // Every control that can hold the focus (those a click alone focuses
    // too): a control that becomes a Tab stop later is in its place already.
    QList<QWidget *> run;
    for (QWidget *part : parts) {
        if (!part || part->window() != window)
            continue;
        for (QWidget *w : std::as_const(chain))
            if (w->focusPolicy() != Qt::NoFocus && (w == part || part->isAncestorOf(w)))
                run << w;
    }
    for (qsizetype i = 1; i < run.size(); ++i)
        QWidget::setTabOrder(run[i - 1], run[i]);
}

namespace {
class KeyboardHome : public QObject {
  public:
    KeyboardHome(QWidget *screen, std::function<void()> focus) : QObject(screen), focus(std::move(focus)) {
        setObjectName(QStringLiteral("kitKeyboardHome"));
    }
    std::function<void()> focus;
};

KeyboardHome *homeOf(QWidget *screen) {
    return screen ? screen->findChild<KeyboardHome *>(QStringLiteral("kitKeyboardHome"),
                                                      Qt::FindDirectChildrenOnly)
                  : nullptr;
}
} // namespace

void setKeyboardHome(QWidget *screen, std::function<void()> focusHome) {
    if (!screen)
        return;
    delete homeOf(screen);
    if (focusHome)
        new KeyboardHome(screen, std::move(focusHome));
}

QWidget *keyboardHomeScreen(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (homeOf(w))
            return w;
    return nullptr;
}

bool focusKeyboardHome(QWidget *screen) {
    KeyboardHome *home = homeOf(screen);
    if (!home || !screen->isVisible())
        return false;
    home->focus();
    return true;
}

KeepFocus::KeepFocus(QWidget *container) : m_container(container) {
    QWidget *focused = QApplication::focusWidget();
    if (!container || !focused || !container->isAncestorOf(focused))
        return;
    m_name = focused->objectName();
    m_ring = FocusRing::target() == focused;
}

KeepFocus::~KeepFocus() {
    if (!m_name.isEmpty() && m_container)
        focusWhenShown(m_container, m_name, m_ring);
}

} // namespace KeyPress

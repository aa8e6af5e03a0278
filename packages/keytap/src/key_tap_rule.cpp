#include "key_tap_rule.h"

#include <QKeyEvent>
#include <QWidget>

namespace {
class KeyTap : public QObject {
  public:
    KeyTap(QWidget *widget, std::function<void()> tap) : QObject(widget), m_tap(std::move(tap)) {
        setObjectName(QStringLiteral("keyTapRule"));
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        if (!KeyTapRule::isPress(key))
            return false;
        if (!key->isAutoRepeat() && static_cast<QWidget *>(watched)->isEnabled() && m_tap) {
            const std::function<void()> tap = m_tap; // the tap may delete the view, and this with it
            tap();
        }
        return true;
    }

  private:
    std::function<void()> m_tap;
};
} // namespace

namespace KeyTapRule {

bool isPress(const QKeyEvent *e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier &&
           (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space);
}

void install(QWidget *widget, std::function<void()> tap) {
    if (!widget)
        return;
    // Once per view: a second call replaces what it does.
    if (auto *old = widget->findChild<KeyTap *>(QStringLiteral("keyTapRule"), Qt::FindDirectChildrenOnly))
        delete old;
    if (!(widget->focusPolicy() & Qt::TabFocus))
        widget->setFocusPolicy(Qt::TabFocus);
    new KeyTap(widget, std::move(tap));
}

} // namespace KeyTapRule

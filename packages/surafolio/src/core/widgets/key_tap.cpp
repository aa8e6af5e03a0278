#include "core/widgets/key_tap.h"

#include <QKeyEvent>
#include <QWidget>

namespace surafolio {
namespace {
class KeyTap : public QObject {
  public:
    KeyTap(QWidget *widget, std::function<void()> tap) : QObject(widget), m_tap(std::move(tap)) {
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool press =
            mods == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
        if (!press)
            return false;
        // Held down, it presses once.
        if (!key->isAutoRepeat() && static_cast<QWidget *>(watched)->isEnabled() && m_tap) {
            const std::function<void()> tap = m_tap; // the tap may delete the view
            tap();
        }
        return true;
    }

  private:
    std::function<void()> m_tap;
};
} // namespace

void installKeyTap(QWidget *widget, std::function<void()> tap) {
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::TabFocus);
    new KeyTap(widget, std::move(tap));
}

} // namespace surafolio

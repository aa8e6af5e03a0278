#include "core/widgets/key_tap.h"

#include "key_tap_rule.h"

#include <QWidget>

namespace surafolio {

void installKeyTap(QWidget *widget, std::function<void()> tap) {
    if (!widget)
        return;
    // A click leaves the keyboard where it was.
    widget->setFocusPolicy(Qt::TabFocus);
    // The application's views are pressed by the same rule.
    KeyTapRule::install(widget, std::move(tap));
}

} // namespace surafolio

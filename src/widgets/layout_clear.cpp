#include "widgets/layout_clear.h"

#include "widgets/key_press.h"

#include <QLayout>
#include <QWidget>

namespace LayoutUtil {
void clear(QLayout *layout) {
    if (!layout)
        return;
    // Content built again after a change made from the keyboard keeps the
    // keyboard on the control of the same name.
    KeyPress::KeepFocus keep(layout->parentWidget());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}
} // namespace LayoutUtil

#include "widgets/layout_clear.h"

#include <QLayout>
#include <QWidget>

namespace LayoutUtil {
void clear(QLayout *layout) {
    if (!layout)
        return;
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

#include "widgets/kit_controls.h"

#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace Kit {

ActionButton *actionButton(const QString &text, ActionButton::Variant variant, QWidget *parent) {
    auto *b = new ActionButton(text, 0, variant, parent);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

QPushButton *rowButton(const QString &text, bool selected, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setProperty("variant", "row");
    b->setProperty("selected", selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

IconButton *iconButton(char16_t glyph, Role role, const QString &name, QWidget *parent) {
    auto *b = new IconButton(glyph, role, parent);
    b->setToolTip(name);
    b->setAccessibleName(name);
    return b;
}

ScrollColumn *wrappingColumn(QWidget *parent, int maxWidth) {
    auto *column = new ScrollColumn(parent, maxWidth, QMargins(16, 16, 16, 24));
    // Ignoring the rows' widest line lets a narrow window wrap them.
    column->body()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return column;
}

QVBoxLayout *fillWithColumn(QWidget *screen, int maxWidth, bool withArt) {
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollColumn *column = wrappingColumn(screen, maxWidth);
    if (withArt)
        column->setArt(1.0);
    outer->addWidget(column);
    return column->column();
}

} // namespace Kit

#pragma once

#include "widgets/action_button.h"
#include "widgets/kit_style.h"

#include <QString>

class IconButton;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ScrollColumn;

// Controls and a screen column the screens share, built from the kit's pieces.
namespace Kit {
// A button of the kit whose long label may shrink with a narrow window
// instead of widening it.
ActionButton *actionButton(const QString &text, ActionButton::Variant variant, QWidget *parent = nullptr);
// A row of a picker list: the label at the start, bold in the primary colour
// when selected.
QPushButton *rowButton(const QString &text, bool selected, QWidget *parent = nullptr);
// A round icon button in a colour role, named (tool tip and accessible
// name) by `name`.
IconButton *iconButton(char16_t glyph, Role role, const QString &name, QWidget *parent = nullptr);
// A scrolling column centred and at most maxWidth wide whose rows wrap at a
// narrow width rather than being clipped.
ScrollColumn *wrappingColumn(QWidget *parent, int maxWidth = 760);
// Fills a screen with such a column (over the flowing art when withArt); its
// column.
QVBoxLayout *fillWithColumn(QWidget *screen, int maxWidth = 760, bool withArt = false);
} // namespace Kit

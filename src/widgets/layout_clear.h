#pragma once

class QLayout;

namespace LayoutUtil {
// Empties a layout that is rebuilt from data: its widgets leave the tree at
// once (lookups and painting no longer see them) and are deleted once the
// event that asked for the rebuild has finished with them; nested layouts
// are emptied too. The keyboard stays on the control of the same object
// name in the new content (KeyPress::KeepFocus).
void clear(QLayout *layout);
} // namespace LayoutUtil

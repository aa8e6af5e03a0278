#include "widgets/recording_sheet.h"

RecordingSheet::RecordingSheet(QWidget *context, std::optional<bool> dark)
    : Sheet(context, dark, Placement::Bottom) {
    setRightToLeft();
}

SheetButton::SheetButton(const QString &text, char16_t glyph, QWidget *parent)
    : ActionButton(text, glyph, Variant::Filled, parent) {
    setFullWidth(true);
}

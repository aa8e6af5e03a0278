#pragma once

#include "widgets/action_button.h"
#include "widgets/sheet.h"

#include <optional>

// The bottom sheet of the recitation screens (recordings, the reader's
// sheets): the kit's sheet, right to left whatever the interface language
// (its texts are Arabic first), in the application's brightness or its own.
class RecordingSheet : public Sheet {
    Q_OBJECT
  public:
    // dark: the sheet's own look; unset follows the application theme.
    explicit RecordingSheet(QWidget *context, std::optional<bool> dark = std::nullopt);
};

// The sheet's full-width main button: the kit's filled button.
class SheetButton : public ActionButton {
    Q_OBJECT
  public:
    SheetButton(const QString &text, char16_t glyph, QWidget *parent = nullptr);
};

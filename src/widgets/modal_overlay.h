#pragma once

#include "widgets/sheet.h"
#include "widgets/snack_bar.h"

class QVBoxLayout;

// The centred dialog form of Sheet: a card in the middle of the window over
// the dimmed barrier. A click on the barrier or Escape dismisses it (result
// false); the card's actions close it with their own result.
class ModalOverlay : public Sheet {
    Q_OBJECT
  public:
    explicit ModalOverlay(QWidget *context, std::optional<bool> dark = std::nullopt);

    QWidget *card() const { return panel(); }
    QVBoxLayout *cardLayout() const { return body(); }
    void close(bool result) { finish(result); }
};

// A right-to-left alert in the window: title, message and two actions
// (a text button closing with false, a filled button closing with true).
ModalOverlay *makeAlert(QWidget *context, const QString &title, const QString &message,
                        const QString &cancelText, const QString &confirmText);
// The question before an action: an alert whose way out is "Cancel".
ModalOverlay *makeConfirm(QWidget *context, const QString &title, const QString &message,
                          const QString &confirmText);

#pragma once

#include "widgets/modal_overlay.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

// A centred dialog with a title over its body (no title when empty) that
// closes with a text result: a picker's choice, empty when dismissed.
class TitledDialog : public ModalOverlay {
    Q_OBJECT
  public:
    explicit TitledDialog(QWidget *context, const QString &title);
    QVBoxLayout *body() const { return m_body; }
    void finish(const QString &result);
    QString result() const { return m_result; }
    // Shows the dialog; the text it closed with, empty when dismissed.
    QCoro::Task<QString> run();

  private:
    QVBoxLayout *m_body;
    QString m_result;
};

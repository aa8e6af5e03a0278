#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

// A dialog drawn inside the window: a dimmed barrier over the whole window
// and a card in the middle. A click on the barrier or Escape dismisses it
// (result false); the card's actions close it with their own result.
class ModalOverlay : public QWidget {
    Q_OBJECT
  public:
    explicit ModalOverlay(QWidget *context);

    QWidget *card() const { return m_card; }
    QVBoxLayout *cardLayout() const { return m_layout; }
    void close(bool result);
    bool isClosed() const { return m_closed; }

    // Shows the overlay and completes with its result once it closes.
    QCoro::Task<bool> exec();

  signals:
    void closed(bool result);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *m_card;
    QVBoxLayout *m_layout;
    bool m_closed = false;
};

// A right-to-left alert in the window: title, message and two actions
// (a text button closing with false, a filled button closing with true).
ModalOverlay *makeAlert(QWidget *context, const QString &title, const QString &message,
                        const QString &cancelText, const QString &confirmText);

// Shows a short message at the bottom of the window for a few seconds.
void showSnackBar(QWidget *context, const QString &text, int durationMs = 4000);
// Removes the message shown at the bottom of the window, if any.
void hideSnackBar(QWidget *context);

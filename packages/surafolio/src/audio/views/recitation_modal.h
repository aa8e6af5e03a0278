#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace surafolio {

// A modal layer drawn inside the window: a dimmed barrier over all of it
// and one panel. A tap on the barrier or Escape closes it; Tab goes round
// the panel's controls and never to the window behind. Marked so the
// controller can close the picker that holds a tapped row.
class RecitationModal : public QWidget {
    Q_OBJECT
  public:
    enum class Placement { centre, bottom };
    RecitationModal(QWidget *context, Placement placement, QWidget *panel);
    QWidget *panel() const { return _panel; }
    // The panel's size for the window's size.
    std::function<QSize(QSize window)> panelSize;
    void place();
    // Shows the layer and completes once it is closed.
    QCoro::Task<void> exec();
    bool isClosed() const { return _closed; }

  signals:
    void closed();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void closeEvent(QCloseEvent *) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    Placement _placement;
    QWidget *_panel;
    bool _closed = false;
    QPointer<QWidget> _returnFocus; // what held the keyboard before it opened
};

} // namespace surafolio

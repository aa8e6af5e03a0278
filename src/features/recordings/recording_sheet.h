#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The modal bottom sheet of the recordings screens: a dimmed barrier over
// the window and a panel at the bottom (right to left whatever the
// interface language, #1A1029 on the dark theme, white on the light one,
// rounded top corners, a drag handle). A click outside it or Escape closes
// it; the sheet deletes itself when closed.
class RecordingSheet : public QWidget {
    Q_OBJECT
  public:
    explicit RecordingSheet(QWidget *context);
    ~RecordingSheet() override;

    QWidget *panel() const { return m_panel; }
    QVBoxLayout *body() const { return m_body; }
    bool isDarkSheet() const { return m_dark; }
    QColor textColor() const;
    // The icon and title row at the top of the sheet.
    QLabel *addTitle(char16_t glyph, const QString &title);
    bool isClosed() const { return m_closed; }
    void dismiss();
    // Shows the sheet; completes when it has closed.
    QCoro::Task<> exec();

  signals:
    void closed();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

  private:
    void place();

    QWidget *m_panel;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_body;
    bool m_dark = false;
    bool m_closed = false;
};

// A busy ring drawn in place of a button's icon while work runs.
class SheetBusyRing : public QWidget {
    Q_OBJECT
  public:
    explicit SheetBusyRing(const QColor &color, int size = 18, QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;

  private:
    QColor m_color;
    int m_angle = 0;
};

#pragma once

#include <QPushButton>
#include <QWidget>
#include <optional>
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
    // dark: the sheet's own look; unset follows the application theme.
    explicit RecordingSheet(QWidget *context, std::optional<bool> dark = std::nullopt);
    ~RecordingSheet() override;

    QWidget *panel() const { return m_panel; }
    QVBoxLayout *body() const { return m_body; }
    // A row below the scrolling body that stays in view (made on first use).
    QVBoxLayout *footer();
    bool isDarkSheet() const { return m_dark; }
    QColor textColor() const;
    // The icon and title row at the top of the sheet.
    QLabel *addTitle(char16_t glyph, const QString &title);
    // A label that starts at the sheet's right edge in either language.
    QLabel *addLabel(const QString &text, double px, int weight);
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
    QWidget *m_footer = nullptr;
    bool m_dark = false;
    bool m_closed = false;
};

class SheetBusyRing;

// The sheet's full-width main button; while busy it shows only a small
// progress ring and cannot be pressed.
class SheetButton : public QPushButton {
    Q_OBJECT
  public:
    SheetButton(const QString &text, char16_t glyph, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // A new text and icon, and the fill while enabled.
    void setContent(const QString &text, char16_t glyph);
    void setColor(const QColor &color);
    QString text() const { return m_text; }

  protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

  private:
    void restyle();

    QString m_text;
    char16_t m_glyph;
    QColor m_color;
    QLabel *m_icon;
    QLabel *m_label;
    SheetBusyRing *m_ring;
    bool m_busy = false;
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

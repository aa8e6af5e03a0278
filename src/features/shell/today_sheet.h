#pragma once

#include "widgets/sheet.h"

#include <QPointer>
#include <QString>
#include <optional>

class QLabel;
class QScrollArea;

// A bottom sheet over the window showing one text of the day in full, in a
// gold frame, with its reference and an explanation or else a source. It
// closes on a tap outside it or on Escape; its handle drags it between 30 %
// and 92 % of the window's height (55 % at first).
class TodaySheet : public Sheet {
    Q_OBJECT
  public:
    TodaySheet(QWidget *context, const QString &text, const std::optional<QString> &explanation,
               const std::optional<QString> &reference, const QString &title,
               const std::optional<QString> &source);

    bool showsExplanation() const { return m_explanation; }
    bool showsSource() const { return m_source; }
    bool showsReference() const { return m_reference; }
    double heightFraction() const { return fillHeight(); }
    void setHeightFraction(double fraction);

  protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    bool m_explanation = false;
    bool m_source = false;
    bool m_reference = false;
    bool m_dragging = false;
    double m_dragStartY = 0;
    double m_dragStartFraction = 0;
};

// Opens the sheet over the context's window; it deletes itself when closed.
TodaySheet *showTodaySheet(QWidget *context, const QString &text, const std::optional<QString> &explanation,
                           const std::optional<QString> &reference, const QString &title,
                           const std::optional<QString> &source = std::nullopt);

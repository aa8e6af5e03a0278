#pragma once

#include "widgets/kit_style.h"

#include <QTextBrowser>

// A long text to read inside a scrolling column: selectable, its lines a
// factor of the font's size apart, one paragraph per line of the text, in
// the given direction. It is as tall as its text and lays the text out once
// per width; a label lays a long text out again at every size question,
// which an article of a hundred thousand characters cannot afford.
class ReadingText : public QTextBrowser {
    Q_OBJECT
  public:
    explicit ReadingText(Kit::TextStyle style, Kit::Role tone = Kit::Role::OnSurface,
                         QWidget *parent = nullptr);
    // A blank line in the text (before a section) leaves a wider gap.
    void setParagraphs(const QString &text, Qt::LayoutDirection direction, double lineHeight = 1.9);
    QString text() const { return m_text; }
    // The distance between two lines of a paragraph, in pixels.
    int lineSpacing() const;

  protected:
    void changeEvent(QEvent *e) override;
    // The column around it scrolls: the wheel goes on to it.
    void wheelEvent(QWheelEvent *e) override;

  private:
    void build();
    void fitHeight();

    QString m_text;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    double m_lineHeight = 1.9;
};

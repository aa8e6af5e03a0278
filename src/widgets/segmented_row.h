#pragma once

#include "widgets/card.h"

#include <QList>
#include <QString>

class QAbstractButton;
class QButtonGroup;

// A row of segments with one of them chosen (chips on a rounded card). Tab
// lands on the chosen segment, so a keyboard user starts from the current
// choice; the arrows move to the next segment in the reading direction and
// choose it, as a group of radio buttons does; a click, Return or Space
// chooses the segment it presses.
class SegmentedRow : public Card {
    Q_OBJECT
  public:
    struct Segment {
        QString label;
        char16_t glyph = 0;
    };

    // Segments are named "<name>_<index>", the row "<name>Segments".
    SegmentedRow(const QString &name, const QList<Segment> &segments, int chosen, QWidget *parent = nullptr);

    int chosen() const { return m_chosen; }
    // Marks a segment chosen without telling picked().
    void setChosen(int index);
    QAbstractButton *segment(int index) const;
    // The one segment Tab stops at (the chosen one, else the first); the
    // others are reached from it by the arrows.
    QAbstractButton *tabStop() const;

  signals:
    // The user chose another segment.
    void picked(int index);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void updateTabStop();

    QButtonGroup *m_group;
    QList<QAbstractButton *> m_segments;
    int m_chosen;
};

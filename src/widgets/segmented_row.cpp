/*
 * Shows a choice as a row of checkable chips in a button group whose ids are the segment indexes.
 * The checked chip, m_chosen and the Tab stop describe the same choice and change together. A
 * mouse click and an arrow key, which the event filter turns into a click, both end in the
 * idClicked handler, the one place that emits picked(). setChosen() makes the same change from
 * code without the signal.
 */
#include "widgets/segmented_row.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>

SegmentedRow::SegmentedRow(const QString &name, const QList<Segment> &segments, int chosen, QWidget *parent)
    : Card(parent), m_group(new QButtonGroup(this)), m_chosen(chosen) {
    setObjectName(name + QStringLiteral("Segments"));
    setRadius(20);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (int i = 0; i < segments.size(); ++i) {
        auto *b = new Chip(segments[i].label, segments[i].glyph, this);
        b->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        b->setCheckable(true);
        b->setChecked(i == chosen);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(34);
        b->installEventFilter(this);
        m_group->addButton(b, i);
        m_segments << b;
        row->addWidget(b, 1);
    }
    updateTabStop();
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // The chosen chip still reports a click when pressed again; returning here keeps picked()
        // to real changes.
        if (id == m_chosen)
            return;
        m_chosen = id;
        updateTabStop();
        emit picked(id);
    });
}

void SegmentedRow::setChosen(int index) {
    QAbstractButton *b = segment(index);
    if (!b)
        return;
    // setChecked() does not raise idClicked, so m_chosen and the Tab stop are updated by hand
    // below.
    b->setChecked(true);
    m_chosen = index;
    updateTabStop();
}

QAbstractButton *SegmentedRow::segment(int index) const {
    // An index out of range gives null, which setChosen(), tabStop() and the arrow keys rely on.
    return m_segments.value(index);
}

QAbstractButton *SegmentedRow::tabStop() const {
    QAbstractButton *chosenOne = segment(m_chosen);
    return chosenOne ? chosenOne : segment(0);
}

void SegmentedRow::updateTabStop() {
    QAbstractButton *stop = tabStop();
    for (QAbstractButton *b : m_segments)
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool SegmentedRow::eventFilter(QObject *watched, QEvent *event) {
    auto *b = qobject_cast<QAbstractButton *>(watched);
    if (event->type() != QEvent::KeyPress || !b || !m_segments.contains(b))
        return Card::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keypad arrows carry KeypadModifier, so that one is ignored; with another modifier, such as
    // Ctrl, the key goes on to the chip.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Left and Right as the row is drawn (its first segment at the right in
    // Arabic); Up and Down to the previous and the next.
    const bool rtl = b->isRightToLeft();
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Left:
        step = rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = rtl ? -1 : 1;
        break;
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    default:
        return false;
    }
    // In a right-to-left row, Left on segment 1 gives step 1 and so reaches segment 2.
    QAbstractButton *next = segment(int(m_segments.indexOf(b)) + step);
    if (!next || !next->isEnabled())
        return true; // the row's ends hold the keyboard
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    next->click();
    return true;
}

#include "widgets/elided_label.h"

#include <QEvent>
#include <QTextLayout>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text) {
    m_full = text.simplified();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::setMaxLines(int lines) {
    m_maxLines = std::max(1, lines);
    setWordWrap(m_maxLines > 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

void ElidedLabel::elide() {
    // Not laid out yet: the whole text until the layout gives it a width.
    const bool laidOut = testAttribute(Qt::WA_Resized) || isVisible();
    const int width = contentsRect().width();
    if (!laidOut || width <= 0) {
        setText(m_full);
        return;
    }
    if (m_maxLines == 1) {
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width));
        return;
    }
    // The lines as the label wraps them; each shown line is given its own
    // break, so the label cannot wrap them into one more.
    QTextLayout layout(m_full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(m_full.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last line shown takes the rest of the text, cut to fit as
            // the label measures it (its wrap can break a line the elision
            // measured as fitting, with the ellipsis after right-to-left text).
            const QFontMetrics fm = fontMetrics();
            const auto oneLine = [&](const QString &t) {
                return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, t).height() <=
                       fm.boundingRect(QRect(0, 0, 100000, 100000), 0, t).height();
            };
            const QString rest = m_full.mid(line.textStart()).trimmed();
            QString last = fm.elidedText(rest, Qt::ElideRight, width);
            for (int w = width - fm.averageCharWidth(); w > 0 && !oneLine(last); w -= fm.averageCharWidth())
                last = fm.elidedText(rest, Qt::ElideRight, w);
            lines << last;
            break;
        }
        lines << m_full.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString shown = lines.join(QChar::LineSeparator);
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    elide();
}

void ElidedLabel::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        elide();
}

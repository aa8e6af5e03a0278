#include "widgets/reading_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <cmath>

ReadingText::ReadingText(Kit::TextStyle style, Kit::Role tone, QWidget *parent) : QTextBrowser(parent) {
    // The kit's style draws it without a field's frame or ground.
    setProperty("kitReading", true);
    Kit::setTextStyle(this, style);
    Kit::setTone(this, tone);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The column around it scrolls, and takes the keyboard.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ReadingText::fitHeight);
}

int ReadingText::lineSpacing() const {
    return int(std::lround(QFontInfo(font()).pixelSize() * m_lineHeight));
}

void ReadingText::setParagraphs(const QString &text, Qt::LayoutDirection direction, double lineHeight) {
    m_text = text;
    m_direction = direction;
    m_lineHeight = lineHeight;
    build();
}

void ReadingText::build() {
    ensurePolished();
    const int spacing = lineSpacing();
    QTextDocument *doc = document();
    doc->clear();
    doc->setDefaultFont(font());
    QTextCursor cursor(doc);
    QTextCharFormat chars;
    // The style's size in the body's regular weight.
    chars.setFontWeight(QFont::Normal);
    bool first = true, gap = false;
    for (const QString &line : m_text.trimmed().split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            gap = !first;
            continue;
        }
        QTextBlockFormat block;
        block.setLayoutDirection(m_direction);
        // Absolute: in a right-to-left block a plain AlignRight means left.
        block.setAlignment(Qt::AlignAbsolute |
                           (m_direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        // At least the spacing: an Arabic face's own line may be taller.
        block.setLineHeight(spacing, QTextBlockFormat::MinimumHeight);
        block.setTopMargin(first ? 0 : (gap ? spacing : spacing / 3));
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        cursor.insertText(line, chars);
        first = gap = false;
    }
    // The height follows once the text is laid out at the widget's width
    // (documentSizeChanged): asking now would lay it all out at another.
}

void ReadingText::fitHeight() {
    const int height = int(std::ceil(document()->size().height())) + frameWidth() * 2;
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void ReadingText::changeEvent(QEvent *e) {
    QTextBrowser::changeEvent(e);
    // A new text size spaces the lines anew.
    if (e->type() == QEvent::FontChange && !m_text.isEmpty())
        build();
}

void ReadingText::wheelEvent(QWheelEvent *e) {
    e->ignore();
}

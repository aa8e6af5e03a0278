#pragma once

#include "kashida/styled_span.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QTextDocument;

namespace kashida {

struct TextSegment {
    QString text;
    TextStyle style;
    bool operator==(const TextSegment &o) const { return text == o.text && style == o.style; }
};

struct LineSegments {
    QVector<TextSegment> segments;
    // The line closes its paragraph: it is never stretched.
    bool endsParagraph = false;
};

// Joins the lines of one paragraph in a layout; "\n" ends a paragraph.
inline const QChar kLineBreak(QChar::LineSeparator);

struct KashidaPosition {
    int index = 0;
    bool operator==(const KashidaPosition &o) const { return index == o.index; }
};

inline const QChar kTatweel(0x0640);

class TextProcessor {
  public:
    static bool isArabicChar(const QString &text);
    static bool isArabicWord(const QString &word);
    static bool isDiacritic(QChar c);
    static QString removeDiacritics(const QString &text);
    static QString removePunctuation(const QString &text);
    static QString cleanWord(const QString &word);
    // `extra` are caller-supplied words appended to the built-in list.
    static bool isExcludedWord(const QString &word, const QStringList &extra = {});
    static QVector<KashidaPosition> getKashidaPositions(const QString &word, const QStringList &extra = {});
};

class KashidaCalculator {
  public:
    static QString addKashidasToWord(const QString &word, int count, const QStringList &extra = {});
};

// Width of a plain text drawn in a style at a text scale of exactly 1.
using TextMeasurer = std::function<qreal(const QString &text, const TextStyle &style)>;

// The layout steps, free of any widget so they can be driven with any measurer.
class KashidaLayout {
  public:
    KashidaLayout(TextMeasurer measure, QStringList excludedWords = {})
        : _measure(std::move(measure)), _excluded(std::move(excludedWords)) {}

    QVector<TextSegment> _extractTextSegments(const StyledSpan &root) const;
    QVector<LineSegments> _splitIntoLines(const QVector<TextSegment> &segments, qreal maxWidth) const;
    LineSegments _justifyLine(const LineSegments &line, qreal maxWidth) const;
    // The justified text: one list of segments where the lines of a paragraph are
    // joined by kLineBreak segments and paragraphs by "\n" segments.
    QVector<TextSegment> _buildJustifiedSpans(const QVector<LineSegments> &lines, qreal maxWidth) const;
    QVector<TextSegment> layout(const StyledSpan &root, qreal maxWidth) const;

  private:
    TextMeasurer _measure;
    QStringList _excluded;
};

// Measures with the font of a style (QFontMetricsF), based on `base`.
TextMeasurer fontMeasurer(const QFont &base, Qt::LayoutDirection dir);

// Arabic prose laid out in lines of the widget's width and justified with kashidas.
class KashidaRichText : public QWidget {
    Q_OBJECT
  public:
    explicit KashidaRichText(QWidget *parent = nullptr);

    void setText(const StyledSpan &text);
    void setTextDirection(Qt::LayoutDirection dir);
    void setTextAlign(Qt::Alignment align) { _align = align; }
    void setExcludedWords(const QStringList &words);
    const StyledSpan &text() const { return _text; }

    // The laid-out runs for a width (what paint draws).
    QVector<TextSegment> layoutFor(qreal width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QTextDocument *documentFor(qreal width) const;
    StyledSpan _text;
    Qt::LayoutDirection _dir = Qt::RightToLeft;
    Qt::Alignment _align = Qt::AlignJustify;
    QStringList _excluded;
};

} // namespace kashida

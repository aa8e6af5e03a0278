#include "kashida/kashida_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace kashida {

// ---- styles -------------------------------------------------------------

TextStyle TextStyle::merged(const TextStyle &over) const {
    TextStyle r = *this;
    if (over.color)
        r.color = over.color;
    if (over.family)
        r.family = over.family;
    if (over.size)
        r.size = over.size;
    if (over.weight)
        r.weight = over.weight;
    return r;
}

QFont TextStyle::font(const QFont &base) const {
    QFont f = base;
    if (family)
        f.setFamilies({*family});
    if (size && *size > 0)
        f.setPixelSize(std::max(1, qRound(*size)));
    if (weight)
        f.setWeight(static_cast<QFont::Weight>(std::clamp(*weight, 100, 900)));
    return f;
}

QString StyledSpan::toPlainText() const {
    QString out = text;
    for (const auto &c : children)
        out += c.toPlainText();
    return out;
}

// ---- word tests ----------------------------------------------------------

namespace {

const QString kJoining = QStringLiteral("بتثنيسشفقلمكطظعغهحجخصضةى");
const QString kNonTaking = QStringLiteral("اأإآدذرزوء،");

const QStringList &punctuation() {
    static const QStringList p = {QStringLiteral("،"),
                                  ".",
                                  "!",
                                  "?",
                                  QStringLiteral("؟"),
                                  ";",
                                  ":",
                                  "-",
                                  QStringLiteral("–"),
                                  QStringLiteral("—"),
                                  "(",
                                  ")",
                                  "[",
                                  "]",
                                  "{",
                                  "}",
                                  "\"",
                                  "'",
                                  QStringLiteral("«"),
                                  QStringLiteral("»"),
                                  QStringLiteral("…"),
                                  "..",
                                  "..."};
    return p;
}

// The divine name in its common spellings; never stretched.
const QStringList &builtInExcluded() {
    static const QStringList w = {QStringLiteral("الله"),  QStringLiteral("اللَّه"), QStringLiteral("اللّه"),
                                  QStringLiteral("ٱلله"),  QStringLiteral("ٱللَّه"), QStringLiteral("لله"),
                                  QStringLiteral("لِلَّه"),   QStringLiteral("ولله"), QStringLiteral("والله"),
                                  QStringLiteral("بالله"), QStringLiteral("تالله")};
    return w;
}

bool inArabicRange(ushort u) {
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0xFB50 && u <= 0xFDFF) ||
           (u >= 0xFE70 && u <= 0xFEFF);
}

} // namespace

bool TextProcessor::isDiacritic(QChar c) {
    const ushort u = c.unicode();
    return (u >= 0x064B && u <= 0x065F) || u == 0x0670 || (u >= 0x06D6 && u <= 0x06ED);
}

bool TextProcessor::isArabicChar(const QString &text) {
    return !text.isEmpty() && inArabicRange(text.at(0).unicode());
}

bool TextProcessor::isArabicWord(const QString &word) {
    return std::any_of(word.begin(), word.end(), [](QChar c) { return inArabicRange(c.unicode()); });
}

QString TextProcessor::removeDiacritics(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isDiacritic(c))
            out += c;
    return out;
}

QString TextProcessor::removePunctuation(const QString &text) {
    QString out = text;
    for (const auto &p : punctuation())
        out.remove(p);
    return out.trimmed();
}

QString TextProcessor::cleanWord(const QString &word) {
    return removeDiacritics(removePunctuation(word));
}

bool TextProcessor::isExcludedWord(const QString &word, const QStringList &extra) {
    const QString w = cleanWord(word);
    if (w.isEmpty())
        return false;
    auto matches = [&](const QStringList &list) {
        return std::any_of(list.begin(), list.end(), [&](const QString &e) { return cleanWord(e) == w; });
    };
    return matches(builtInExcluded()) || matches(extra);
}

QVector<KashidaPosition> TextProcessor::getKashidaPositions(const QString &word, const QStringList &extra) {
    QVector<KashidaPosition> out;
    if (isExcludedWord(word, extra))
        return out;
    for (int i = 0; i + 1 < word.size(); ++i) {
        const QChar c = word.at(i);
        int m = i + 1;
        while (m < word.size() && isDiacritic(word.at(m)))
            ++m;
        if (m >= word.size())
            continue;
        const QChar next = word.at(m);
        if (kJoining.contains(c) && !kNonTaking.contains(next) && inArabicRange(next.unicode()))
            out.push_back({m});
    }
    return out;
}

QString KashidaCalculator::addKashidasToWord(const QString &word, int count, const QStringList &extra) {
    if (count <= 0 || !TextProcessor::isArabicWord(word))
        return word;
    const auto positions = TextProcessor::getKashidaPositions(word, extra);
    if (positions.isEmpty())
        return word;
    QVector<int> perPosition(positions.size(), 0);
    for (int j = 0; j < count; ++j)
        ++perPosition[j % positions.size()];
    QString out = word;
    // Backwards so the earlier indices stay valid.
    for (int p = positions.size() - 1; p >= 0; --p)
        out.insert(positions[p].index, QString(perPosition[p], kTatweel));
    return out;
}

// ---- layout ----------------------------------------------------------------

QVector<TextSegment> KashidaLayout::_extractTextSegments(const StyledSpan &root) const {
    QVector<TextSegment> out;
    std::function<void(const StyledSpan &, const std::optional<TextStyle> &)> extractFromSpan =
        [&](const StyledSpan &span, const std::optional<TextStyle> &parent) {
            if (!span.isText)
                return;
            std::optional<TextStyle> eff = parent;
            if (span.style)
                eff = parent ? parent->merged(*span.style) : *span.style;
            if (!span.text.isEmpty())
                out.push_back({span.text, eff.value_or(TextStyle{})});
            for (const auto &c : span.children)
                extractFromSpan(c, eff);
        };
    extractFromSpan(root, std::nullopt);
    return out;
}

QVector<LineSegments> KashidaLayout::_splitIntoLines(const QVector<TextSegment> &segments,
                                                     qreal maxWidth) const {
    QVector<LineSegments> lines;
    LineSegments current;
    qreal w = 0;
    auto finish = [&] {
        current.endsParagraph = true;
        lines.push_back(current);
        current = {};
        w = 0;
    };
    for (const auto &seg : segments) {
        const QStringList parts = seg.text.split(QLatin1Char('\n'));
        for (int j = 0; j < parts.size(); ++j) {
            const QString &part = parts[j];
            if (part.isEmpty()) {
                if (j >= 1 && !current.segments.isEmpty())
                    finish();
                continue;
            }
            const QStringList words = part.split(QLatin1Char(' '));
            for (int k = 0; k < words.size(); ++k) {
                const QString piece = k + 1 < words.size() ? words[k] + QLatin1Char(' ') : words[k];
                if (piece.isEmpty())
                    continue;
                const qreal p = _measure(piece, seg.style);
                if (w + p <= maxWidth) {
                    current.segments.push_back({piece, seg.style});
                    w += p;
                } else {
                    if (!current.segments.isEmpty())
                        lines.push_back(current);
                    current.segments = {{piece, seg.style}};
                    w = p;
                }
            }
            if (j + 1 < parts.size() && !current.segments.isEmpty())
                finish();
        }
    }
    if (!current.segments.isEmpty()) {
        current.endsParagraph = true;
        lines.push_back(current);
    }
    return lines;
}

LineSegments KashidaLayout::_justifyLine(const LineSegments &line, qreal maxWidth) const {
    if (line.segments.isEmpty())
        return line;
    qreal L = 0;
    for (const auto &s : line.segments)
        L += _measure(s.text, s.style);
    const qreal K = _measure(QString(kTatweel), line.segments.first().style);
    if (K <= 0 || L >= maxWidth)
        return line;
    int n = static_cast<int>(std::floor((maxWidth - L) / K));
    if (n <= 0)
        return line;

    struct _ArabicWordInfo {
        int segmentIndex, wordIndex, positionCount, kashidaCount;
    };
    QVector<_ArabicWordInfo> candidates;
    for (int s = 0; s < line.segments.size(); ++s) {
        const QStringList words = line.segments[s].text.split(QLatin1Char(' '));
        for (int w = 0; w < words.size(); ++w) {
            if (!TextProcessor::isArabicWord(words[w]))
                continue;
            const int count = TextProcessor::getKashidaPositions(words[w], _excluded).size();
            if (count > 0)
                candidates.push_back({s, w, count, 0});
        }
    }
    if (candidates.isEmpty())
        return line;

    // At most three kashidas per joint; earlier words take an uneven remainder.
    for (int round = 0; round < 20 && n > 0; ++round) {
        bool gave = false;
        for (auto &c : candidates) {
            if (n <= 0)
                break;
            if (c.kashidaCount < 3 * c.positionCount) {
                ++c.kashidaCount;
                --n;
                gave = true;
            }
        }
        if (!gave)
            break;
    }

    LineSegments out = line;
    for (int s = 0; s < out.segments.size(); ++s) {
        QStringList words = out.segments[s].text.split(QLatin1Char(' '));
        for (const auto &c : candidates)
            if (c.segmentIndex == s && c.kashidaCount > 0)
                words[c.wordIndex] =
                    KashidaCalculator::addKashidasToWord(words[c.wordIndex], c.kashidaCount, _excluded);
        out.segments[s].text = words.join(QLatin1Char(' '));
    }
    return out;
}

QVector<TextSegment> KashidaLayout::_buildJustifiedSpans(const QVector<LineSegments> &lines,
                                                         qreal maxWidth) const {
    QVector<TextSegment> out;
    for (int i = 0; i < lines.size(); ++i) {
        // A paragraph's last line keeps its natural width, like any justified text.
        const bool plain = i + 1 == lines.size() || lines[i].endsParagraph || lines[i].segments.size() == 1;
        const LineSegments line = plain ? lines[i] : _justifyLine(lines[i], maxWidth);
        out += line.segments;
        if (i + 1 < lines.size())
            out.push_back({lines[i].endsParagraph ? QStringLiteral("\n") : QString(kLineBreak),
                           line.segments.isEmpty() ? TextStyle{} : line.segments.last().style});
    }
    return out;
}

QVector<TextSegment> KashidaLayout::layout(const StyledSpan &root, qreal maxWidth) const {
    return _buildJustifiedSpans(_splitIntoLines(_extractTextSegments(root), maxWidth), maxWidth);
}

TextMeasurer fontMeasurer(const QFont &base, Qt::LayoutDirection dir) {
    return [base, dir](const QString &text, const TextStyle &style) -> qreal {
        QTextLayout layout(text, style.font(base));
        QTextOption opt;
        opt.setTextDirection(dir);
        opt.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(opt);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line.isValid() ? line.naturalTextWidth() : 0.0;
    };
}

// ---- the view ------------------------------------------------------------

KashidaRichText::KashidaRichText(QWidget *parent) : QWidget(parent) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void KashidaRichText::setText(const StyledSpan &text) {
    _text = text;
    updateGeometry();
    update();
}

void KashidaRichText::setTextDirection(Qt::LayoutDirection dir) {
    _dir = dir;
    updateGeometry();
    update();
}

void KashidaRichText::setExcludedWords(const QStringList &words) {
    _excluded = words;
    update();
}

QVector<TextSegment> KashidaRichText::layoutFor(qreal width) const {
    // An unbounded width gets no breaking and no justification.
    if (width <= 0)
        return KashidaLayout(fontMeasurer(font(), _dir), _excluded)._extractTextSegments(_text);
    return KashidaLayout(fontMeasurer(font(), _dir), _excluded).layout(_text, width);
}

QTextDocument *KashidaRichText::documentFor(qreal width) const {
    auto *doc = new QTextDocument;
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    QTextOption opt;
    opt.setTextDirection(_dir);
    opt.setAlignment(_align);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(opt);
    // Our own lines are final; a little slack keeps rounding from re-wrapping them.
    doc->setTextWidth(width > 0 ? width + 1.0 : -1);
    QTextCursor cur(doc);
    QTextBlockFormat bf;
    bf.setAlignment(_align);
    const QVector<TextSegment> segs = layoutFor(width);
    // Each paragraph runs in the direction of its first letter (an English
    // paragraph in an Arabic text reads left to right); the lines of one
    // paragraph stay one block, so their punctuation is placed by the
    // paragraph's order, not by each line's.
    auto startParagraph = [&](int from, bool first) {
        QString text;
        for (int i = from; i < segs.size() && segs[i].text != QLatin1String("\n"); ++i)
            text += segs[i].text;
        const bool rtl = text.isRightToLeft();
        bool hasStrong = false;
        for (QChar c : text)
            if (c.direction() == QChar::DirL || c.direction() == QChar::DirR ||
                c.direction() == QChar::DirAL) {
                hasStrong = true;
                break;
            }
        const Qt::LayoutDirection dir = hasStrong ? (rtl ? Qt::RightToLeft : Qt::LeftToRight) : _dir;
        bf.setLayoutDirection(dir);
        // A paragraph against the body's direction keeps the body's side, so
        // an English line in an Arabic text is not set apart at the left.
        bf.setAlignment(dir == _dir || (_align & Qt::AlignHCenter)
                            ? _align
                            : (_dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
        if (first)
            cur.setBlockFormat(bf);
        else
            cur.insertBlock(bf);
    };
    startParagraph(0, true);
    const QColor textColor = palette().color(QPalette::WindowText);
    for (int i = 0; i < segs.size(); ++i) {
        const auto &seg = segs[i];
        if (seg.text == QLatin1String("\n")) {
            startParagraph(i + 1, false);
            continue;
        }
        QTextCharFormat cf;
        cf.setFont(seg.style.font(font()));
        cf.setForeground(seg.style.color.value_or(textColor));
        cur.insertText(seg.text, cf);
    }
    return doc;
}

// The lines are laid out inside the contents margins: a line's first
// letters (the right edge in Arabic) keep the margin's room and are never
// cut by the widget's edge.
int KashidaRichText::heightForWidth(int w) const {
    const QMargins m = contentsMargins();
    std::unique_ptr<QTextDocument> doc(documentFor(std::max(1, w - m.left() - m.right())));
    return qCeil(doc->size().height()) + m.top() + m.bottom();
}

QSize KashidaRichText::sizeHint() const {
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void KashidaRichText::paintEvent(QPaintEvent *) {
    const QRect box = contentsRect();
    std::unique_ptr<QTextDocument> doc(documentFor(std::max(1, box.width())));
    QPainter p(this);
    p.setClipRect(rect());
    p.translate(box.topLeft());
    doc->drawContents(&p);
}

} // namespace kashida

#pragma once

#include "kashida/styled_span.h"

namespace surafolio {

using kashida::StyledSpan;
using kashida::TextStyle;

// Colours of the marked-up texts beside the mushaf.
namespace SpanColors {
inline const QColor teal = QColor::fromRgba(0xFF009688);
inline const QColor green = QColor::fromRgba(0xFF008000);
inline const QColor brown = QColor::fromRgba(0xFF814714);
inline const QColor orangeBrown = QColor::fromRgba(0xFFA24308);
} // namespace SpanColors

// The display package's logical font families; the views resolve them to the
// registered families (see fontFamilies()).
inline const QString kFamilyHafs = QStringLiteral("hafs");
inline const QString kFamilyNaskh = QStringLiteral("naskh");

// Word-study contents and tajweed notes: "@name/", "{quote}" and "(gloss)".
StyledSpan buildMarkedContentSpan(const TextStyle &base, const QString &text);

// The spans as rich text for a label or a text view: the logical families
// resolved to the registered ones, line feeds as line breaks and, with a
// paper given, a colour that would not read on it moved until it does.
QString styledSpanHtml(const StyledSpan &span, const QColor &paper = QColor());
QString styledSpansHtml(const QVector<StyledSpan> &spans, const QColor &paper = QColor());

struct TextSpanExtension {
    // Surah information texts: quotations, quotes of the Quran and brackets coloured.
    static QVector<StyledSpan> customTextSpans(const QString &text);
    // Tafsir and translation HTML fragments with their known class names. A
    // fragment that cannot be read (nested past any real text's depth) gives
    // no spans and `*readable` false.
    static QVector<StyledSpan> toStyledSpans(const QString &html, bool isDark, bool *readable = nullptr);
    static bool isReadableMarkup(const QString &html);
};

} // namespace surafolio

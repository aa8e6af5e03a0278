#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>
#include <optional>

namespace kashida {

// A text style where every setting may be absent, so styles can be laid over
// one another the way nested spans inherit them.
struct TextStyle {
    std::optional<QColor> color;
    std::optional<QString> family;
    std::optional<qreal> size;
    std::optional<int> weight; // CSS-like 100..900

    // This style with every setting of `over` that is present laid on top.
    TextStyle merged(const TextStyle &over) const;
    // A QFont for this style, starting from `base`.
    QFont font(const QFont &base = QFont()) const;
    bool operator==(const TextStyle &o) const {
        return color == o.color && family == o.family && size == o.size && weight == o.weight;
    }
};

// A tree of styled text runs; a span without a style inherits its parent's.
struct StyledSpan {
    QString text;
    std::optional<TextStyle> style;
    QVector<StyledSpan> children;
    // Non-text children (pictures, embedded views) are carried only so that
    // consumers can skip them.
    bool isText = true;

    static StyledSpan plain(const QString &t) { return StyledSpan{t, std::nullopt, {}, true}; }
    static StyledSpan styled(const QString &t, const TextStyle &s) { return StyledSpan{t, s, {}, true}; }
    // All text of the tree, depth first.
    QString toPlainText() const;
};

} // namespace kashida

#include "core/widgets/styled_spans.h"

#include "core/theme/styles.h"
#include "core/widgets/package_fonts.h"

#include <QRegularExpression>
#include <algorithm>
#include <gumbo.h>

namespace surafolio {

namespace {

TextStyle colorStyle(const QColor &c) {
    TextStyle s;
    s.color = c;
    return s;
}

TextStyle hafsGreen() {
    TextStyle s = colorStyle(SpanColors::green);
    s.family = kFamilyHafs;
    return s;
}

struct Run {
    qsizetype start, end;
};

// The shortest delimited runs that do not cross a line break, sorted by start.
QVector<Run> collectRuns(const QString &text, const QStringList &patterns) {
    QVector<Run> runs;
    for (const auto &p : patterns) {
        QRegularExpression re(p);
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            runs.push_back({m.capturedStart(), m.capturedEnd()});
        }
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.start < b.start; });
    return runs;
}

const QString kBraces = QStringLiteral(R"(\{[^}\n]*?\})");
const QString kParens = QStringLiteral(R"(\([^)\n]*?\))");
const QString kSquare = QStringLiteral(R"(\[[^\]\n]*?\])");
const QString kDashes = QStringLiteral(R"(-[^-\n]*?-)");
const QString kQuotes = QStringLiteral(R"("[^"\n]*?")");
const QString kGuillemets = QStringLiteral(R"(«[^»\n]*?»)");

bool containsAny(const QString &text, const QStringList &patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QString &p) { return QRegularExpression(p).match(text).hasMatch(); });
}

// Walks the runs: plain text between them via `plain`, each run via `styled`.
template <typename Plain, typename Styled>
void walkRuns(const QString &text, const QVector<Run> &runs, Plain plain, Styled styled) {
    qsizetype pos = 0;
    for (const auto &r : runs) {
        if (r.start < pos)
            continue;
        if (r.start > pos)
            plain(text.mid(pos, r.start - pos));
        styled(text.mid(r.start, r.end - r.start));
        pos = r.end;
    }
    if (pos < text.size())
        plain(text.mid(pos));
}

} // namespace

StyledSpan buildMarkedContentSpan(const TextStyle &base, const QString &input) {
    StyledSpan root;
    root.style = base;
    if (input.isEmpty()) {
        root.text = QString();
        return root;
    }
    QString text = input;
    text.replace(QRegularExpression(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral(" "));
    text.remove(QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString wasl = QStringLiteral("---{عند الوصل}---");
    text.replace(wasl, QLatin1Char('\n') + wasl + QLatin1Char('\n'));
    text.replace(QRegularExpression(QStringLiteral("[ \\t]{2,}")), QStringLiteral(" "));

    TextStyle bold = base.merged(colorStyle(SpanColors::teal));
    bold.weight = 700;
    TextStyle hafs = base;
    hafs.family = kFamilyHafs;
    TextStyle hafsBold = bold;
    hafsBold.family = kFamilyHafs;

    auto add = [&](const QString &t, const TextStyle &s) { root.children.push_back(StyledSpan::styled(t, s)); };
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype mark = -1;
        for (QChar c : {QChar(u'@'), QChar(u'{'), QChar(u'(')}) {
            const auto i = text.indexOf(c, pos);
            if (i >= 0 && (mark < 0 || i < mark))
                mark = i;
        }
        if (mark < 0) {
            add(text.mid(pos), base);
            break;
        }
        if (mark > pos)
            add(text.mid(pos, mark - pos), base);
        const QChar open = text.at(mark);
        const QChar close = open == u'@' ? u'/' : open == u'{' ? u'}' : u')';
        const auto end = text.indexOf(close, mark + 1);
        if (end < 0) {
            add(text.mid(mark), base);
            break;
        }
        const QString inner = text.mid(mark + 1, end - mark - 1);
        pos = end + 1;
        if (open == u'@') {
            if (!inner.isEmpty())
                add(inner, bold);
            if (pos >= text.size() || !text.at(pos).isSpace())
                add(QStringLiteral(" "), base);
        } else if (open == u'{') {
            add(QStringLiteral("\uFD3F"), hafs);
            if (!inner.isEmpty())
                add(inner, hafsBold);
            add(QStringLiteral("\uFD3E"), hafs);
        } else {
            add(QStringLiteral("("), base);
            if (!inner.isEmpty())
                add(inner, bold);
            add(QStringLiteral(")"), base);
        }
    }
    return root;
}

QVector<StyledSpan> TextSpanExtension::customTextSpans(const QString &input) {
    QString text = input;
    // A sentence end outside square brackets starts a new line.
    text.replace(QRegularExpression(QStringLiteral(R"(([.:])(?![^\[]*\])(\s*))")), QStringLiteral("\\1\\2\n"));

    const auto runs = collectRuns(text, {kQuotes, kBraces, kParens, kSquare, kDashes});
    QVector<StyledSpan> out;
    walkRuns(
        text, runs, [&](const QString &t) { out.push_back(StyledSpan::plain(t)); },
        [&](const QString &m) {
            TextStyle s;
            if (containsAny(m, {kBraces, kParens})) {
                s = hafsGreen();
            } else if (containsAny(m, {kSquare, kDashes})) {
                s = colorStyle(SpanColors::brown);
            } else {
                s = colorStyle(SpanColors::orangeBrown);
                s.family = kFamilyNaskh;
            }
            out.push_back(StyledSpan::styled(m, s));
        });
    return out;
}

namespace {

using OptStyle = std::optional<TextStyle>;

struct HtmlConverter {
    TextStyle colour;
    QVector<StyledSpan> out;

    static OptStyle mergedOver(const OptStyle &inherited, const TextStyle &settings) {
        if (!inherited)
            return std::nullopt;
        return inherited->merged(settings);
    }

    void add(const QString &text, const OptStyle &style) { out.push_back(StyledSpan{text, style, {}, true}); }

    void children(const GumboNode *node, const OptStyle &style) {
        const GumboVector &kids = node->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i)
            convert(static_cast<const GumboNode *>(kids.data[i]), style);
    }

    static QStringList classesOf(const GumboNode *node) {
        const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes, "class");
        return attr ? QString::fromUtf8(attr->value).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList{};
    }

    static QString tagName(const GumboNode *node) {
        if (node->v.element.tag != GUMBO_TAG_UNKNOWN)
            return QString::fromUtf8(gumbo_normalized_tagname(node->v.element.tag));
        GumboStringPiece piece = node->v.element.original_tag;
        gumbo_tag_from_original_text(&piece);
        return QString::fromUtf8(piece.data, int(piece.length)).toLower();
    }

    void convert(const GumboNode *node, const OptStyle &inherited) {
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            text(QString::fromUtf8(node->v.text.text), inherited);
            return;
        }
        if (node->type != GUMBO_NODE_ELEMENT)
            return;
        const QString tag = tagName(node);
        if (tag == QLatin1String("br")) {
            add(QStringLiteral("\n"), inherited.value_or(colour));
        } else if (tag == QLatin1String("qpc-hafs")) {
            children(node, mergedOver(inherited, hafsGreen()));
        } else if (tag == QLatin1String("p")) {
            const TextStyle style = inherited ? inherited->merged(colour) : colour;
            children(node, style);
            if (out.isEmpty() || !out.last().text.endsWith(QLatin1Char('\n')))
                add(QStringLiteral("\n"), style);
        } else if (tag == QLatin1String("span")) {
            const QStringList classes = classesOf(node);
            TextStyle settings = colour;
            if (classes.contains(QLatin1String("c5")))
                settings = colorStyle(SpanColors::green);
            else if (classes.contains(QLatin1String("qpc-hafs")))
                settings = hafsGreen();
            else if (classes.contains(QLatin1String("c4")) || classes.contains(QLatin1String("c2")))
                settings = colorStyle(SpanColors::brown);
            else if (classes.contains(QLatin1String("c1")))
                settings = colorStyle(SpanColors::orangeBrown);
            children(node, mergedOver(inherited, settings));
        } else {
            children(node, mergedOver(inherited, colour));
        }
    }

    void text(QString t, const OptStyle &inherited) {
        t = t.trimmed();
        t.replace(QRegularExpression(QStringLiteral(R"(\s")")), QStringLiteral(" \""));
        t.replace(QRegularExpression(QStringLiteral(R"("\s)")), QStringLiteral("\" "));
        t.replace(QRegularExpression(QStringLiteral(R"(,(?=\S))")), QStringLiteral(", "));
        t.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
        t.replace(QRegularExpression(QStringLiteral(R"((?<=\S)(?=<|$))")), QStringLiteral(" "));
        if (t.isEmpty())
            return;
        const auto runs = collectRuns(t, {kBraces, kParens, kSquare, kDashes, kGuillemets});
        const TextStyle plainStyle = inherited.value_or(colour);
        if (runs.isEmpty()) {
            add(t, plainStyle);
            return;
        }
        walkRuns(
            t, runs, [&](const QString &s) { add(s, plainStyle); },
            [&](const QString &m) {
                const TextStyle over =
                    containsAny(m, {kBraces, kParens}) ? hafsGreen() : colorStyle(SpanColors::brown);
                add(m, inherited.value_or(TextStyle{}).merged(over));
            });
    }
};

} // namespace

QString styledSpanHtml(const StyledSpan &span, const QColor &paper) {
    if (!span.isText)
        return {};
    QString inner = span.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    for (const StyledSpan &child : span.children)
        inner += styledSpanHtml(child, paper);
    if (!span.style)
        return inner;
    const TextStyle &s = *span.style;
    QStringList css;
    if (s.color)
        // The texts' own colours stand where they read at all (3:1); only an unreadable one is moved.
        css << QStringLiteral("color:%1")
                   .arg((paper.isValid() ? readableOn(*s.color, paper, 3.0) : *s.color).name());
    if (s.family)
        css << QStringLiteral("font-family:'%1'").arg(PackageFonts::resolve(*s.family));
    if (s.size)
        css << QStringLiteral("font-size:%1px").arg(*s.size);
    if (s.weight)
        css << QStringLiteral("font-weight:%1").arg(*s.weight);
    return QStringLiteral("<span style=\"%1\">%2</span>").arg(css.join(QLatin1Char(';')), inner);
}

QString styledSpansHtml(const QVector<StyledSpan> &spans, const QColor &paper) {
    QString out;
    for (const StyledSpan &span : spans)
        out += styledSpanHtml(span, paper);
    return out;
}

QVector<StyledSpan> TextSpanExtension::toStyledSpans(const QString &html, bool isDark) {
    HtmlConverter conv;
    conv.colour = colorStyle(isDark ? QColor(Qt::white) : QColor(Qt::black));
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *doc = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    // html > head, body
    const GumboVector &top = doc->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto *n = static_cast<const GumboNode *>(top.data[i]);
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY)
            conv.children(n, std::nullopt);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, doc);
    return conv.out;
}

} // namespace surafolio

#include "core/widgets/styled_spans.h"

#include "core/theme/styles.h"
#include "core/widgets/package_fonts.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <gumbo.h>
#include <initializer_list>
#include <optional>
#include <vector>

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

// A delimited run: an opening mark, the shortest text without a line break,
// and the closing mark (the same one for quotes and dashes).
struct RunKind {
    QChar open, close;
};

const RunKind kBraces{u'{', u'}'};
const RunKind kParens{u'(', u')'};
const RunKind kSquare{u'[', u']'};
const RunKind kDashes{u'-', u'-'};
const RunKind kQuotes{u'"', u'"'};
const RunKind kGuillemets{u'«', u'»'};

// The runs of one kind, left to right and not overlapping, as a lazy
// "open[^close\n]*?close" would match them; in one pass, so a row of
// openers without a closer costs its length, not its square.
void appendRuns(const QString &text, RunKind kind, QVector<Run> &runs) {
    const qsizetype n = text.size();
    // nextStop[i]: the first closing mark or line break at or after i.
    std::vector<qsizetype> nextStop(size_t(n) + 1, n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        nextStop[size_t(i)] = c == kind.close || c == u'\n' ? i : nextStop[size_t(i) + 1];
    }
    qsizetype i = 0;
    while (i < n) {
        if (text.at(i) == kind.open) {
            const qsizetype stop = nextStop[size_t(i) + 1];
            if (stop < n && text.at(stop) == kind.close) {
                runs.push_back({i, stop + 1});
                i = stop + 1;
                continue;
            }
        }
        ++i;
    }
}

// Every run of the given kinds, sorted by start.
QVector<Run> collectRuns(const QString &text, std::initializer_list<RunKind> kinds) {
    QVector<Run> runs;
    for (const RunKind &k : kinds)
        appendRuns(text, k, runs);
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.start < b.start; });
    return runs;
}

bool containsRun(const QString &text, RunKind kind) {
    bool open = false;
    for (const QChar c : text) {
        if (open && c == kind.close)
            return true;
        if (c == u'\n')
            open = false;
        else if (c == kind.open)
            open = true;
    }
    return false;
}

bool containsAny(const QString &text, std::initializer_list<RunKind> kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const RunKind &k) { return containsRun(text, k); });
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

    auto add = [&](const QString &t, const TextStyle &s) {
        root.children.push_back(StyledSpan::styled(t, s));
    };
    // The next of each mark at or after the position, found again only once
    // the position passes it: each mark's search crosses the text once.
    const QChar marks[] = {u'@', u'{', u'('};
    qsizetype next[] = {-1, -1, -1};
    bool searched[] = {false, false, false};
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype mark = -1;
        for (int k = 0; k < 3; ++k) {
            if (!searched[k] || (next[k] >= 0 && next[k] < pos)) {
                next[k] = text.indexOf(marks[k], pos);
                searched[k] = true;
            }
            if (next[k] >= 0 && (mark < 0 || next[k] < mark))
                mark = next[k];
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
    text.replace(QRegularExpression(QStringLiteral(R"(([.:])(?![^\[]*\])(\s*))")),
                 QStringLiteral("\\1\\2\n"));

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

// Deeper than any real tafsir markup; a row nested deeper is not read at all,
// since the HTML parser's own work grows with the depth of what it holds open.
constexpr int kMaxMarkupDepth = 256;

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// Elements the parser holds open exactly as they are written: each start tag
// opens its own element and nothing else, and its end tag closes it when it
// is the innermost one. Some close an open paragraph or list item first,
// which only ever takes elements away.
bool isPlainForTheParser(const QString &name) {
    static const QSet<QString> kPlain = {
        QStringLiteral("p"),          QStringLiteral("span"),       QStringLiteral("div"),
        QStringLiteral("address"),    QStringLiteral("article"),    QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("center"),     QStringLiteral("details"),
        QStringLiteral("dialog"),     QStringLiteral("dir"),        QStringLiteral("dl"),
        QStringLiteral("fieldset"),   QStringLiteral("figcaption"), QStringLiteral("figure"),
        QStringLiteral("footer"),     QStringLiteral("header"),     QStringLiteral("hgroup"),
        QStringLiteral("main"),       QStringLiteral("menu"),       QStringLiteral("nav"),
        QStringLiteral("ol"),         QStringLiteral("section"),    QStringLiteral("summary"),
        QStringLiteral("ul"),         QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"),         QStringLiteral("h4"),         QStringLiteral("h5"),
        QStringLiteral("h6"),         QStringLiteral("pre"),        QStringLiteral("listing"),
        QStringLiteral("li"),         QStringLiteral("dd"),         QStringLiteral("dt")};
    return kPlain.contains(name);
}

// Elements without content; of these only the line break and the rule show.
bool isVoidElement(const QString &name) {
    static const QSet<QString> kVoid = {
        QStringLiteral("area"),    QStringLiteral("base"),    QStringLiteral("basefont"),
        QStringLiteral("bgsound"), QStringLiteral("br"),      QStringLiteral("col"),
        QStringLiteral("embed"),   QStringLiteral("frame"),   QStringLiteral("hr"),
        QStringLiteral("image"),   QStringLiteral("img"),     QStringLiteral("input"),
        QStringLiteral("keygen"),  QStringLiteral("link"),    QStringLiteral("meta"),
        QStringLiteral("param"),   QStringLiteral("source"),  QStringLiteral("track"),
        QStringLiteral("wbr"),     QStringLiteral("menuitem")};
    return kVoid.contains(name);
}

// A tag as read from the row.
struct Tag {
    QString name;
    QString cls; // the first "class" attribute
    bool closing = false;
};

// Reads the tag that starts at `i` (just after its "<" or "</"), moving `i`
// past it. None when the row ends inside it (the parser drops such a tag).
std::optional<Tag> readTag(const QString &html, qsizetype &i, bool closing) {
    const qsizetype n = html.size();
    Tag tag;
    tag.closing = closing;
    const qsizetype nameStart = i;
    while (i < n && !isHtmlSpace(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>')
        ++i;
    tag.name = html.mid(nameStart, i - nameStart);
    for (QChar &c : tag.name) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
        else if (c.unicode() == 0)
            c = QChar::ReplacementCharacter;
    }
    bool haveClass = false;
    while (true) {
        while (i < n && (isHtmlSpace(html.at(i)) || html.at(i) == u'/'))
            ++i;
        if (i >= n)
            return std::nullopt;
        if (html.at(i) == u'>') {
            ++i;
            return tag;
        }
        const qsizetype attrStart = i++;
        while (i < n && !isHtmlSpace(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>' &&
               html.at(i) != u'=')
            ++i;
        const QString attr = html.mid(attrStart, i - attrStart);
        while (i < n && isHtmlSpace(html.at(i)))
            ++i;
        if (i >= n || html.at(i) != u'=')
            continue;
        ++i;
        while (i < n && isHtmlSpace(html.at(i)))
            ++i;
        if (i >= n)
            return std::nullopt;
        qsizetype valueStart = i, valueEnd = i;
        if (html.at(i) == u'"' || html.at(i) == u'\'') {
            const qsizetype close = html.indexOf(html.at(i), i + 1);
            if (close < 0)
                return std::nullopt;
            valueStart = i + 1;
            valueEnd = close;
            i = close + 1;
        } else {
            while (i < n && !isHtmlSpace(html.at(i)) && html.at(i) != u'>')
                ++i;
            valueEnd = i;
        }
        if (!haveClass && attr.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0) {
            haveClass = true;
            tag.cls = html.mid(valueStart, valueEnd - valueStart);
        }
    }
}

// Moves `i` past a comment or declaration starting at `i` ("<!" or "<?").
void skipComment(const QString &html, qsizetype &i) {
    if (QStringView(html).mid(i).startsWith(u"<!--")) {
        qsizetype j = i + 4;
        if (QStringView(html).mid(j).startsWith(u">")) {
            i = j + 1;
            return;
        }
        if (QStringView(html).mid(j).startsWith(u"->")) {
            i = j + 2;
            return;
        }
        for (qsizetype k = html.indexOf(QLatin1String("--"), j); k >= 0;
             k = html.indexOf(QLatin1String("--"), k + 1)) {
            const QStringView rest = QStringView(html).mid(k + 2);
            if (rest.startsWith(u">") || rest.startsWith(u"!>")) {
                i = k + (rest.startsWith(u">") ? 3 : 4);
                return;
            }
        }
        i = html.size();
        return;
    }
    const qsizetype gt = html.indexOf(u'>', i + 2);
    i = gt < 0 ? html.size() : gt + 1;
}

// The row as the HTML parser is given it, every tag written in one plain
// form so that the parser reads exactly the elements counted here. Elements
// the parser would open others for on its own, or read the rest of the row
// differently after (formatting and table elements, forms, raw text,
// foreign content...), are renamed to unknown ones, which it nests as
// written: each start tag opens one element, an end tag closes the
// innermost element when it is of its name. Counted that way, the parser
// never holds more open than this count. Comments and declarations are left
// out, so is every empty element but the line break and the rule, and so
// are attributes other than the class. None when the row nests deeper than
// `cap`.
std::optional<QString> plainMarkup(const QString &html, int cap) {
    QString out;
    out.reserve(html.size() + html.size() / 8);
    QStringList open;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, lt - i);
        i = lt;
        const QChar next = i + 1 < n ? html.at(i + 1) : QChar();
        if (next == u'!' || next == u'?') {
            skipComment(html, i);
            continue;
        }
        if (next == u'/') {
            const QChar first = i + 2 < n ? html.at(i + 2) : QChar();
            if (first == u'>') {
                i += 3;
                continue;
            }
            if (!isAsciiLetter(first)) {
                skipComment(html, i);
                continue;
            }
            i += 2;
        } else if (isAsciiLetter(next)) {
            i += 1;
        } else {
            // Not a tag: the "<" is text.
            out += QLatin1String("&lt;");
            ++i;
            continue;
        }
        const auto tag = readTag(html, i, next == u'/');
        if (!tag)
            break; // the row ended inside it
        QString name = tag->name;
        if (isVoidElement(name)) {
            // "</br>" is read as a line break too; the others' end tags as nothing.
            if (name == QLatin1String("br") || (name == QLatin1String("hr") && !tag->closing))
                out += u'<' + name + u'>';
            continue;
        }
        if (!isPlainForTheParser(name)) {
            const QByteArray utf8 = name.toUtf8();
            if (gumbo_tag_enum(utf8.constData()) != GUMBO_TAG_UNKNOWN)
                name.prepend(QLatin1String("x-"));
        }
        if (tag->closing) {
            out += QLatin1String("</") + name + u'>';
            if (!open.isEmpty() && open.last() == name)
                open.removeLast();
            continue;
        }
        // A paragraph or list item is closed by the next of its kind.
        static const QStringList kSiblingClosed = {QStringLiteral("p"), QStringLiteral("li"),
                                                   QStringLiteral("dd"), QStringLiteral("dt")};
        if (!open.isEmpty() && open.last() == name && kSiblingClosed.contains(name))
            open.removeLast();
        open.push_back(name);
        if (open.size() > cap)
            return std::nullopt;
        out += u'<' + name;
        if (!tag->cls.isNull())
            out +=
                QLatin1String(" class=\"") + QString(tag->cls).replace(u'"', QLatin1String("&quot;")) + u'"';
        out += u'>';
    }
    return out;
}

// "<...>" replaced by a space; a "<" without its ">" is kept.
QString tagsAsSpaces(const QString &t) {
    QString out;
    out.reserve(t.size());
    qsizetype i = 0;
    while (i < t.size()) {
        const qsizetype lt = t.indexOf(u'<', i);
        if (lt < 0) {
            out += QStringView(t).mid(i);
            break;
        }
        const qsizetype gt = t.indexOf(u'>', lt + 1);
        if (gt < 0) { // no tag closes after here: the rest stands as it is
            out += QStringView(t).mid(i);
            break;
        }
        out += QStringView(t).mid(i, lt - i);
        out += u' ';
        i = gt + 1;
    }
    return out;
}

struct HtmlConverter {
    TextStyle colour;
    QVector<StyledSpan> out;

    static OptStyle mergedOver(const OptStyle &inherited, const TextStyle &settings) {
        if (!inherited)
            return std::nullopt;
        return inherited->merged(settings);
    }

    void add(const QString &text, const OptStyle &style) { out.push_back(StyledSpan{text, style, {}, true}); }

    static QStringList classesOf(const GumboNode *node) {
        const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes, "class");
        return attr ? QString::fromUtf8(attr->value).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                    : QStringList{};
    }

    static QString tagName(const GumboNode *node) {
        if (node->v.element.tag != GUMBO_TAG_UNKNOWN)
            return QString::fromUtf8(gumbo_normalized_tagname(node->v.element.tag));
        GumboStringPiece piece = node->v.element.original_tag;
        gumbo_tag_from_original_text(&piece);
        return QString::fromUtf8(piece.data, int(piece.length)).toLower();
    }

    // The style an element's children are converted with.
    OptStyle elementStyle(const GumboNode *node, const QString &tag, const OptStyle &inherited) const {
        if (tag == QLatin1String("qpc-hafs"))
            return mergedOver(inherited, hafsGreen());
        if (tag == QLatin1String("p"))
            return inherited ? inherited->merged(colour) : colour;
        if (tag == QLatin1String("span")) {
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
            return mergedOver(inherited, settings);
        }
        return mergedOver(inherited, colour);
    }

    // Depth first, in document order, with a stack of its own: the depth of
    // the markup never becomes the depth of the call stack.
    void children(const GumboNode *root, const OptStyle &style) {
        struct Frame {
            const GumboNode *node;
            OptStyle style;
            unsigned next;
            bool paragraph;
        };
        std::vector<Frame> stack{{root, style, 0, false}};
        while (!stack.empty()) {
            Frame &top = stack.back();
            const GumboVector &kids = top.node->v.element.children;
            if (top.next >= kids.length) {
                // A paragraph ends its line unless its last piece already did.
                if (top.paragraph && (out.isEmpty() || !out.last().text.endsWith(QLatin1Char('\n'))))
                    add(QStringLiteral("\n"), top.style);
                stack.pop_back();
                continue;
            }
            const auto *node = static_cast<const GumboNode *>(kids.data[top.next++]);
            const OptStyle inherited = top.style; // `top` does not survive a push
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA) {
                text(QString::fromUtf8(node->v.text.text), inherited);
                continue;
            }
            if (node->type != GUMBO_NODE_ELEMENT)
                continue;
            const QString tag = tagName(node);
            if (tag == QLatin1String("br")) {
                add(QStringLiteral("\n"), inherited.value_or(colour));
                continue;
            }
            stack.push_back({node, elementStyle(node, tag, inherited), 0, tag == QLatin1String("p")});
        }
    }

    void text(QString t, const OptStyle &inherited) {
        static const QRegularExpression spaceQuote(QStringLiteral(R"(\s")"));
        static const QRegularExpression quoteSpace(QStringLiteral(R"("\s)"));
        static const QRegularExpression commaBeforeText(QStringLiteral(R"(,(?=\S))"));
        static const QRegularExpression wordEnd(QStringLiteral(R"((?<=\S)(?=<|$))"));
        t = t.trimmed();
        t.replace(spaceQuote, QStringLiteral(" \""));
        t.replace(quoteSpace, QStringLiteral("\" "));
        t.replace(commaBeforeText, QStringLiteral(", "));
        t = tagsAsSpaces(t);
        t.replace(wordEnd, QStringLiteral(" "));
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

bool TextSpanExtension::isReadableMarkup(const QString &html) {
    return plainMarkup(html, kMaxMarkupDepth).has_value();
}

namespace {
// The parser's memory, given back whole at the end: its tree is never walked
// to be freed (the parser's own freeing recurses once per level).
class ParseArena {
  public:
    ParseArena() = default;
    ParseArena(const ParseArena &) = delete;
    ParseArena &operator=(const ParseArena &) = delete;
    ~ParseArena() {
        for (void *block : m_blocks)
            std::free(block);
    }

    static void *allocate(void *self, size_t size) { return static_cast<ParseArena *>(self)->take(size); }
    static void deallocate(void *, void *) {}

  private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kBlock = 64 * 1024;

    void *fresh(size_t size) {
        void *block = std::malloc(size);
        if (!block)
            std::abort(); // as the parser's own allocator would fail
        m_blocks.push_back(block);
        return block;
    }
    void *take(size_t size) {
        size = (std::max<size_t>(size, 1) + kAlign - 1) / kAlign * kAlign;
        if (size > kBlock / 4)
            return fresh(size);
        if (size > m_left) {
            m_next = static_cast<char *>(fresh(kBlock));
            m_left = kBlock;
        }
        void *out = m_next;
        m_next += size;
        m_left -= size;
        return out;
    }

    std::vector<void *> m_blocks;
    char *m_next = nullptr;
    size_t m_left = 0;
};
} // namespace

QVector<StyledSpan> TextSpanExtension::toStyledSpans(const QString &html, bool isDark, bool *readable) {
    const std::optional<QString> plain = plainMarkup(html, kMaxMarkupDepth);
    if (readable)
        *readable = plain.has_value();
    if (!plain)
        return {};
    HtmlConverter conv;
    conv.colour = colorStyle(isDark ? QColor(Qt::white) : QColor(Qt::black));
    const QByteArray utf8 = plain->toUtf8();
    ParseArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseArena::allocate;
    options.deallocator = &ParseArena::deallocate;
    options.userdata = &arena;
    // The parser's error list is never read, and keeping it costs a copy of
    // the open elements per error.
    options.max_errors = 0;
    GumboOutput *doc = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    // html > head, body
    const GumboVector &top = doc->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto *n = static_cast<const GumboNode *>(top.data[i]);
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY)
            conv.children(n, std::nullopt);
    }
    return conv.out;
}

} // namespace surafolio

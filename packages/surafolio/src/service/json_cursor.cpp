#include "service/json_cursor.h"

#include "service/surafolio_error.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

JsonCursor::JsonCursor(QByteArrayView text) : m_text(text.data()), m_size(text.size()) {
    if (!text.isValidUtf8())
        throw SurafolioDataError(QStringLiteral("JSON: invalid UTF-8"));
}

void JsonCursor::fail(const char *what) const {
    throw SurafolioDataError(QStringLiteral("JSON: %1 at offset %2").arg(QLatin1String(what)).arg(m_pos));
}

void JsonCursor::skipSpace() {
    while (m_pos < m_size) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return;
        ++m_pos;
    }
}

char JsonCursor::next() {
    skipSpace();
    if (m_pos >= m_size)
        fail("unexpected end of text");
    return m_text[m_pos];
}

void JsonCursor::expect(char c) {
    if (next() != c)
        fail("unexpected character");
    ++m_pos;
}

JsonCursor::Kind JsonCursor::peek() {
    switch (next()) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default: {
        const char c = m_text[m_pos];
        if (c == '-' || (c >= '0' && c <= '9'))
            return Kind::number;
        fail("illegal value");
    }
    }
}

void JsonCursor::enterObject() {
    expect('{');
    m_first = true;
}

bool JsonCursor::beforeMember() {
    const char c = next();
    if (c == '}') {
        ++m_pos;
        m_first = false;
        return false;
    }
    if (!m_first) {
        if (c != ',')
            fail("missing comma in object");
        ++m_pos;
    }
    m_first = false;
    if (next() != '"')
        fail("missing member name");
    return true;
}

bool JsonCursor::nextMember(QString *name) {
    if (!beforeMember())
        return false;
    *name = readString();
    expect(':');
    return true;
}

bool JsonCursor::nextMember(QByteArrayView *name) {
    if (!beforeMember())
        return false;
    const qsizetype start = m_pos + 1;
    skipString();
    const QByteArrayView raw(m_text + start, m_pos - 1 - start);
    if (raw.contains('\\')) {
        m_name = decodeString(start, m_pos - 1).toUtf8();
        *name = m_name;
    } else {
        *name = raw;
    }
    expect(':');
    return true;
}

void JsonCursor::enterArray() {
    expect('[');
    m_first = true;
}

bool JsonCursor::nextElement() {
    const char c = next();
    if (c == ']') {
        ++m_pos;
        m_first = false;
        return false;
    }
    if (!m_first) {
        if (c != ',')
            fail("missing comma in array");
        ++m_pos;
    }
    m_first = false;
    return true;
}

void JsonCursor::skipString() {
    expect('"');
    while (m_pos < m_size) {
        const char c = m_text[m_pos++];
        if (c == '"')
            return;
        if (c == '\\') {
            if (m_pos >= m_size)
                break;
            ++m_pos;
        } else if (uchar(c) < 0x20) {
            --m_pos;
            fail("control character in string");
        }
    }
    fail("unterminated string");
}

QString JsonCursor::readString() {
    if (next() != '"')
        fail("expected a string");
    const qsizetype start = m_pos + 1;
    bool escaped = false;
    qsizetype p = start;
    while (p < m_size && m_text[p] != '"') {
        if (m_text[p] == '\\') {
            escaped = true;
            ++p;
        } else if (uchar(m_text[p]) < 0x20) {
            m_pos = p;
            fail("control character in string");
        }
        ++p;
    }
    if (p >= m_size) {
        m_pos = start;
        fail("unterminated string");
    }
    m_pos = p + 1;
    if (!escaped)
        return QString::fromUtf8(m_text + start, p - start);
    return decodeString(start, p);
}

QString JsonCursor::decodeString(qsizetype start, qsizetype end) {
    QString out;
    out.reserve(end - start);
    qsizetype run = start; // start of plain bytes not yet copied
    auto hex4 = [&](qsizetype at) {
        if (at + 4 > end)
            fail("bad unicode escape");
        uint v = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            const char c = m_text[i];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint(c - 'A' + 10);
            else
                fail("bad unicode escape");
        }
        return char16_t(v);
    };
    for (qsizetype p = start; p < end; ++p) {
        if (m_text[p] != '\\')
            continue;
        out += QString::fromUtf8(m_text + run, p - run);
        const char e = m_text[++p];
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out += QLatin1Char(e);
            break;
        case 'b':
            out += QLatin1Char('\b');
            break;
        case 'f':
            out += QLatin1Char('\f');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'u':
            out += QChar(hex4(p + 1));
            p += 4;
            break;
        default:
            m_pos = p;
            fail("bad escape");
        }
        run = p + 1;
    }
    out += QString::fromUtf8(m_text + run, end - run);
    return out;
}

double JsonCursor::readNumber() {
    if (peek() != Kind::number)
        fail("expected a number");
    const qsizetype start = m_pos;
    qsizetype p = m_pos;
    if (m_text[p] == '-')
        ++p;
    auto digits = [&] {
        const qsizetype from = p;
        while (p < m_size && m_text[p] >= '0' && m_text[p] <= '9')
            ++p;
        return p - from;
    };
    const qsizetype intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && m_text[p - intDigits] == '0'))
        fail("illegal number");
    bool plain = true;
    if (p < m_size && m_text[p] == '.') {
        ++p;
        plain = false;
        if (digits() == 0)
            fail("illegal number");
    }
    if (p < m_size && (m_text[p] == 'e' || m_text[p] == 'E')) {
        ++p;
        plain = false;
        if (p < m_size && (m_text[p] == '+' || m_text[p] == '-'))
            ++p;
        if (digits() == 0)
            fail("illegal number");
    }
    m_pos = p;
    // Whole numbers of up to 15 digits are exact as doubles.
    if (plain && intDigits <= 15) {
        long long v = 0;
        std::from_chars(m_text + start, m_text + p, v);
        return double(v);
    }
    const std::string copy(m_text + start, size_t(p - start));
    return std::strtod(copy.c_str(), nullptr);
}

bool JsonCursor::readBool() {
    skipSpace();
    if (m_size - m_pos >= 4 && QByteArrayView(m_text + m_pos, 4) == "true") {
        m_pos += 4;
        return true;
    }
    if (m_size - m_pos >= 5 && QByteArrayView(m_text + m_pos, 5) == "false") {
        m_pos += 5;
        return false;
    }
    fail("illegal value");
}

void JsonCursor::readNull() {
    skipSpace();
    if (m_size - m_pos >= 4 && QByteArrayView(m_text + m_pos, 4) == "null") {
        m_pos += 4;
        return;
    }
    fail("illegal value");
}

void JsonCursor::skipValue() {
    switch (peek()) {
    case Kind::object: {
        enterObject();
        QString name;
        while (nextMember(&name))
            skipValue();
        break;
    }
    case Kind::array:
        enterArray();
        while (nextElement())
            skipValue();
        break;
    case Kind::string:
        skipString();
        break;
    case Kind::number:
        readNumber();
        break;
    case Kind::boolean:
        readBool();
        break;
    case Kind::null:
        readNull();
        break;
    }
}

void JsonCursor::expectEnd() {
    skipSpace();
    if (m_pos != m_size)
        fail("garbage at the end of the text");
}

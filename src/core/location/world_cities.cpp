#include "core/location/world_cities.h"

#include "core/location/gulf_places.h"
#include "gunzip.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>

Q_LOGGING_CATEGORY(lcWorldCities, "nuravo.location.cities")

namespace {

// The table is about 1.6 MB of text; anything far beyond is not ours.
constexpr qsizetype kMaxText = 16 * 1024 * 1024;

// Per UTF-16 unit of the scripts city names are written in: the folded
// unit, 0 to drop it, or itself. Built once.
constexpr char16_t kFoldLimit = 0x3000;
constexpr char16_t kDrop = 0;
constexpr char16_t kBlank = u' ';

char16_t foldOne(char16_t c) {
    switch (c) {
    case u'\'':
    case u'`':
    case 0x00B4:
    case 0x02BB:
    case 0x02BC:
    case 0x02BE:
    case 0x02BF:
    case 0x2018:
    case 0x2019:
    case 0x0640: // apostrophes, okina, ayn marks, tatweel
        return kDrop;
    case 0x0671:
        return 0x0627; // alef wasla
    case 0x0649:
    case 0x06CC:
        return 0x064A; // alef maqsura, Farsi ya
    case 0x0629:
    case 0x06C1:
    case 0x06D5:
        return 0x0647; // ta marbuta, heh goal, ae
    case 0x06A9:
        return 0x0643; // keheh
    case 0x00F8:
    case 0x00D8:
        return u'o';
    case 0x0111:
    case 0x0110:
    case 0x00F0:
    case 0x00D0:
        return u'd';
    case 0x0142:
    case 0x0141:
        return u'l';
    case 0x0131:
        return u'i';
    case 0x0127:
    case 0x0126:
        return u'h';
    case 0x0167:
    case 0x0166:
        return u't';
    default:
        break;
    }
    QChar ch(c);
    const auto cat = ch.category();
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
        cat == QChar::Mark_Enclosing || cat == QChar::Other_Format)
        return kDrop;
    // The base letter: canonical decompositions always, compatibility ones
    // (presentation forms, full-width letters) when they give one unit.
    // Hangul syllables stay whole: their decomposition is their letters.
    const bool hangul = c >= 0xAC00 && c <= 0xD7A3;
    for (int depth = 0; depth < 4 && !hangul; ++depth) {
        const QChar::Decomposition tag = ch.decompositionTag();
        if (tag == QChar::NoDecomposition)
            break;
        const QString d = ch.decomposition();
        if (d.isEmpty() || (tag != QChar::Canonical && d.size() != 1))
            break;
        ch = d.at(0);
    }
    if (ch.unicode() != c) {
        const char16_t again = foldOne(ch.unicode());
        return again;
    }
    if (!ch.isLetterOrNumber())
        return kBlank;
    return ch.toCaseFolded().unicode();
}

const std::array<char16_t, kFoldLimit> &foldTable() {
    static const auto table = [] {
        std::array<char16_t, kFoldLimit> t{};
        for (char16_t c = 0; c < kFoldLimit; ++c)
            t[c] = foldOne(c);
        return t;
    }();
    return table;
}

// Letters that fold to two.
QStringView expansion(char16_t c) {
    switch (c) {
    case 0x00DF:
        return u"ss";
    case 0x00E6:
    case 0x00C6:
        return u"ae";
    case 0x0153:
    case 0x0152:
        return u"oe";
    case 0x00FE:
    case 0x00DE:
        return u"th";
    default:
        return {};
    }
}

bool withinOneEdit(QStringView a, QStringView b) {
    const qsizetype la = a.size(), lb = b.size();
    if (std::abs(la - lb) > 1)
        return false;
    qsizetype i = 0;
    while (i < la && i < lb && a[i] == b[i])
        ++i;
    if (i == la && i == lb)
        return true;
    if (la == lb) {
        // One letter changed, or two neighbours swapped.
        if (a.mid(i + 1) == b.mid(i + 1))
            return true;
        return i + 1 < la && a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2);
    }
    return la > lb ? a.mid(i + 1) == b.mid(i) : a.mid(i) == b.mid(i + 1);
}

bool startsWord(QStringView key, QStringView query) {
    for (qsizetype at = key.indexOf(QLatin1Char(' ')); at >= 0; at = key.indexOf(QLatin1Char(' '), at + 1))
        if (key.mid(at + 1).startsWith(query))
            return true;
    return false;
}

} // namespace

QString foldForSearch(QStringView text) {
    const auto &table = foldTable();
    QString out;
    out.reserve(text.size());
    bool blank = true; // drops leading blanks and runs of them
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (const QStringView two = expansion(c); !two.isEmpty()) {
            out += two;
            blank = false;
            continue;
        }
        char16_t f;
        if (c < 0x80) // the common case, without the table
            f = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : table[c];
        else if (c < kFoldLimit)
            f = table[c];
        else if (qc.isSurrogate())
            f = c;
        else
            f = foldOne(c);
        if (f == kDrop)
            continue;
        if (f == kBlank) {
            if (!blank)
                out += QLatin1Char(' ');
            blank = true;
            continue;
        }
        out += QChar(f);
        blank = false;
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

QString WorldCity::displayName(const QString &languageCode) const {
    return languageCode == QLatin1String("ar") && !arabicName.isEmpty() ? arabicName : name;
}

WorldCityTablePtr WorldCityTable::parse(const QByteArray &gzipped, QString *error) {
    QString localError;
    QString &err = error ? *error : localError;
    err.clear();
    const std::optional<QByteArray> text = Gunzip::inflate(gzipped, kMaxText, &err);
    if (!text)
        return nullptr;
    return parseText(*text, &err);
}

WorldCityTablePtr WorldCityTable::parseText(const QByteArray &text, QString *error) {
    QString localError;
    QString &err = error ? *error : localError;
    auto table = std::make_shared<WorldCityTable>();
    // Sized from the text: growing these vectors moves every record again.
    const qsizetype lines = text.count('\n') + 1;
    table->m_cities.reserve(size_t(lines));
    table->m_keys.reserve(size_t(lines * 2 + text.count('|')));
    // Zones and country codes repeat: one shared string each.
    QHash<QByteArray, QString> interned;
    const auto intern = [&interned](const QByteArray &b) {
        auto it = interned.constFind(b);
        if (it == interned.cend())
            it = interned.insert(b, QString::fromUtf8(b));
        return *it;
    };
    const QString al = QStringLiteral("ال");
    int lineNo = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.isEmpty())
            continue;
        std::array<QByteArrayView, 9> f;
        qsizetype n = 0, from = 0;
        while (n < qsizetype(f.size())) {
            const qsizetype tab = line.indexOf('\t', from);
            f[size_t(n++)] = line.sliced(from, (tab < 0 ? line.size() : tab) - from);
            if (tab < 0)
                break;
            from = tab + 1;
        }
        if (n == 4 && f[0] == "C") {
            table->m_countries.insert(QString::fromUtf8(f[1]),
                                      {QString::fromUtf8(f[2]), QString::fromUtf8(f[3])});
            continue;
        }
        bool okId = false, okLat = false, okLng = false, okPop = false;
        WorldCity c;
        if (n == 9) {
            c.id = f[0].toUInt(&okId);
            c.latitude = f[5].toDouble(&okLat);
            c.longitude = f[6].toDouble(&okLng);
            c.population = f[7].toLongLong(&okPop);
        }
        // A position that is not a number within range is refused (NaN passes
        // every comparison).
        if (!okId || !okLat || !okLng || !okPop || f[1].isEmpty() || !std::isfinite(c.latitude) ||
            !std::isfinite(c.longitude) || std::abs(c.latitude) > 90 || std::abs(c.longitude) > 180 ||
            c.population < 0) {
            err = QStringLiteral("bad record on line %1").arg(lineNo);
            return nullptr;
        }
        c.name = QString::fromUtf8(f[1]);
        c.arabicName = QString::fromUtf8(f[2]);
        if (!f[3].isEmpty())
            c.alternates = QString::fromUtf8(f[3]).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        c.countryCode = intern(f[4].toByteArray());
        c.timeZone = intern(f[8].toByteArray());
        const qsizetype index = qsizetype(table->m_cities.size());
        QStringList names{c.name};
        if (!c.arabicName.isEmpty())
            names << c.arabicName;
        names << c.alternates;
        const size_t firstKey = table->m_keys.size();
        const auto addKey = [&](QString key) {
            if (key.isEmpty())
                return;
            for (size_t k = firstKey; k < table->m_keys.size(); ++k)
                if (table->m_keys[k].text == key)
                    return;
            table->m_keys.push_back({std::move(key), index});
        };
        for (const QString &name : names) {
            QString key = foldForSearch(name);
            // Arabic names are also found without their article.
            if (key.size() > al.size() + 1 && key.startsWith(al))
                addKey(key.mid(al.size()));
            addKey(std::move(key));
        }
        table->m_cities.push_back(std::move(c));
    }
    if (table->m_cities.empty()) {
        err = QStringLiteral("no cities");
        return nullptr;
    }
    return table;
}

WorldCityTablePtr WorldCityTable::fromResource(QString *error) {
    QFile file(QStringLiteral(":/cities/world_cities.tsv.gz"));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    return parse(file.readAll(), error);
}

QFuture<WorldCityTablePtr> WorldCityTable::load() {
    static QMutex mutex;
    static QFuture<WorldCityTablePtr> pending;
    QMutexLocker lock(&mutex);
    // A finished read that failed is tried again; a running or good one is shared.
    if (pending.isValid() && (!pending.isFinished() || pending.result()))
        return pending;
    pending = QtConcurrent::run([] {
        QString error;
        WorldCityTablePtr table = fromResource(&error);
        if (!table)
            qCWarning(lcWorldCities).noquote() << "[cities] reading the city table failed: " + error;
        return table;
    });
    return pending;
}

QList<WorldCity> WorldCityTable::search(const QString &query, int limit) const {
    const QString q = foldForSearch(query);
    QList<WorldCity> out;
    if (q.isEmpty() || limit <= 0)
        return out;
    // A query of several words may carry one word the name lacks before or
    // after it ("Hyderabad City", "Az Zarqa"): the name the others make.
    const qsizetype firstBlank = q.indexOf(QLatin1Char(' ')), lastBlank = q.lastIndexOf(QLatin1Char(' '));
    const QStringView head = lastBlank > 0 ? QStringView(q).left(lastBlank) : QStringView();
    const QStringView tail = firstBlank > 0 ? QStringView(q).mid(firstBlank + 1) : QStringView();
    // Best rank per city: 0 whole name, 1 start of a name, 2 start of a
    // word, 3 one letter off, 4 the name with a word of the query more; 5 no
    // match.
    constexpr quint8 kNone = 5;
    std::vector<quint8> rank(m_cities.size(), kNone);
    const bool fuzzy = q.size() >= 4;
    for (const Key &k : m_keys) {
        quint8 &r = rank[size_t(k.city)];
        if (r == 0)
            continue;
        if (k.text.startsWith(q))
            r = k.text.size() == q.size() ? 0 : std::min<quint8>(r, 1);
        else if (r > 2 && startsWord(k.text, q))
            r = 2;
        else if (r > 3 && fuzzy && withinOneEdit(k.text, q))
            r = 3;
        else if (r > 4 && (k.text == head || k.text == tail))
            r = 4;
    }
    // The table is in order of falling population, so a stable pass per
    // rank keeps the larger city first.
    for (quint8 want = 0; want < kNone && out.size() < limit; ++want)
        for (size_t i = 0; i < rank.size() && out.size() < limit; ++i)
            if (rank[i] == want)
                out.append(m_cities[i]);
    return out;
}

QString WorldCityTable::countryName(const QString &code, const QString &languageCode) const {
    const bool ar = languageCode == QLatin1String("ar");
    for (const GulfCountry &c : gulfCountries())
        if (c.isoCode == code)
            return ar ? c.arabicName : c.englishName;
    const auto it = m_countries.constFind(code);
    if (it == m_countries.cend())
        return code;
    const QString &name = ar && !it->arabic.isEmpty() ? it->arabic : it->english;
    return name.isEmpty() ? code : name;
}

QString WorldCityTable::countryCode(const QString &name) const {
    const QString folded = foldForSearch(name);
    if (folded.isEmpty())
        return {};
    for (auto it = m_countries.cbegin(); it != m_countries.cend(); ++it)
        if (foldForSearch(it->english) == folded || foldForSearch(it->arabic) == folded)
            return it.key();
    return {};
}

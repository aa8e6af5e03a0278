#include "core/hadith/hadith_search.h"

namespace HadithSearch {

QString normalize(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t cp : text.toUcs4()) {
        if ((cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || (cp >= 0x06D6 && cp <= 0x06ED) || cp == 0x0640)
            continue;
        char32_t c = cp;
        switch (cp) {
        case 0x0625: // إ
        case 0x0623: // أ
        case 0x0622: // آ
            c = 0x0627;
            break;
        case 0x0649: // ى
            c = 0x064A;
            break;
        case 0x0629: // ة
            c = 0x0647;
            break;
        case 0x0624: // ؤ
            c = 0x0648;
            break;
        case 0x0626: // ئ
            c = 0x064A;
            break;
        default:
            break;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out.trimmed();
}

bool Index::tooShort(const QString &query) {
    return normalize(query).size() < 2;
}

QList<HadithEntry> Index::search(const QString &query) {
    const QString q = normalize(query);
    if (q.size() < 2)
        return {};
    if (!m_built) {
        for (const HadithEntry &e : HadithLibrary::allHadithEntries()) {
            const QString hay = normalize(e.hadith->text) + QLatin1Char(' ') + normalize(e.hadith->source) +
                                QLatin1Char(' ') + normalize(e.hadith->narrator) + QLatin1Char(' ') +
                                normalize(e.collection->title);
            m_rows.append({e, hay});
        }
        m_built = true;
    }
    QList<HadithEntry> out;
    for (const auto &row : std::as_const(m_rows))
        if (row.second.contains(q))
            out.append(row.first);
    return out;
}

QString shareText(const Hadith &hadith) {
    return hadith.text + QStringLiteral("\n— ") + hadith.narrator + QLatin1Char('\n') + hadith.source +
           QStringLiteral("\n\nمن تطبيق «نورافو»");
}

} // namespace HadithSearch

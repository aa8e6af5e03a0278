#include "quran/presentation/controllers/quran_text_search.h"

namespace QuranTextSearch {

QString normalizeText(const QString &text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    bool inSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace)
                *dst++ = QLatin1Char(' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        switch (c.unicode()) {
        case 0x0629:
            c = QChar(0x0647);
            break;   // ة → ه
        case 0x0623: // أ
        case 0x0625: // إ
        case 0x0622:
            c = QChar(0x0627);
            break;   // آ → ا
        case 0x0649: // ى
        case 0x0626:
            c = QChar(0x064A);
            break; // ئ → ي
        case 0x0624:
            c = QChar(0x0648);
            break; // ؤ → و
        default:
            break;
        }
        *dst++ = c;
    }
    out.truncate(dst - out.constData());
    return out;
}

QString removeDiacriticsQuran(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x0623 || u == 0x0625 || u == 0x0622) {
            out.append(QChar(0x0627));
            continue;
        }
        if (u == 0x0629) {
            out.append(QChar(0x0647));
            continue;
        }
        const bool mark = (u >= 0x064B && u <= 0x0652) || u == 0x0640 || u == 0x0670 || u == 0x0653 ||
                          u == 0x0655 || u == 0x0656 || u == 0x0657 || (u >= 0x06D6 && u <= 0x06E2);
        if (!mark)
            out.append(c);
    }
    return out;
}

} // namespace QuranTextSearch

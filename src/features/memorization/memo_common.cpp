#include "features/memorization/memo_common.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/voice/arabic_normalizer.h"
#include "features/memorization/memo_host.h"
#include "features/reader/reader_mushaf.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QLoggingCategory>
#include <QSet>

namespace {
Q_LOGGING_CATEGORY(lcMemo, "nuravo.memorization")
}

namespace MemoCommon {

bool surahMatches(int surah, const QString &query, const QString &packageName) {
    const QString q = query.trimmed();
    if (q.isEmpty() || QString::number(surah) == q)
        return true;
    const QString qn = ArabicNormalizer::normalize(q);
    const SurahInfo *row = surah >= 1 && surah <= int(surahTable.size()) ? &surahTable[surah - 1] : nullptr;
    if (!qn.isEmpty()) {
        if (!packageName.isEmpty() && ArabicNormalizer::normalize(packageName).contains(qn))
            return true;
        if (row && ArabicNormalizer::normalize(row->arabicName.toString()).contains(qn))
            return true;
    }
    const QString ql = q.toLower();
    return row && !ql.isEmpty() && row->englishName.toString().toLower().contains(ql);
}

QList<PageAyah> pageAyahs(ReaderMushaf &mushaf, int page, int surah) {
    QList<PageAyah> out;
    QSet<int> seen;
    try {
        for (const ReaderAyah &a : mushaf.ayahsByPage(page)) {
            if (a.surah != surah || seen.contains(a.uq))
                continue;
            seen.insert(a.uq);
            const QStringList words = ArabicNormalizer::words(a.matchText.isEmpty() ? a.text : a.matchText);
            if (!words.isEmpty())
                out << PageAyah{a.uq, a.surah, a.number, words};
        }
    } catch (...) {
        return {};
    }
    return out;
}

void onMask(MemoHost &host, const std::function<void(QuranCtrl &)> &fn) {
    QuranCtrl *ctrl = host.mask();
    if (!ctrl)
        return;
    try {
        fn(*ctrl);
    } catch (const std::exception &e) {
        qCDebug(lcMemo) << "mask operation failed:" << e.what();
    } catch (...) {
        qCDebug(lcMemo) << "mask operation failed";
    }
}

QString notLoadedText() {
    return l10n::tr(QStringLiteral("بيانات المصحف لم تُحمَّل بعد — حاول بعد لحظات."),
                    QStringLiteral("Mushaf data is not loaded yet — try again in a moment."));
}

} // namespace MemoCommon

// The content host's replies: a surah of an edition (every ayah once, in
// range, some perhaps without text), an edition's record of its version and
// the list of editions with their versions.
#include "tafsir/ayah_table.h"
#include "tafsir/quranenc_reply.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the surah asked for (some out of range on purpose).
    const int sura = int(data[0]) % 120;
    const QByteArray body = fuzzBytes(data + 1, size - 1);
    try {
        const QList<QuranEncReply::Ayah> ayahs = QuranEncReply::parseSura(body, sura);
        // Accepted: the surah's every ayah once, in order.
        if (ayahs.size() != AyahTable::ayahsInSurah(sura))
            abort();
        for (int i = 0; i < ayahs.size(); ++i)
            if (ayahs[i].aya != i + 1)
                abort();
    } catch (const SurafolioDataError &) {
    }
    try {
        if (const auto edition = QuranEncReply::findEdition(body, QStringLiteral("arabic_moyassar"))) {
            if (edition->key != QLatin1String("arabic_moyassar") || edition->version.size() > 64)
                abort();
        }
    } catch (const SurafolioDataError &) {
    }
    try {
        if (const auto version = QuranEncReply::publishedVersion(body, QStringLiteral("arabic_moyassar")))
            if (version->isEmpty() || version->size() > 64)
                abort();
    } catch (const SurafolioDataError &) {
    }
    return 0;
}

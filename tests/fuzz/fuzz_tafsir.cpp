// Downloaded tafsir and translation files: gunzip, UTF-8, the array format
// (numbers range-checked) and the keyed format with its footnotes.
#include "tafsir/tafsir_formats.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QString text;
    try {
        text = TafsirFormats::decodeBytesToText(fuzzBytes(data, size));
    } catch (const SurafolioDataError &) {
        return 0;
    }
    try {
        for (const TafsirTableData &row : TafsirFormats::parseArrayFormat(text)) {
            // A row that was read is written and read back unchanged.
            if (TafsirTableData::fromJson(row.toJson()) != row)
                abort();
            (void)row.toString();
        }
    } catch (const SurafolioDataError &) {
    }
    try {
        bool standard = false;
        for (const TranslationModel &m : TafsirFormats::parseKeyedFormat(text, &standard)) {
            int surah = 0, ayah = 0;
            // Only ayah keys are kept, in order.
            if (!TafsirFormats::parseAyahKey(m.surahAyah, &surah, &ayah) || m.surahNumber() != surah ||
                m.ayahNumber() != ayah)
                abort();
            (void)m.cleanText();
            (void)m.orderedFootnotesWithNumbers();
            (void)m.toJson();
        }
    } catch (const SurafolioDataError &) {
    }
    return 0;
}

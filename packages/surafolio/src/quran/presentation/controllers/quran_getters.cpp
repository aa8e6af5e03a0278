// Lookups over the loaded text and the search of QuranCtrl.
#include "core/utils/number_utils.h"
#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/controllers/quran_ranges.h"
#include "quran/presentation/controllers/quran_text_search.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace QuranTextSearch;
using ConvertArabicToEnglishNumbersExtension::convertArabicNumbersToEnglish;

namespace {

const SurahModel &emptySurah() {
    static const SurahModel e;
    return e;
}

// The Latin-digit number a text stands for, when it is written exactly as that number.
std::optional<int> exactNumber(const QString &text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || QString::number(n) != text)
        return std::nullopt;
    return n;
}

std::optional<int> highestQuarter(const QList<AyahModel> &ayahs) {
    std::optional<int> q;
    for (const AyahModel &ayah : ayahs)
        if (ayah.hizbQuarter && (!q || *ayah.hizbQuarter > *q))
            q = ayah.hizbQuarter;
    return q;
}

} // namespace

QList<AyahModel> QuranCtrl::getAyahsByPage(int page) const {
    if (page < 1 || page > state.pages.size())
        return {};
    QList<AyahModel> ayahs = state.pages.at(page - 1);
    std::stable_sort(ayahs.begin(), ayahs.end(),
                     [](const AyahModel &a, const AyahModel &b) { return a.ayahUQNumber < b.ayahUQNumber; });
    return ayahs;
}

const AyahModel &QuranCtrl::getJuzStartPage(int juz) const {
    for (const AyahModel &ayah : state.allAyahs)
        if (ayah.juz == juz)
            return ayah;
    return AyahModel::empty();
}

const AyahModel &QuranCtrl::getHizbStartPage(int quarter) const {
    for (const AyahModel &ayah : state.allAyahs)
        if (ayah.hizbQuarter == quarter)
            return ayah;
    return AyahModel::empty();
}

const AyahModel &QuranCtrl::getJuzByPage(int page) const {
    if (page < 1 || page > state.pages.size() || state.pages.at(page - 1).isEmpty())
        return AyahModel::empty();
    return state.pages.at(page - 1).first();
}

const SurahModel &QuranCtrl::getCurrentSurahByPageNumber(int page) const {
    const AyahModel &first = getJuzByPage(page);
    if (!first.isEmpty() && first.surahNumber >= 1 && first.surahNumber <= surahs.size())
        return surahs.at(first.surahNumber - 1);
    return surahs.isEmpty() ? emptySurah() : surahs.first();
}

const SurahModel &QuranCtrl::getSurahDataByAyahUQ(int uq) const {
    if (auto it = ayahIndexByUq.constFind(uq); it != ayahIndexByUq.cend()) {
        const int number = state.allAyahs.at(*it).surahNumber;
        if (number >= 1 && number <= surahs.size() && surahs.at(number - 1).surahNumber == number)
            return surahs.at(number - 1);
    }
    for (const SurahModel &surah : surahs)
        for (const AyahModel &ayah : surah.ayahs)
            if (ayah.ayahUQNumber == uq)
                return surah;
    return surahs.isEmpty() ? emptySurah() : surahs.first();
}

const SurahModel &QuranCtrl::getSurahDataByAyah(const AyahModel &ayah) const {
    return getSurahDataByAyahUQ(ayah.ayahUQNumber);
}

QList<SurahModel> QuranCtrl::getSurahsByPageNumber(int page) const {
    QList<SurahModel> result;
    QList<int> seen;
    if (page < 1 || page > state.pages.size())
        return result;
    for (const AyahModel &ayah : state.pages.at(page - 1)) {
        if (seen.contains(ayah.surahNumber) || ayah.surahNumber < 1 || ayah.surahNumber > surahs.size())
            continue;
        seen << ayah.surahNumber;
        result << surahs.at(ayah.surahNumber - 1);
    }
    return result;
}

int QuranCtrl::getPageNumberByAyahUqNumber(int uq) const {
    for (int i = 0; i < state.pages.size(); ++i)
        for (const AyahModel &ayah : state.pages.at(i))
            if (ayah.ayahUQNumber == uq)
                return i + 1;
    return 1;
}

int QuranCtrl::getPageNumberByAyahAndSurahNumber(int ayahNumber, int surahNumber) const {
    if (surahNumber <= 0)
        return 1;
    if (surahNumber > QuranRanges::surahCount)
        return QuranRanges::pageCount;
    if (surahNumber > surahs.size())
        return 1;
    for (const AyahModel &ayah : surahs.at(surahNumber - 1).ayahs) {
        if (ayah.ayahNumber == ayahNumber) {
            qCDebug(lcQuranCtrl) << "Ayah found: Surah " << surahNumber << ", Ayah " << ayahNumber
                                 << ", Page " << ayah.page;
            return std::max(ayah.page, 1);
        }
    }
    return 1;
}

const AyahModel &QuranCtrl::getSingleAyahByAyahAndSurahNumber(int ayahNumber, int surahNumber) const {
    if (surahNumber < 1 || surahNumber > surahs.size())
        return AyahModel::empty();
    for (const AyahModel &ayah : surahs.at(surahNumber - 1).ayahs)
        if (ayah.ayahNumber == ayahNumber)
            return ayah;
    return AyahModel::empty();
}

bool QuranCtrl::isThereAnySajdaInPage(int pageIndex) const {
    if (pageIndex < 0 || pageIndex >= state.pages.size())
        return false;
    for (const AyahModel &ayah : state.pages.at(pageIndex)) {
        const QJsonValue &sajda = ayah.sajda;
        if (sajda.isObject()) {
            const QJsonObject o = sajda.toObject();
            if (o.value(QStringLiteral("recommended")) == QJsonValue(true) ||
                o.value(QStringLiteral("obligatory")) == QJsonValue(true))
                return true;
        } else if (sajda == QJsonValue(true)) {
            return true;
        }
    }
    return false;
}

// Computed from the page data alone, so a page shows the same label whether
// it is reached by a jump or by reading in order.
QString QuranCtrl::getHizbQuarterDisplayByPage(int page) {
    if (page < 1 || page > state.pages.size())
        return {};
    const std::optional<int> q = highestQuarter(state.pages.at(page - 1));
    if (!q)
        return {};
    state.hizbQuarterByPage.insert(page, *q);
    if (page != 1 && highestQuarter(state.pages.at(page - 2)) == q)
        return {};
    const QString h = QString::number((*q - 1) / 4 + 1);
    switch (*q % 4) {
    case 1:
        return QStringLiteral("الحزب ") + h;
    case 2:
        return QStringLiteral("١/٤ الحزب ") + h;
    case 3:
        return QStringLiteral("١/٢ الحزب ") + h;
    default:
        return QStringLiteral("٣/٤ الحزب ") + h;
    }
}

QList<QList<AyahModel>> QuranCtrl::getCurrentPageAyahsSeparatedForBasmalah(int pageIndex) const {
    QList<QList<AyahModel>> runs;
    if (pageIndex < 0 || pageIndex >= state.pages.size())
        return runs;
    for (const AyahModel &ayah : state.pages.at(pageIndex)) {
        if (runs.isEmpty() || ayah.ayahNumber < runs.last().last().ayahNumber)
            runs.append(QList<AyahModel>{});
        runs.last().append(ayah);
    }
    return runs;
}

void QuranCtrl::ensureSearchIndex() {
    // Users type the ordinary spelling: the plain text, marks removed and
    // letters folded like the query, is searched beside the mushaf's.
    if (m_imlaeiSearchText.isEmpty() && imlaeiTexts.size() == state.allAyahs.size() &&
        !imlaeiTexts.isEmpty()) {
        m_imlaeiSearchText.reserve(imlaeiTexts.size());
        for (const QString &text : std::as_const(imlaeiTexts))
            m_imlaeiSearchText << normalizeText(removeDiacriticsQuran(text).toLower());
    }
    if (m_ayahSearchText.size() == state.allAyahs.size() && m_surahArabicSearch.size() == surahs.size())
        return;
    setSearchTexts(foldSearchTexts(state.allAyahs, surahs));
}

QuranCtrl::SearchTexts QuranCtrl::foldSearchTexts(const QList<AyahModel> &allAyahs,
                                                  const QList<SurahModel> &surahs) {
    SearchTexts t;
    t.ayahs.reserve(allAyahs.size());
    for (const AyahModel &ayah : allAyahs)
        t.ayahs << normalizeText(ayah.ayaTextEmlaey.toLower());
    t.surahArabic.reserve(surahs.size());
    t.surahEnglish.reserve(surahs.size());
    for (const SurahModel &surah : surahs) {
        t.surahArabic << normalizeText(removeDiacriticsQuran(surah.arabicName)).toLower();
        t.surahEnglish << normalizeText(surah.englishName).toLower();
        t.surahNameKeys.insert(surah.surahNumber, {normalizeText(surah.arabicName.toLower()),
                                                   normalizeText(surah.englishName.toLower())});
    }
    return t;
}

void QuranCtrl::setSearchTexts(SearchTexts &&texts) {
    m_ayahSearchText = std::move(texts.ayahs);
    m_surahArabicSearch = std::move(texts.surahArabic);
    m_surahEnglishSearch = std::move(texts.surahEnglish);
    m_surahNameKeys = std::move(texts.surahNameKeys);
}

bool QuranCtrl::namedSurahRuns(const QSet<int> &named, std::vector<int> &out) const {
    // A common prefix names most surahs: their ayahs are taken as the runs
    // they form in allAyahs (surah by surah) instead of testing every ayah.
    out.clear();
    qsizetype start = 0;
    for (const SurahModel &surah : surahs) {
        const qsizetype end = start + surah.ayahs.size();
        if (end > state.allAyahs.size())
            return false;
        if (surah.ayahs.isEmpty())
            continue;
        if (state.allAyahs.at(start).surahNumber != surah.surahNumber ||
            state.allAyahs.at(end - 1).surahNumber != surah.surahNumber)
            return false;
        if (named.contains(surah.surahNumber))
            for (qsizetype i = start; i < end; ++i)
                out.push_back(int(i));
        start = end;
    }
    return start == state.allAyahs.size();
}

QList<AyahModel> QuranCtrl::search(const QString &query) {
    // A blank query would match every ayah; it is treated as no query.
    if (query.trimmed().isEmpty())
        return {};
    ensureSearchIndex();
    const QString key = normalizeText(query.trimmed().toLower());
    const std::optional<int> number = exactNumber(convertArabicNumbersToEnglish(key));
    QSet<int> surahsNamedByKey;
    for (auto it = m_surahNameKeys.cbegin(); it != m_surahNameKeys.cend(); ++it)
        if (it->contains(key))
            surahsNamedByKey.insert(it.key());
    // Matches first, then one allocation for the result: short queries match thousands.
    std::vector<int> matches;
    if (m_searchIndex && m_searchIndex->ayahCount() == state.allAyahs.size()) {
        matches = m_searchIndex->find(key);
        if (number || !surahsNamedByKey.isEmpty()) {
            // Numbers and surah names match by field: those ayahs join the text matches in order.
            std::vector<int> byField;
            if (number || !namedSurahRuns(surahsNamedByKey, byField))
                for (int i = 0; i < state.allAyahs.size(); ++i) {
                    const AyahModel &ayah = state.allAyahs.at(i);
                    if ((number && (ayah.page == *number || ayah.ayahNumber == *number)) ||
                        surahsNamedByKey.contains(ayah.surahNumber))
                        byField.push_back(i);
                }
            std::vector<int> merged;
            std::set_union(matches.begin(), matches.end(), byField.begin(), byField.end(),
                           std::back_inserter(merged));
            matches.swap(merged);
        }
    } else
        for (int i = 0; i < state.allAyahs.size(); ++i) {
            const AyahModel &ayah = state.allAyahs.at(i);
            if (m_ayahSearchText.at(i).contains(key) ||
                (!m_imlaeiSearchText.isEmpty() && m_imlaeiSearchText.at(i).contains(key)) ||
                (number && (ayah.page == *number || ayah.ayahNumber == *number)) ||
                surahsNamedByKey.contains(ayah.surahNumber))
                matches.push_back(i);
        }
    QList<AyahModel> found;
    found.reserve(qsizetype(matches.size()));
    for (int i : matches)
        found.append(state.allAyahs.at(i));
    return found;
}

QList<SurahModel> QuranCtrl::searchSurah(const QString &query) {
    if (query.isEmpty())
        return {};
    ensureSearchIndex();
    const QString key =
        normalizeText(removeDiacriticsQuran(convertArabicNumbersToEnglish(query))).toLower().trimmed();
    QList<SurahModel> found;
    for (int i = 0; i < surahs.size(); ++i) {
        const SurahModel &surah = surahs.at(i);
        if (m_surahArabicSearch.at(i).contains(key) || m_surahEnglishSearch.at(i).contains(key) ||
            QString::number(surah.surahNumber) == key)
            found << surah;
    }
    return found;
}

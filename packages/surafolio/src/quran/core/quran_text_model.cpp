/*
 * Loads the Quran text once and answers lookups on it by surah, page and ayah number. A fill
 * fetches the bytes, parses them into a separate Parsed value away from the model, then moves that
 * into the members in one step. Two hash indexes are built from those lists, and rebuilt by the
 * next lookup whenever they are empty.
 */
#include "quran/core/quran_text_model.h"

#include "service/asset_bundle.h"
#include "service/pool_result.h"
#include "service/surafolio_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

QuranTextModel::QuranTextModel(QuranRepository repository, QObject *parent)
    : QObject(parent), m_repository(repository) {}

QuranTextModel::Parsed QuranTextModel::parseQuranText(QByteArrayView utf8) {
    Parsed p;
    p.surahs = SurahModel::listFromQuranText(utf8, QString::fromLatin1(QuranRepository::kQuranTextAsset));
    p.allAyahs.reserve(kAyahCount);
    for (const SurahModel &s : std::as_const(p.surahs))
        p.allAyahs.append(s.ayahs);
    p.pages.resize(kQuranPageCount);
    // Pages count from 1 and the list from 0, so page 3 lands in slot 2. An ayah with a page
    // outside the range stays in allAyahs but joins no page.
    for (const AyahModel &a : std::as_const(p.allAyahs))
        if (a.page >= 1 && a.page <= kQuranPageCount)
            p.pages[a.page - 1].append(a);
    return p;
}

QuranTextModel::Parsed QuranTextModel::parseSurahs(const QJsonArray &surahs) {
    // Wrapped in the same data/surahs envelope as the asset, so one parser serves both inputs.
    const QJsonObject root{{QStringLiteral("data"), QJsonObject{{QStringLiteral("surahs"), surahs}}}};
    return parseQuranText(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

void QuranTextModel::apply(Parsed &&parsed) {
    m_surahs = std::move(parsed.surahs);
    m_allAyahs = std::move(parsed.allAyahs);
    m_pages = std::move(parsed.pages);
    // The index builder returns early on a filled index, so the old entries must go first or they
    // would outlive the lists they describe.
    ayahUqByKey.clear();
    ayahByUq.clear();
    _buildAyahUqIndexIfNeeded();
}

QFuture<void> QuranTextModel::fillQuranText() {
    if (isLoaded())
        return QtFuture::makeReadyFuture();
    // Callers arriving during a fill share its future, so the text is not parsed twice.
    if (m_fillRunning)
        return m_pendingFill;
    m_fillRunning = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_pendingFill = promise->future();
    // Read straight from the text as it parses: a JSON tree of the whole
    // file would first copy it.
    surafolio::whenFinished(
        surafolio::thenOnPool(m_repository.getQuranTextUtf8(), this,
                              [repository = m_repository](const QByteArray &utf8) {
                                  // Works on a captured copy of the repository and touches no
                                  // member of the model.
                                  try {
                                      return parseQuranText(utf8);
                                  } catch (const SurafolioDataError &) {
                                      // Maybe a damaged disk copy: the packaged file once more;
                                      // a second failure is the caller's.
                                      return parseQuranText(repository.reloadQuranTextUtf8());
                                  }
                              }),
        this, [this, promise](QFuture<Parsed> parsed) {
            // Cleared before the result is read, so after a failure a later call can start a new
            // fill.
            m_fillRunning = false;
            try {
                apply(surafolio::resultOf(parsed));
                releaseFreedHeapWhenIdle(); // once the launch has settled, not while others load
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    return m_pendingFill;
}

QFuture<SurahResponseModel> QuranTextModel::fetchSurahNames() {
    return surafolio::thenOnPool(m_repository.getSurahs(), this,
                                 [](const QJsonObject &root) { return SurahResponseModel::fromJson(root); });
}

void QuranTextModel::_buildAyahUqIndexIfNeeded() {
    if (!ayahUqByKey.isEmpty())
        return;
    // Counts across surahs in the order allAyahs was filled: after a first surah of 7 ayahs, the
    // next one starts at index 7.
    int index = 0;
    for (const SurahModel &s : std::as_const(m_surahs)) {
        for (const AyahModel &a : s.ayahs) {
            ayahUqByKey.insert(ayahKey(s.surahNumber, a.ayahNumber), a.ayahUQNumber);
            ayahByUq.insert(a.ayahUQNumber, index++);
        }
    }
}

// The reference can point into m_allAyahs, so don't hold it across another apply.
const AyahModel &QuranTextModel::getAyahByUq(int uq) {
    _buildAyahUqIndexIfNeeded();
    const int index = ayahByUq.value(uq, -1);
    if (index >= 0 && index < m_allAyahs.size())
        return m_allAyahs[index];
    for (const AyahModel &a : std::as_const(m_allAyahs))
        if (a.ayahUQNumber == uq)
            return a;
    return AyahModel::empty();
}

int QuranTextModel::resolveAyahUq(int ayahNumber, int surahNumber) {
    _buildAyahUqIndexIfNeeded();
    // 0 means no such ayah.
    return ayahUqByKey.value(ayahKey(surahNumber, ayahNumber), 0);
}

void QuranTextModel::clearIndexes() {
    ayahUqByKey.clear();
    ayahByUq.clear();
}

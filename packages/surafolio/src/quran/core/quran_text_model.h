#pragma once

#include "quran/data/quran_models.h"
#include "quran/data/quran_repository.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>

// The mushaf text as held in memory: surahs, all ayahs, 604 page lists and
// the two indexes between an ayah's position and its running number. The
// mushaf controller owns one and reads it; it is filled once.
class QuranTextModel : public QObject {
    Q_OBJECT
  public:
    explicit QuranTextModel(QuranRepository repository = QuranRepository(), QObject *parent = nullptr);

    QuranRepository &repository() { return m_repository; }

    // Reads and fills the text once; a second call while the fill runs gets
    // the same pending fill, a call after it an already finished one. The
    // file is read and parsed on a worker; the lists are set on this
    // object's thread. A failure is handed to the waiters and not kept, so
    // a later call reads again.
    QFuture<void> fillQuranText();
    bool isLoaded() const { return !m_surahs.isEmpty(); }

    const QList<SurahModel> &surahs() const { return m_surahs; }
    const QList<AyahModel> &allAyahs() const { return m_allAyahs; }
    const QList<QList<AyahModel>> &pages() const { return m_pages; }

    // Reads the surah names file (parsed on a worker).
    QFuture<SurahResponseModel> fetchSurahNames();

    // The indexed ayah, else the first of allAyahs with that number, else
    // AyahModel::empty().
    const AyahModel &getAyahByUq(int uq);
    // Running number of surahNumber:ayahNumber, 0 when unknown.
    int resolveAyahUq(int ayahNumber, int surahNumber);
    void _buildAyahUqIndexIfNeeded();

    // Forgets the indexes (the text lists stay); used when the owner closes.
    void clearIndexes();

    struct Parsed {
        QList<SurahModel> surahs;
        QList<AyahModel> allAyahs;
        QList<QList<AyahModel>> pages;
    };
    // Builds the lists from the mushaf text file's UTF-8 text (throws
    // SurafolioDataError), or from its surah array.
    static Parsed parseQuranText(QByteArrayView utf8);
    static Parsed parseSurahs(const QJsonArray &surahs);

  private:
    void apply(Parsed &&parsed);

    QuranRepository m_repository;
    QList<SurahModel> m_surahs;
    QList<AyahModel> m_allAyahs;
    QList<QList<AyahModel>> m_pages;
    QHash<int, int> ayahUqByKey;
    QHash<int, int> ayahByUq; // running number -> index in m_allAyahs
    QFuture<void> m_pendingFill;
    bool m_fillRunning = false;
};

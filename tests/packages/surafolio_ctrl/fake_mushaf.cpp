#include "tests/packages/surafolio_ctrl/fake_mushaf.h"

#include "surafolio_facade.h"

#include <QCoroFuture>

namespace {

const int kAyahCounts[114] = {7,   286, 200, 176, 120, 165, 206, 75, 129, 109, 123, 111, 43, 52, 99, 128, 111,
                              110, 98,  135, 112, 78,  118, 64,  77, 227, 93,  88,  69,  60, 34, 30, 73,  54,
                              45,  83,  182, 88,  75,  85,  54,  53, 89,  59,  37,  35,  38, 29, 18, 45,  60,
                              49,  62,  55,  78,  96,  29,  22,  24, 13,  14,  11,  11,  18, 12, 12, 30,  52,
                              52,  44,  28,  28,  20,  56,  40,  31, 50,  40,  46,  42,  29, 19, 36, 25,  22,
                              17,  19,  26,  30,  20,  15,  21,  11, 8,   8,   19,  5,   8,  8,  11, 11,  8,
                              3,   9,   5,   4,   7,   3,   6,   3,  5,   4,   5,   6};

const char16_t *const kWords[] = {u"الله", u"الرحمن",  u"الرحيم", u"قل",       u"الذين", u"امنوا", u"الكتاب",
                                  u"هدي",  u"للمتقين", u"رب",     u"العالمين", u"يوم",   u"الدين", u"نعبد"};

} // namespace

// Distinct names without digits, so number queries only match numbers.
QString fakeArabicName(int s) {
    static const QString letters = QStringLiteral("ابتثجحخدذرزسشصضطظعغفقكلمنهوي");
    return QStringLiteral("سورة ") + letters.at(s / 28) + letters.at(s % 28);
}

QString fakeEnglishName(int s) {
    return QStringLiteral("Surah-") + QChar(u'a' + s / 26) + QChar(u'a' + s % 26);
}

QList<SurahModel> makeFakeMushaf() {
    // Built once; every caller gets an implicitly shared copy.
    static const QList<SurahModel> mushaf = [] {
        QList<SurahModel> surahs;
        int uq = 0;
        for (int s = 1; s <= 114; ++s) {
            SurahModel surah;
            surah.surahNumber = s;
            surah.arabicName = s == 2 ? QStringLiteral("سُورَةُ البَقَرَةِ") : fakeArabicName(s);
            surah.englishName = s == 2 ? QStringLiteral("Al-Baqara") : fakeEnglishName(s);
            for (int a = 1; a <= kAyahCounts[s - 1]; ++a) {
                ++uq;
                AyahModel ayah;
                ayah.ayahUQNumber = uq;
                ayah.ayahNumber = a;
                ayah.surahNumber = s;
                ayah.arabicName = surah.arabicName;
                ayah.englishName = surah.englishName;
                ayah.page = 1 + (uq - 1) * 604 / 6236;
                ayah.juz = 1 + (ayah.page - 1) * 30 / 604;
                ayah.hizbQuarter = 1 + (uq - 1) * 240 / 6236;
                QStringList words;
                for (int w = 0; w < 12; ++w)
                    words << QString::fromUtf16(kWords[(uq * 7 + w * 3) % 14]);
                ayah.ayaTextEmlaey = words.join(QLatin1Char(' '));
                ayah.text = ayah.ayaTextEmlaey;
                surah.ayahs << ayah;
            }
            surahs << surah;
        }
        return surahs;
    }();
    return mushaf;
}

QList<SurahNamesModel> makeFakeSurahNames() {
    QList<SurahNamesModel> names;
    for (int s = 1; s <= 114; ++s) {
        SurahNamesModel n;
        n.number = s;
        n.name = fakeArabicName(s);
        n.englishName = fakeEnglishName(s);
        n.ayahsNumber = kAyahCounts[s - 1];
        names << n;
    }
    return names;
}

// QCoro moves from a member named in co_return: each answer is a copy, so a
// second load (the controller's own, while the facade's is pending) gets it too.
QCoro::Task<QList<SurahModel>> FakeTextSource::loadSurahs() {
    ++textLoads;
    if (failText)
        throw std::runtime_error("text file missing");
    QList<SurahModel> copy = surahs;
    co_return copy;
}

QCoro::Task<QList<SurahNamesModel>> FakeTextSource::loadSurahNames() {
    QList<SurahNamesModel> copy = names;
    co_return copy;
}

QCoro::Task<QStringList> FakeTextSource::loadImlaei() {
    if (imlaeiGate.isValid()) {
        QFuture<void> gate = imlaeiGate;
        co_await gate;
    }
    if (failImlaei)
        throw std::runtime_error("plain text damaged");
    QStringList copy = imlaei;
    co_return copy;
}

BoxFixture::BoxFixture() {
    ControllerRegistry::instance().clear();
    Surafolio::resetForTesting();
    m_box = std::make_unique<PreferenceStore>(m_dir.filePath(QStringLiteral("box.sqlite")));
    PreferenceStore::setBoxInstance(m_box.get());
    InternetConnectionService::setInstance(&m_net);
    m_netCtrl = std::make_unique<InternetConnectionController>(&m_net);
    InternetConnectionController::setInstance(m_netCtrl.get());
}

BoxFixture::~BoxFixture() {
    ControllerRegistry::instance().clear();
    Surafolio::resetForTesting();
    Surafolio::setScheduler({});
    QuranTextSource::setDefaultFactory({});
    PreferenceStore::setBoxInstance(nullptr);
    InternetConnectionController::setInstance(nullptr);
    InternetConnectionService::setInstance(nullptr);
}

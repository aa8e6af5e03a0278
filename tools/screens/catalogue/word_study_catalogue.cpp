// The word-study sheet in the screen catalogue, over the reader: its data
// come from the loopback backend's archives, built here from the mushaf text
// that ships with the application.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "audio/recitation_download.h"
#include "features/reader/quran_reader_screen.h"
#include "service/gzip_json_asset_service.h"
#include "surafolio_facade.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"
#include "words/widgets/word_info_sheet.h"
#include "words/word_info_ctrl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

// The shipped mushaf text's ayahs (Uthmani script) of one surah.
QStringList surahAyahs(const QJsonArray &surahs, int surah) {
    QStringList out;
    const QJsonArray ayahs = surahs.at(surah - 1).toObject().value(QStringLiteral("ayahs")).toArray();
    for (const QJsonValue &a : ayahs)
        out << a.toObject().value(QStringLiteral("text")).toString();
    return out;
}

// One surah file of a data set: every word of the first `ayahCount` ayahs as
// the mushaf writes it. The entry quotes the word and its ayah, both from the
// shipped text: no word-study prose ships with the application to quote.
QByteArray surahFile(const QJsonArray &surahs, int surah, int ayahCount) {
    const QStringList ayahs = surahAyahs(surahs, surah);
    QJsonArray out;
    for (int a = 1; a <= std::min<int>(ayahCount, ayahs.size()); ++a) {
        const QString text = ayahs[a - 1];
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QJsonArray list;
        for (int w = 1; w <= words.size(); ++w)
            list.append(QJsonObject{
                {QStringLiteral("sura_number"), surah},
                {QStringLiteral("aya_number"), a},
                {QStringLiteral("word_number"), w},
                {QStringLiteral("word"), words[w - 1]},
                {QStringLiteral("content"), QStringLiteral("@%1/ {%2}").arg(words[w - 1], text)}});
        out.append(QJsonObject{{QStringLiteral("aya_number"), a}, {QStringLiteral("words"), list}});
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

QByteArray wordStudyArchive(const QJsonArray &surahs) {
    return TestBackend::zipArchive({{QStringLiteral("sura_001.json"), surahFile(surahs, 1, 7)},
                                    {QStringLiteral("data/sura_002.json"), surahFile(surahs, 2, 5)},
                                    {QStringLiteral("data/sura_114.json"), surahFile(surahs, 114, 6)}});
}

void serveWordStudy(ScreenEnv &env) {
    env.backend->installWordStudyRoutes();
    const QString text = GzipJsonAssetService::instance()
                             .loadText(QStringLiteral("packages/surafolio/assets/jsons/quranV4.json.gz"))
                             .result();
    const QJsonArray surahs = QJsonDocument::fromJson(text.toUtf8())
                                  .object()
                                  .value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("surahs"))
                                  .toArray();
    const QByteArray archive = wordStudyArchive(surahs);
    for (WordInfoKind k : kWordInfoKinds) {
        const WordInfoKindConfig c = WordInfoKindConfig::of(k);
        env.backend->wordArchives[c.folder + "/" + c.archiveFile] = archive;
    }
    AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
    WordStudyMirrors &m = WordStudyMirrors::current();
    m.releaseBase = env.backend->origin() + "/wordstudy-release";
    m.packageBase = env.backend->origin() + "/wordstudy-packages";
    m.minArchiveBytes = 100;
    Surafolio::initWordAudio();
}

QWidget *pushReader(ScreenEnv &env) {
    QuranReaderScreen::Deps deps;
    deps.settings = env.window->scope() ? env.window->scope()->settings() : nullptr;
    auto *reader = new QuranReaderScreen(ReaderTarget{1, 1}, nullptr, std::move(deps));
    env.window->navigator()->push(reader);
    return reader;
}

// The reader, then (data downloaded when `kind` is set) the sheet on `tab`;
// with `failing`, that tab's data is on no mirror and its download is tried.
// Without `sourced` the build names no source, as it ships.
ScreenEntry sheetEntry(const char *id, std::optional<WordInfoKind> kind, int tab, bool failing = false,
                       bool sourced = true) {
    struct Step {
        bool started = false;
        bool opened = false;
        QPointer<surafolio::WordInfoSheet> sheet;
    };
    auto step = std::make_shared<Step>();
    return {QString::fromLatin1(id), QString(),
            [failing, tab, sourced](ScreenEnv &env) {
                if (!sourced) {
                    Surafolio::initWordAudio();
                    return;
                }
                serveWordStudy(env);
                if (failing) {
                    const WordInfoKindConfig c = WordInfoKindConfig::of(kWordInfoKinds[tab]);
                    env.backend->wordArchives.remove(c.folder + "/" + c.archiveFile);
                }
            },
            [](ScreenEnv &env) -> QWidget * { return pushReader(env); },
            [step, kind, tab, failing](ScreenEnv &env, QWidget *w) {
                auto *reader = qobject_cast<QuranReaderScreen *>(w);
                if (!reader || !reader->isSettled())
                    return false;
                WordInfoCtrl &ctrl = WordInfoCtrl::instance();
                if (kind && !ctrl.isKindAvailable(*kind)) {
                    if (!step->started) {
                        step->started = true;
                        ctrl.downloadKind(*kind);
                    }
                    return false;
                }
                if (!step->opened) {
                    step->opened = true;
                    step->sheet = surafolio::openWordInfoSheet(reader, env.dark, WordRef{1, 2, 3});
                    if (step->sheet)
                        step->sheet->setCurrentTab(tab);
                    if (auto *page =
                            failing && step->sheet ? step->sheet->page(kWordInfoKinds[tab]) : nullptr)
                        page->tapDownload();
                    return false;
                }
                auto *page = step->sheet ? step->sheet->page(kWordInfoKinds[tab]) : nullptr;
                if (failing)
                    return page && !ctrl.isDownloading.value() && !page->downloadError().isEmpty();
                return page && !page->lookupPending();
            }};
}

const ScreenRegistrar registrar({
    sheetEntry("word_study_sheet", WordInfoKind::recitations, 0),
    sheetEntry("word_study_sheet_grammar", WordInfoKind::eerab, 2),
    sheetEntry("word_study_not_downloaded", std::nullopt, 0, false, false),
    sheetEntry("word_study_download_failed", std::nullopt, 0, true),
});

} // namespace

// The tafsir views' entries in the screen catalogue: the sheet over the
// reader (tafsir, translation, tajweed tab), the chooser (still and while a
// download starts) and the two tafsir display modes. The rows come from the
// loopback backend's content host, whose replies are made for these screens;
// the English translation is the one that ships with the application.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/settings/app_settings.h"
#include "features/reader/mushaf_page.h"
#include "features/reader/quran_reader_screen.h"
#include "pages/engine_page_source.h"
#include "quran/presentation/widgets/ayah_menu_dialog.h"
#include "quran/presentation/widgets/mushaf_port.h"
#include "tafsir/ayah_table.h"
#include "tafsir/tafsir_ctrl.h"
#include "tafsir/tajweed_aya.h"
#include "tafsir/widgets/tafsir_chooser.h"
#include "tafsir/widgets/tafsir_sheet.h"
#include "tafsir/widgets/tajweed_aya_tab.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace surafolio;

namespace {

constexpr int kEnglishRow = 28;  // the shipped translation
constexpr int kStalledRow = 5;   // the host holds its first surah back
constexpr int kDefaultRow = 3;   // not shipped: fetched on its first opening
constexpr int kMissingRow = 6;   // the host holds none of its surahs
constexpr int kSpanishRow = 29;  // a translation the host carries
constexpr int kUnsourcedRow = 0; // no source in this build

// A surah in the host's reply shape: every ayah reads "fixture <key> s:a",
// 2:255 with a footnote.
QByteArray fixtureSura(const QString &key, int surah) {
    QJsonArray items;
    for (int a = 1; a <= AyahTable::ayahsInSurah(surah); ++a)
        items.append(QJsonObject{
            {"sura", QString::number(surah)},
            {"aya", a},
            {"translation", QStringLiteral("fixture %1 %2:%3").arg(key).arg(surah).arg(a)},
            {"footnotes", surah == 2 && a == 255 ? QStringLiteral("[1] fixture note 2:255") : QString()}});
    return QJsonDocument(QJsonObject{{"result", items}}).toJson(QJsonDocument::Compact);
}

// A tafsir controller against the backend's content host, its files in a private folder.
void prepareTafsir(ScreenEnv &env) {
    static QTemporaryDir docs;
    env.backend->installContentHostRoutes();
    env.backend->contentEditions["ar"] = {{"arabic_moyassar", "1.0.1"}, {"arabic_mokhtasar", "1.0.0"}};
    env.backend->contentEditions["es"] = {{"spanish_garcia", "1.0.3"}};
    env.backend->contentSura = [](const QString &key, int surah) {
        return key == QLatin1String("arabic_seraj") ? QByteArray() : fixtureSura(key, surah);
    };
    TafsirCtrl::Config c;
    c.documentsDirectory = docs.path();
    c.contentHosts = ContentHosts::bundled().withApiBase(env.backend->contentApiBase());
    c.prepareRequest = [](QNetworkRequest &r) {
        QSslConfiguration conf = r.sslConfiguration();
        conf.addCaCertificate(TestCertificate::trusted().certificate);
        r.setSslConfiguration(conf);
    };
    auto *ctrl = new TafsirCtrl(c, QCoreApplication::instance());
    TafsirCtrl::setInstance(ctrl);
    env.backend->addFault("GET", "/content/api/v1/translation/sura/arabic_mokhtasar/1", Fault{Fault::Stall});
    // As the build has them: no source of the tajweed notes.
    auto settings = TajweedAyaRepository::defaultSettings();
    settings.documentsDirectory = docs.path();
    TajweedAyaCtrl::setInstance(new TajweedAyaCtrl(settings, QCoreApplication::instance()));
}

// A build that names a source of the tajweed notes (the loopback backend's, which lacks them).
void sourceTajweedNotes(ScreenEnv &env) {
    auto settings = TajweedAyaRepository::defaultSettings();
    settings.documentsDirectory = TafsirCtrl::instance().documentsDirectory();
    settings.mirrors = {env.backend->fileUrl("tajweed_aya.zip")};
    TajweedAyaCtrl::setInstance(new TajweedAyaCtrl(settings, QCoreApplication::instance()));
}

QuranReaderScreen *pushReader(ScreenEnv &env) {
    QuranReaderScreen::Deps deps;
    deps.settings = env.window->scope() ? env.window->scope()->settings() : nullptr;
    auto *reader = new QuranReaderScreen({2, 255}, nullptr, std::move(deps));
    env.window->navigator()->push(reader);
    return reader;
}

bool settled(QWidget *w) {
    auto *reader = qobject_cast<QuranReaderScreen *>(w);
    return reader && reader->isSettled();
}

// Ready once `step` has run on the settled reader and `done` holds; `prepare`
// adds to the backend's fixtures.
ScreenEntry entry(const char *id, std::function<void(ScreenEnv &, QWidget *)> step,
                  std::function<bool(ScreenEnv &)> done, std::function<void(ScreenEnv &)> prepare = {}) {
    auto prepareAll = [prepare](ScreenEnv &env) {
        prepareTafsir(env);
        if (prepare)
            prepare(env);
    };
    return {QString::fromLatin1(id), QString(), prepareAll, pushReader,
            [step, done, started = std::make_shared<QElapsedTimer>()](ScreenEnv &env, QWidget *w) {
                if (!settled(w))
                    return false;
                if (!started->isValid()) {
                    started->start();
                    step(env, w);
                    return false;
                }
                return started->elapsed() > 800 && done(env);
            }};
}

// Selects a row (downloading it when needed) and opens the sheet on 2:255.
void openSheet(ScreenEnv &env, int row, int tab) {
    TafsirCtrl &ctrl = TafsirCtrl::instance();
    auto open = [&env, tab] {
        auto *page = env.window->findChild<MushafPage *>();
        EnginePageSource *source = page ? page->pageSource() : nullptr;
        const auto ayah = source ? source->ayahBySurah(2, 255) : std::nullopt;
        if (!ayah || !AyahMenuHooks::instance().showTafsir)
            return;
        AyahMenuHooks::instance().showTafsir(*ayah, ayah->page - 1, env.dark, page);
        if (auto *sheet = env.window->findChild<TafsirSheet *>())
            sheet->tabs()->setCurrentIndex(tab);
    };
    [](TafsirCtrl *ctrl, int row, std::function<void()> open) -> QCoro::Task<void> {
        if (!ctrl->downloadedIndices().contains(row)) {
            ctrl->setDownloadIndex(row);
            co_await ctrl->tafsirAndTranslationDownload(row);
        }
        co_await ctrl->handleRadioValueChanged(row);
        open();
    }(&ctrl, row, open);
}

bool sheetLoaded(ScreenEnv &env) {
    auto *sheet = env.window->findChild<TafsirSheet *>();
    return sheet && sheet->isLoaded();
}

// Selects a row (the shipped translation unless told), then switches the
// reader to a display mode.
void setMode(int mode, int row = kEnglishRow) {
    [](TafsirCtrl *ctrl, int mode, int row) -> QCoro::Task<void> {
        co_await ctrl->handleRadioValueChanged(row);
        if (MushafState *state = MushafState::instance())
            state->setDisplayMode(mode);
    }(&TafsirCtrl::instance(), mode, row);
}

const ScreenRegistrar registrar({
    entry(
        "tafsir_sheet", [](ScreenEnv &env, QWidget *) { openSheet(env, kEnglishRow, 0); }, sheetLoaded),
    // As a new user meets the sheet: the default tafsir is fetched on its first opening.
    entry(
        "tafsir_sheet_no_file", [](ScreenEnv &env, QWidget *) { openSheet(env, kDefaultRow, 0); },
        sheetLoaded),
    // A translation downloaded from the host, on 2:255 with its footnote.
    entry(
        "tafsir_sheet_downloaded", [](ScreenEnv &env, QWidget *) { openSheet(env, kSpanishRow, 0); },
        sheetLoaded),
    // A row whose download failed: its download is offered again.
    entry(
        "tafsir_sheet_no_file_download", [](ScreenEnv &env, QWidget *) { openSheet(env, kMissingRow, 0); },
        [](ScreenEnv &env) {
            auto *sheet = env.window->findChild<TafsirSheet *>();
            return sheetLoaded(env) && !TafsirCtrl::instance().isDownloading() &&
                   sheet->missingStrip()->isVisible();
        }),
    entry(
        "tafsir_sheet_translation", [](ScreenEnv &env, QWidget *) { openSheet(env, kEnglishRow, 0); },
        sheetLoaded),
    entry(
        "tafsir_sheet_tajweed", [](ScreenEnv &env, QWidget *) { openSheet(env, kEnglishRow, 1); },
        sheetLoaded),
    // Opened by a key: the keyboard's ring on the selected row; the
    // translations named as the host's lists title them.
    entry(
        "tafsir_chooser", [](ScreenEnv &env, QWidget *) { openSheet(env, kEnglishRow, 0); },
        [opened = std::make_shared<bool>(false)](ScreenEnv &env) {
            auto *sheet = env.window->findChild<TafsirSheet *>();
            if (!sheet || !sheet->isLoaded())
                return false;
            if (!*opened) {
                *opened = true;
                sheet->chooser()->openChooser(true);
                return false;
            }
            auto *chooser = env.window->findChild<TafsirChooserDialog *>();
            TafsirItemWidget *spanish = chooser ? chooser->rows().value(kSpanishRow) : nullptr;
            return spanish && spanish->titleLine() !=
                                  TafsirCtrl::instance().tafsirAndTranslationItems().value(kSpanishRow).name;
        }),
    entry(
        "tafsir_chooser_downloading", [](ScreenEnv &env, QWidget *) { openSheet(env, kEnglishRow, 0); },
        [opened = std::make_shared<bool>(false)](ScreenEnv &env) {
            auto *sheet = env.window->findChild<TafsirSheet *>();
            if (!sheet || !sheet->isLoaded())
                return false;
            if (!*opened) {
                *opened = true;
                TafsirChooserDialog *chooser = sheet->chooser()->openChooser();
                // The mirrors hold this row back: its download stays at its start.
                chooser->rows().value(kStalledRow)->pressLead();
                return false;
            }
            return TafsirCtrl::instance().isDownloading();
        }),
    // A row whose download failed says why under its names.
    entry(
        "tafsir_chooser_failed", [](ScreenEnv &env, QWidget *) { openSheet(env, kEnglishRow, 0); },
        [opened = std::make_shared<bool>(false)](ScreenEnv &env) {
            auto *sheet = env.window->findChild<TafsirSheet *>();
            if (!sheet || !sheet->isLoaded())
                return false;
            if (!*opened) {
                *opened = true;
                sheet->chooser()->openChooser()->rows().value(kMissingRow)->pressLead();
                return false;
            }
            auto *chooser = env.window->findChild<TafsirChooserDialog *>();
            TafsirItemWidget *row = chooser ? chooser->rows().value(kMissingRow) : nullptr;
            return row && !TafsirCtrl::instance().isDownloading() && !row->failureLine().isEmpty();
        }),
    // Where a build names a source of the tajweed notes and their download
    // failed: the offer again, with the reason.
    entry(
        "tafsir_sheet_tajweed_failed",
        [](ScreenEnv &env, QWidget *) {
            sourceTajweedNotes(env);
            openSheet(env, kEnglishRow, 1);
        },
        [pressed = std::make_shared<bool>(false)](ScreenEnv &env) {
            auto *sheet = env.window->findChild<TafsirSheet *>();
            if (!sheet || !sheet->isLoaded() || !sheet->tajweedTab())
                return false;
            if (!*pressed) {
                *pressed = true;
                sheet->tajweedTab()->pressDownload();
                return false;
            }
            return !TajweedAyaCtrl::instance().isDownloading() &&
                   !sheet->tajweedTab()->failureText().isEmpty();
        }),
    // A new user's first opening: the default tafsir being fetched, the
    // host holding its third surah back.
    entry(
        "tafsir_sheet_fetching", [](ScreenEnv &env, QWidget *) { openSheet(env, kDefaultRow, 0); },
        [](ScreenEnv &env) {
            auto *sheet = env.window->findChild<TafsirSheet *>();
            return sheet && !sheet->fetchingLine()->isHidden() && sheet->fetchingProgress() > 0;
        },
        [](ScreenEnv &env) {
            env.backend->addFault("GET", "/content/api/v1/translation/sura/arabic_moyassar/3",
                                  Fault{Fault::Stall});
        }),
    entry(
        "mode_page_with_tafsir", [](ScreenEnv &env, QWidget *) { setMode(3); },
        [](ScreenEnv &env) {
            return env.window->findChild<QWidget *>(QStringLiteral("quranWithTafsirSide"));
        }),
    entry(
        "mode_ayah_with_tafsir", [](ScreenEnv &, QWidget *) { setMode(4); },
        [](ScreenEnv &env) {
            return env.window->findChild<QWidget *>(QStringLiteral("ayahWithTafsirInline"));
        }),
    // The cards of a row this build has no source for: each says so.
    entry(
        "mode_ayah_with_tafsir_no_file", [](ScreenEnv &, QWidget *) { setMode(4, kUnsourcedRow); },
        [](ScreenEnv &env) {
            return env.window->findChild<QWidget *>(QStringLiteral("inline_tafsir_empty"));
        }),
});

} // namespace

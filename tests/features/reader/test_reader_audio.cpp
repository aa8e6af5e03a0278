// The reader with the real mushaf and the real recitation controller: an
// ayah started from the ayah menu plays with the audio bar, which pauses it
// and switches the reciter; a recitation that cannot start says why on the
// bar. Audio comes from the loopback backend and plays on mpv's null output.
#include "audio/audio_ctrl.h"
#include "audio/readers_constants.h"
#include "audio/recitation_download.h"
#include "audio/views/ayah_audio_widget.h"
#include "audio/views/ayah_change_reader.h"
#include "audio/views/recitation_modal.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "core/utils/internet_connection.h"
#include "features/reader/quran_reader_screen.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "preference_store.h"
#include "surafolio_facade.h"
#include "tafsir/widgets/tafsir_sheet.h"
#include "tests/features/reader/ayah_menu_tap.h"
#include "tests/features/reader/reader_fakes.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"

#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace surafolio;

namespace {

struct Wifi : ConnectivityMonitor {
    QStringList checkConnectivity() override { return {QStringLiteral("wifi")}; }
};

class ReaderAudioTest : public ::testing::Test {
  protected:
    static inline TestBackend *backend = nullptr;
    static inline QTemporaryDir *docs = nullptr;

    static void SetUpTestSuite() {
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        static Wifi monitor;
        static InternetConnectionService net(&monitor);
        net.init();
        InternetConnectionService::setInstance(&net);
        docs = new QTemporaryDir;
        AudioCtrl::setEnvironmentFactory([] {
            AudioEnvironment e;
            const QString dir = docs->path();
            e.documentsDirectory = [dir] { return dir; };
            e.playerOptions.extra = {{QStringLiteral("ao"), QStringLiteral("null")}};
            return e;
        });
        backend = new TestBackend;
        ASSERT_TRUE(backend->start());
        AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
        QCoro::waitFor(Surafolio::init());
        ASSERT_TRUE(Surafolio::isInitialized());
        // Every per-ayah row of the built-in tables plays from the loopback host.
        ReadersConstants::applyOverrides(
            QStringLiteral(R"({"hosts": {"ayah": "%1"}})").arg(backend->fileUrl()).toUtf8());
    }

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
        settings.load();
    }

    // Serves 2:255 for a reciter row (N seconds of tone).
    void serve(int row, double seconds = 4) {
        const QString name = ReadersConstants::ayahFileName(ReadersConstants::ayahReader(row), 2, 255, 262);
        backend->files[name].body = TestBackend::toneWav(seconds);
        backend->files[name].contentType = "audio/wav";
    }
    bool asked(int row) const {
        const QString name = ReadersConstants::ayahFileName(ReadersConstants::ayahReader(row), 2, 255, 262);
        for (const auto &r : backend->requests())
            if (r.method == QLatin1String("GET") && r.path == "/files/" + name)
                return true;
        return false;
    }

    std::unique_ptr<QuranReaderScreen> openReader() {
        QuranReaderScreen::Deps deps;
        deps.engines = std::make_unique<FakeEngines>(std::make_shared<FakeEngines::Script>());
        deps.settings = &settings;
        auto reader = std::make_unique<QuranReaderScreen>(ReaderTarget{2, 255}, nullptr, std::move(deps));
        reader->resize(1200, 800);
        reader->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader->isSettled(); }, 30000));
        // The opening jumps repeat for a while; the place is still afterwards.
        QTest::qWait(1000);
        return reader;
    }

    PreferenceStore &prefs = PreferenceStore::instance();
    AppSettings settings{&prefs};
};

} // namespace

TEST_F(ReaderAudioTest, AnAyahFromTheMenuPlaysWithItsBarWhichPausesAndSwitchesTheReciter) {
    AudioCtrl &audio = AudioCtrl::instance();
    QCoro::waitFor(audio.waitForInit());
    serve(0);
    serve(5);
    auto reader = openReader();
    auto *screen = reader->findChild<SurafolioScreen *>();
    ASSERT_TRUE(screen);
    // The reader's controls hold the recitation bar and the readings tab.
    AyahsAudioWidget *bar = screen->audioBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(screen->overlay()->readingsTabBar());

    tapAyahMenuItem(*reader, 2, 255, AyahMenuDialog::Item::play);
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio.state.audioPlayer->playing(); }, 20000));
    EXPECT_TRUE(asked(0));
    EXPECT_EQ(audio.state.currentAyahUQNumber.value(), 262);
    // The bar is on screen, and nothing failed.
    EXPECT_TRUE(bar->isOnScreen());
    EXPECT_FALSE(bar->messageLine()->isVisible());

    // Another reciter from the bar's title: stored, named on the bar, and the ayah plays in that voice.
    RecitationModal *picker = bar->readerTitle()->openPicker();
    ASSERT_TRUE(picker);
    auto *dialog = qobject_cast<ReaderPickerDialog *>(picker->panel());
    ASSERT_TRUE(dialog);
    ReaderRow *row = dialog->readerList()->rows().value(5);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked(5) && audio.state.audioPlayer->playing(); }, 20000));
    EXPECT_EQ(PreferenceStore::boxInstance().getInt(AudioKeys::ayahReaderIndex), 5);
    EXPECT_EQ(bar->readerTitle()->readerName(), ReadersConstants::ayahReader(5).name);

    // Pause on the bar.
    PlayAyahWidget *play = screen->audioBar()->playButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->mode() == PlayAyahWidget::Mode::pause; }, 5000));
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    EXPECT_FALSE(audio.state.isPlaying.value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !audio.state.audioPlayer->playing(); }, 5000));
    EXPECT_EQ(play->mode(), PlayAyahWidget::Mode::play);
}

TEST_F(ReaderAudioTest, AnAyahTheHostLacksIsToldOnTheBar) {
    AudioCtrl &audio = AudioCtrl::instance();
    QCoro::waitFor(audio.waitForInit());
    // Nothing here and nothing on the host.
    backend->files.clear();
    QDir(docs->path()).removeRecursively();
    QDir().mkpath(docs->path());
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
    auto reader = openReader();
    auto *screen = reader->findChild<SurafolioScreen *>();
    ASSERT_TRUE(screen && screen->audioBar());
    tapAyahMenuItem(*reader, 2, 255, AyahMenuDialog::Item::play);
    QLabel *line = screen->audioBar()->messageLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }, 20000));
    EXPECT_EQ(line->text(), QStringLiteral("The file is not on the download server"));
    EXPECT_FALSE(audio.state.isPlaying.value());
    // Told once, on the bar: no toast over the window as well.
    EXPECT_EQ(reader->window()->findChild<QLabel *>(QStringLiteral("surafolioToast")), nullptr);
}

// Every reader installs the menu's tafsir hook; one opened over the shell's
// reader and closed again must not take the sheet away with it.
TEST_F(ReaderAudioTest, TafsirFromTheMenuOpensOverItsReaderAfterAnotherReaderClosed) {
    auto kept = openReader();
    openReader().reset();
    tapAyahMenuItem(*kept, 2, 255, AyahMenuDialog::Item::tafsir);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept->findChild<TafsirSheet *>() != nullptr; }, 5000));
}

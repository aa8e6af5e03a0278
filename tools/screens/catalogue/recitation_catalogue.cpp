// The recitation views' entries in the screen catalogue, over the mushaf.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "audio/audio_ctrl.h"
#include "audio/views/ayah_audio_widget.h"
#include "audio/views/ayah_change_reader.h"
#include "audio/views/ayah_download_manager_sheet.h"
#include "audio/views/recitation_modal.h"
#include "audio/readers_constants.h"
#include "audio/recitation_download.h"
#include "features/reader/mushaf_page.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"

#include <QTest>

using namespace surafolio;

namespace {
enum class Step { collapsed, expanded, downloading, picker, pickerDownloads, sheet, sheetFailed };
constexpr int kFailedSurah = 108; // three ayahs

// Some surahs marked present, so the lists show every kind of row.
void markSomeAyahs(AudioCtrl &audio) {
    const auto &surahs = QuranCtrl::instance().surahs;
    for (int s : {1, 2, 18, 112})
        if (s <= surahs.size()) {
            const auto &ayahs = surahs.at(s - 1).ayahs;
            const int upto = s == 2 ? int(ayahs.size()) / 3 : int(ayahs.size());
            for (int i = 0; i < upto; ++i)
                audio.state.ayahsDownloadStatus[ayahs.at(i).ayahUQNumber] = true;
        }
    audio.update({QStringLiteral("ayahDownloadManager")});
}

QWidget *openAt(ScreenEnv &env, Step step) {
    auto *page = new MushafPage(env.window->scope());
    env.window->navigator()->push(page);
    if (!QTest::qWaitFor([page] { return page->isMushafReady() || page->errorLabel(); }, 30000) ||
        !page->mushaf())
        return page;
    SurafolioScreen *mushaf = page->mushaf();
    AudioCtrl &audio = AudioCtrl::instance();
    QCoro::waitFor(audio.waitForInit());
    markSomeAyahs(audio);
    QuranCtrl::instance().state.isPlayExpanded.set(step != Step::collapsed);
    SurafolioScreenParams params = mushaf->params();
    params.showAudioBar = true;
    mushaf->setParams(params);
    AyahsAudioWidget *bar = mushaf->audioBar();
    if (!bar)
        return page;
    if (step == Step::expanded) {
        // A recitation paused three seconds in, as the player reports one.
        emit audio.positionDataChanged(PackagePositionData{3000, 45000});
    }
    if (step == Step::downloading) {
        // A transfer at 30 %, as the controller reports one.
        audio.state.isDownloading.set(true);
        audio.state.fileSize.set(1000000);
        audio.state.downloadedBytes.set(300000);
        audio.state.progress.set(0.3);
        audio.update({QStringLiteral("surahDownloadManager_id")});
        bar->playButton()->rebuild();
    }
    if (step == Step::picker || step == Step::pickerDownloads) {
        QTest::qWait(350);
        RecitationModal *modal = bar->readerTitle()->openPicker();
        if (step == Step::pickerDownloads)
            if (auto *dialog = qobject_cast<ReaderPickerDialog *>(modal->panel()))
                dialog->showTab(1);
    }
    if (step == Step::sheetFailed) {
        // The batch of a surah whose files the host lacks: the loopback
        // backend stands in for the recitation host.
        ReadersConstants::applyOverrides(
            QStringLiteral(R"({"hosts": {"ayah": "%1"}})").arg(env.backend->fileUrl()).toUtf8());
        AudioNetwork::setTestCertificates({TestCertificate::trusted().certificate});
        QCoro::waitFor(audio.startDownloadAyahSurah(kFailedSurah));
        ReadersConstants::resetToBuiltIn();
    }
    if (step == Step::sheet || step == Step::sheetFailed) {
        const StyleContext ctx = StyleContext::of(mushaf);
        const bool dark = mushaf->params().isDark;
        showAyahDownloadBottomSheet(mushaf, AyahAudioStyle::defaults(ctx, dark), step == Step::sheet ? 2 : kFailedSurah, dark,
                                    AyahDownloadManagerStyle::defaults(downloadStyleContext(mushaf), dark));
    }
    // The rows' bars fill over a second.
    if (step == Step::pickerDownloads || step == Step::sheet || step == Step::sheetFailed)
        QTest::qWait(1200);
    return page;
}

bool barShown(QWidget *w) {
    auto *page = qobject_cast<MushafPage *>(w);
    return page && (page->errorLabel() || (page->mushaf() && page->mushaf()->audioBar()));
}

ScreenEntry entry(const char *id, Step step) {
    return {QString::fromLatin1(id), QString(), {}, [step](ScreenEnv &env) { return openAt(env, step); },
            [](ScreenEnv &, QWidget *w) { return barShown(w); }};
}

const ScreenRegistrar registrar({
    entry("audio_bar_collapsed", Step::collapsed),
    entry("audio_bar_expanded", Step::expanded),
    entry("audio_bar_downloading", Step::downloading),
    entry("reciter_picker", Step::picker),
    entry("reciter_picker_downloads", Step::pickerDownloads),
    entry("ayah_download_manager", Step::sheet),
    entry("ayah_download_manager_failed", Step::sheetFailed),
});
} // namespace

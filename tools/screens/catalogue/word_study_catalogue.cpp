// The word-study sheet in the screen catalogue, over the reader: its data
// come from the loopback backend's fixture archives.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "audio/recitation_download.h"
#include "features/reader/quran_reader_screen.h"
#include "surafolio_facade.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"
#include "words/widgets/word_info_sheet.h"
#include "words/word_info_ctrl.h"

#include <QPointer>

namespace {

void serveWordStudy(ScreenEnv &env) {
    env.backend->installWordStudyRoutes();
    for (WordInfoKind k : kWordInfoKinds) {
        const WordInfoKindConfig c = WordInfoKindConfig::of(k);
        env.backend->wordArchives[c.folder + "/" + c.archiveFile] = TestBackend::wordStudyArchive(c.name);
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

// The reader, then (data downloaded when `kind` is set) the sheet on `tab`.
ScreenEntry sheetEntry(const char *id, std::optional<WordInfoKind> kind, int tab) {
    struct Step {
        bool started = false;
        bool opened = false;
        QPointer<surafolio::WordInfoSheet> sheet;
    };
    auto step = std::make_shared<Step>();
    return {QString::fromLatin1(id), QString(), [](ScreenEnv &env) { serveWordStudy(env); },
            [](ScreenEnv &env) -> QWidget * { return pushReader(env); },
            [step, kind, tab](ScreenEnv &env, QWidget *w) {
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
                    return false;
                }
                auto *page = step->sheet ? step->sheet->page(kWordInfoKinds[tab]) : nullptr;
                return page && !page->lookupPending();
            }};
}

const ScreenRegistrar registrar({
    sheetEntry("word_study_sheet", WordInfoKind::recitations, 0),
    sheetEntry("word_study_sheet_grammar", WordInfoKind::eerab, 2),
    sheetEntry("word_study_not_downloaded", std::nullopt, 0),
});

} // namespace

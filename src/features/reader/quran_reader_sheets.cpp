#include "features/reader/mushaf_page.h"
#include "features/reader/quran_reader_screen.h"
#include "pages/engine_page_source.h"
#include "quran/presentation/widgets/surah_info_sheet.h"

#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"
#include "features/reader/sheets/difficult_ayahs_sheet.h"
#include "features/reader/sheets/echo_studio_sheet.h"
#include "features/reader/sheets/reader_tools_sheet.h"
#include "features/reader/sheets/save_recitation_sheet.h"
#include "features/reader/sheets/word_study_sheet.h"
#include "widgets/app_scope.h"
#include "widgets/snack_bar.h"

// The reader's sheets and the ports they reach the reader through.

void QuranReaderScreen::_markAyahDifficult(const ReaderAyah &ayah) {
    DifficultAyah entry;
    entry.uq = ayah.uq;
    entry.surah = ayah.surah;
    entry.ayah = ayah.number;
    entry.page = ayah.page;
    entry.text = ayah.imlaei.trimmed().isEmpty() ? ayah.text.trimmed() : ayah.imlaei.trimmed();
    DifficultAyahsStore &store = m_difficult ? *m_difficult : DifficultAyahsStore::instance();
    const bool added = store.toggle(entry);
    if (shown())
        _showModeSnackBar(added ? l10n::tr("أُضيفت إلى آياتك الصعبة.", "Added to your difficult ayahs.")
                                : l10n::tr("أُزيلت من آياتك الصعبة.", "Removed from your difficult ayahs."));
}
// ------------------------------------------------------------------ sheets

void QuranReaderScreen::openTools() {
    QPointer<QuranReaderScreen> self(this);
    ReaderToolsHooks hooks;
    hooks.page = [self] { return self ? self->_resolveCurrentPage() : 1; };
    hooks.surah = [self] { return self ? self->_currentPageSurah() : 1; };
    hooks.listShown = [self] { return self && self->m_mushaf->isManualScroll(); };
    hooks.modeChosen = [self](QuranDisplayMode mode) {
        if (self)
            self->_onDisplayModeChosen(mode == QuranDisplayMode::singleScrollable);
    };
    hooks.open = [self](const QString &which, bool dark) {
        if (!self)
            return;
        if (which == QLatin1String("difficult"))
            self->openDifficultAyahs();
        else if (which == QLatin1String("wordStudy"))
            self->openWordStudy(dark);
        else if (which == QLatin1String("index") && indexOpener)
            self->openIndex();
        else if (which.startsWith(QLatin1String("surahInfo:")) &&
                 self->showSurahInfo(which.mid(10).toInt(), dark))
            return;
        else
            self->_showModeSnackBar(l10n::tr("هذه الميزة غير متاحة في هذا الإصدار.",
                                             "This feature is not available in this version."));
    };
    auto *sheet =
        new ReaderToolsSheet(this, readingDark(), makeSurafolioToolsPort(std::move(hooks)), m_settings);
    // Its rows read the reader's state when made: a new language or theme makes them again.
    sheet->setReopen([self] {
        if (self)
            self->openTools();
    });
    sheet->exec();
}

bool QuranReaderScreen::showSurahInfo(int surah, bool dark) {
    auto *page = findChild<MushafPage *>();
    surafolio::EnginePageSource *source = page ? page->pageSource() : nullptr;
    if (!source || surah < 1 || surah > 114)
        return false;
    return surafolio::SurahInfoExtension::surahInfoBottomSheetWidget(
               this, source, surah - 1, dark, std::nullopt, QSizeF(window()->size())) != nullptr;
}

bool QuranReaderScreen::readingDark() const {
    return readingBg().isDark;
}

const ReadingBg &QuranReaderScreen::readingBg() const {
    const AppScope *scope = AppScope::of(this);
    return scope ? scope->readingBg(&settings()) : ReadingBg::byIndex(settings().quranBg());
}

void QuranReaderScreen::openEchoStudio() {
    // Not awaited: the reader carries on while the studio is open.
    (void)_echoStudioThenSync();
}

QCoro::Task<> QuranReaderScreen::_echoStudioThenSync() {
    QPointer<QuranReaderScreen> self(this);
    co_await showEchoStudioSheet(this, readingDark());
    if (self)
        self->syncEchoWithEngine();
}

void QuranReaderScreen::syncEchoWithEngine() {
    // A studio preview stops the live echo; the echo button must not stay lit.
    if (!_echoOn || m_engines->echoRunning())
        return;
    _echoOn = false;
    _both = false;
    refreshControls();
}

void QuranReaderScreen::openDifficultAyahs() {
    QPointer<QuranReaderScreen> self(this);
    showDifficultAyahsSheet(
        this, readingDark(),
        [self](const DifficultAyah &entry) {
            if (!self)
                return false;
            bool ok = true;
            try {
                self->m_mushaf->jumpToAyah(entry.page, entry.uq);
            } catch (...) {
                ok = false;
            }
            if (!ok)
                self->_showModeSnackBar(l10n::tr("تعذّر فتح هذه الآية.", "Could not open this ayah."), 2000);
            return ok;
        },
        m_difficult,
        [self](const DifficultAyah &entry) {
            if (!self)
                return QString();
            for (const ReaderAyah &a : self->m_mushaf->ayahsByPage(entry.page))
                if (a.uq == entry.uq)
                    return a.imlaei;
            return QString();
        },
        [self] {
            if (self)
                self->openDifficultAyahs();
        });
}

void QuranReaderScreen::openIndex() {
    if (!indexOpener)
        return;
    QPointer<QuranReaderScreen> self(this);
    indexOpener(this, readingDark(), [self] {
        if (self)
            self->openIndex();
    });
}

void QuranReaderScreen::openWordStudy(bool dark) {
    // Not awaited: word audio keeps playing after the sheet closes.
    showWordStudySheet(this, dark);
}

void QuranReaderScreen::openSaveRecitation(int surah, std::optional<int> ayah) {
    showSaveRecitationSheet(this, surah, ayah);
}

void QuranReaderScreen::_showModeSnackBar(const QString &text, int durationMs) {
    m_messages << text;
    emit messageShown(text);
    showSnackBar(this, text, durationMs);
}

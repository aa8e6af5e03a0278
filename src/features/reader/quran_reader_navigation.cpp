#include "features/reader/quran_reader_screen.h"
#include "features/reader/reader_screen_common.h"

#include "core/reading/last_read_tracker.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

// Opening at the target, moving between pages and the page's own events.

using reader_screen::kPages;

namespace {
constexpr int kRejumpFirstMs = 200;
constexpr int kRejumpSecondMs = 600;
constexpr int kWordsOnOpenMs = 700;
constexpr int kMaxCountedTries = 60;
} // namespace

// ------------------------------------------------------------------ opening

void QuranReaderScreen::_attemptInitialJump(int tries) {
    if (!shown())
        return;
    if (m_mushaf->isReady()) {
        _performInitialJump();
        return;
    }
    const bool loading = m_mushaf->isLoading();
    if (tries < kMaxCountedTries || loading) {
        const int next = loading ? tries : tries + 1;
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(m_retryMs, this, [self, next] {
            if (self)
                self->_attemptInitialJump(next);
        });
        return;
    }
    m_targetSettled = true;
    qCInfo(lcReader).noquote() << "QuranReader: initial jump abandoned — mushaf data never became ready";
}

void QuranReaderScreen::_performInitialJump() {
    m_targetSettled = true;
    int page = 0;
    std::optional<int> uq;
    if (m_target.juz) {
        page = m_mushaf->juzStartPage(std::clamp(*m_target.juz, 1, 30));
    } else if (m_target.hizb) {
        page = m_mushaf->hizbQuarterStartPage(std::clamp(*m_target.hizb, 1, 60) * 4 - 3);
    } else {
        const int surah = std::clamp(m_target.surah.value_or(settings().lastSurah()), 1, 114);
        const int ayah = m_target.ayah ? *m_target.ayah : (m_target.surah ? 1 : settings().lastAyah());
        const QList<ReaderAyah> ayahs = m_mushaf->surahAyahs(surah);
        if (ayahs.isEmpty())
            return;
        if (ayah < 1 || ayah > ayahs.size()) {
            page = ayahs.first().page;
        } else {
            const ReaderAyah &target = ayahs.at(ayah - 1);
            page = target.page;
            uq = target.uq;
            m_openedAt = std::make_pair(page, target);
        }
    }
    if (page < 1)
        return;
    m_jumpDone = true;
    _applyJump(page, uq);
    if (m_target.playWordsOnOpen && m_target.surah && m_target.ayah) {
        const int surah = *m_target.surah, ayah = *m_target.ayah;
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(kWordsOnOpenMs, this, [self, surah, ayah] {
            if (self && self->shown())
                self->m_mushaf->playAyahWords(surah, ayah);
        });
    }
}

void QuranReaderScreen::_applyJump(int page, std::optional<int> uq) {
    // The view records the page once it settles there.
    _page = page;
    const auto jump = [this, page, uq] {
        if (!shown())
            return;
        if (uq)
            m_mushaf->jumpToAyah(page, *uq);
        else
            m_mushaf->jumpToPage(page);
    };
    jump();
    QPointer<QuranReaderScreen> self(this);
    for (int delay : {kRejumpFirstMs, kRejumpSecondMs}) {
        QTimer::singleShot(delay, this, [self, page, jump] {
            // A page turned by the user in between cancels the re-jumps, and so
            // does a reader opened over this one: the mushaf's place is that
            // reader's now, and a jump here would move its page.
            const bool covered = self && self->window()->isVisible() && !self->isVisible();
            if (self && self->_page == page && !covered)
                jump();
        });
    }
}

void QuranReaderScreen::_jumpToSurah(int surah) {
    const QList<ReaderAyah> ayahs = m_mushaf->surahAyahs(surah);
    if (ayahs.isEmpty() || ayahs.first().page <= 0)
        return;
    _applyJump(ayahs.first().page, ayahs.first().uq);
}

void QuranReaderScreen::openAt(int surah, int ayah) {
    const QList<ReaderAyah> ayahs = m_mushaf->surahAyahs(std::clamp(surah, 1, 114));
    if (ayahs.isEmpty())
        return;
    if (ayah < 1 || ayah > ayahs.size()) {
        _applyJump(ayahs.first().page, std::nullopt);
        return;
    }
    const ReaderAyah &target = ayahs.at(ayah - 1);
    m_openedAt = std::make_pair(target.page, target);
    _applyJump(target.page, target.uq);
}

void QuranReaderScreen::_setWakelock(bool on) {
    if (on)
        ScreenAwake::acquire(_wakelockOwner);
    else
        ScreenAwake::release(_wakelockOwner);
}

void QuranReaderScreen::_saveLastRead(int surah, int ayah) {
    // The same pair again changes nothing; not telling every listener spares
    // screens that close together with the reader.
    if (m_settings && (m_settings->lastSurah() != surah || m_settings->lastAyah() != ayah))
        m_settings->saveLastRead(surah, ayah);
}

int QuranReaderScreen::_resolveCurrentPage() const {
    const int current = m_mushaf->currentPage();
    return current >= 1 && current <= kPages ? current : _page;
}

int QuranReaderScreen::_currentPageSurah() const {
    const QList<ReaderAyah> ayahs = m_mushaf->ayahsByPage(_page);
    return ayahs.isEmpty() ? 1 : ayahs.first().surah;
}

// ------------------------------------------------------------------ page events

void QuranReaderScreen::_onPageChanged(int index) {
    const int page = index + 1;
    _page = page;
    // The opened ayah is kept while its page is shown.
    if (m_openedAt && m_openedAt->first != page)
        m_openedAt.reset();
    if (_following && _voiceFollow)
        _voiceFollow->setPage(_pageAyahs(page));
    orderTabChain();
    // A reader under another page only follows: the page is counted and its
    // ayah taken by the reader the user turns.
    if (!m_onScreen)
        return;
    _recordReadingProgress(page);
    // The tracker takes the new page's ayah now rather than at its next tick.
    if (m_tracker)
        m_tracker->capture();
}

bool QuranReaderScreen::focusNextPrevChild(bool next) {
    if (!_controlsVisible && !m_wide && m_view && m_view->isAncestorOf(QApplication::focusWidget())) {
        // Tab from the page shows the bars first. They take height from the
        // page, which is built again for it: not under the control whose key
        // press is still being handled (a card in its scrolled list).
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(0, this, [self, next] {
            if (!self)
                return;
            if (!self->_controlsVisible)
                self->_onPageTap();
            // Still the Tab key's move, though outside its event: with the ring.
            self->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            self->focusNextPrevChild(next);
        });
        return true;
    }
    // Pages and cards built since the last order lie at the chain's end.
    orderTabChain();
    return QWidget::focusNextPrevChild(next);
}

void QuranReaderScreen::_onPageTap() {
    _controlsVisible = !_controlsVisible;
    _syncShowControl();
    refreshControls();
}

void QuranReaderScreen::_syncShowControl() {
    // The package's flag is one for every mushaf: only the reader on screen
    // writes it, and it writes its own state again when it comes back.
    if (m_onScreen)
        m_mushaf->setShowControl(_controlsVisible);
}

void QuranReaderScreen::_followShowControl(bool shown) {
    // A reader under another page keeps its own state.
    if (!m_onScreen || _controlsVisible == shown)
        return;
    _controlsVisible = shown;
    refreshControls();
}

void QuranReaderScreen::_onDisplayModeChosen(bool list) {
    _pagesChosen = !list;
    if (!_lastOrientation.value_or(false) || list == m_mushaf->isManualScroll())
        return;
    _page = _resolveCurrentPage();
    if (list) {
        m_mushaf->enableManualScroll(_page);
        // The list clears the package's flag without a word: the reader's state stands.
        _syncShowControl();
        return;
    }
    m_mushaf->disableManualScroll();
    _syncShowControl();
    // The pages open where the list was.
    QPointer<QuranReaderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->shown())
            self->m_mushaf->jumpToPage(self->_page);
    });
}

void QuranReaderScreen::_applySystemUi(bool landscape) {
    if (_lastOrientation == landscape)
        return;
    _lastOrientation = landscape;
    if (shown() && _controlsVisible == landscape) {
        _controlsVisible = !landscape;
        refreshControls();
    }
    if (landscape && !_pagesChosen) {
        _page = _resolveCurrentPage();
        m_mushaf->enableManualScroll(_page);
    } else if (!landscape) {
        m_mushaf->disableManualScroll();
        _page = _resolveCurrentPage();
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->shown())
                self->m_mushaf->jumpToPage(self->_page);
        });
    }
    _syncShowControl();
    m_mushaf->refreshView(viewConfig());
}

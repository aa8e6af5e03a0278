/*
 * Runs a memorisation test over one surah. The list view picks a surah and a level, _prepareSurah
 * indexes the ayahs and covers the page, and the voice follower's callbacks then uncover what is
 * heard, settle the ayahs left behind and turn the page or finish. Two cursors into m_ayahIds tie
 * this together: m_currentIndex is the ayah last reached, m_nextIndex the one that peek and skip
 * act on. Starting, stopping and recording are coroutines; the recite and record buttons share
 * m_busy, and a QPointer is checked after a wait because the screen may be gone by then.
 */
#include "features/memorization/hifz_challenge_screen.h"

#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/recitation_source.h"
#include "core/voice/voice_follow_controller.h"
#include "features/memorization/memo_common.h"
#include "features/memorization/memo_host.h"
#include "features/memorization/memo_palette.h"
#include "features/memorization/memo_surah_list.h"
#include "features/memorization/practice_bar.h"
#include "features/reader/reader_mushaf.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace {
Q_LOGGING_CATEGORY(lcHifz, "nuravo.hifz")

const QString kPlayerId = QStringLiteral("hifz_recording");

} // namespace

// Hard leaves the switch for the shared return of 1.0, which also catches a value cast from an
// index outside the enum.
double HifzChallengeScreen::opacityOf(HifzLevel level) {
    switch (level) {
    case HifzLevel::easy:
        return 0.55;
    case HifzLevel::medium:
        return 0.82;
    case HifzLevel::hard:
        break;
    }
    return 1.0;
}

// The product is formed in double, so it cannot overflow int. For example, 17 of 20 gives 85, and
// 2 of 3 gives 66.67, which rounds to 67.
int HifzChallengeScreen::accuracyOf(int correct, int total) {
    if (total <= 0)
        return 0;
    return int(std::lround(double(correct) * 100.0 / total));
}

// Negative times, possible because the caller subtracts wall-clock times, are held at zero. 125999
// ms is cut to 125 seconds and shown as 2:05. There is no hour field, so 3725000 ms becomes 62:05.
QString HifzChallengeScreen::elapsedText(qint64 ms) {
    const qint64 secs = std::max<qint64>(0, ms / 1000);
    return l10n::digits(QStringLiteral("%1:%2").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0')));
}

HifzChallengeScreen::HifzChallengeScreen(std::optional<int> initialSurah, Finished onFinished,
                                         QWidget *parent)
    : MushafPractice(QStringLiteral("hifzChallengeScreen"), parent), m_onFinished(std::move(onFinished)) {
    m_stack->addWidget(buildList());
    m_stack->addWidget(buildMushaf());
    // The notifier is a plain QObject, so the signal is found by name at run time. Renaming
    // changed() or moving onPlayerChanged out of the slots section would still compile but break
    // the link.
    if (QObject *notifier = m_host->playerNotifier())
        connect(notifier, SIGNAL(changed()), this, SLOT(onPlayerChanged()));
    // Must come after both builders, because refreshControls uses m_list without a check.
    refreshControls();
    // A missing number or one outside 1 to 114 leaves the user on the surah list.
    if (initialSurah && *initialSurah >= 1 && *initialSurah <= 114) {
        const int s = *initialSurah;
        // Opening waits for the event loop, so it runs once construction is over. With this as the
        // context object, the call is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this, s] { _open(s); });
    }
}

HifzChallengeScreen::~HifzChallengeScreen() {
    // The player's last change must not redraw a screen being torn down.
    if (QObject *notifier = m_host->playerNotifier())
        notifier->disconnect(this);
    // The follower goes first, so that none of its callbacks can uncover words while the mask,
    // recorder and player are being shut down. A running take is cancelled rather than stopped, so
    // it never reaches the saved recordings.
    disposeFollow();
    MemoCommon::onMask(*m_host, [](QuranCtrl &q) { q.hifzStop(); });
    m_host->recorderCancel();
    m_host->playerStop();
}

// Playback can end by itself, and this is what turns the hear button's pause icon back into
// headphones.
void HifzChallengeScreen::onPlayerChanged() {
    refreshControls();
}

void HifzChallengeScreen::log(const QString &line) const {
    qCDebug(lcHifz).noquote() << "[HIFZ] " + line;
}

// ---- the surah list

QWidget *HifzChallengeScreen::buildList() {
    m_list = new MemoSurahList(
        *m_host, l10n::tr(QStringLiteral("تحدّي الحفظ"), QStringLiteral("Hifz Challenge")),
        l10n::tr(QStringLiteral("اختر سورة لتتلوها من حفظك على صفحة المصحف وكلماتها مخفية."),
                 QStringLiteral("Pick a surah to recite from memory on the mushaf page with its "
                                "words hidden.")),
        Fa::Microphone);
    connect(m_list, &MemoSurahList::surahChosen, this, [this](int n) { _open(n); });
    // The chosen position is cast straight to HifzLevel, so the list must offer its levels in the
    // order easy, medium, hard.
    connect(m_list, &MemoSurahList::levelChosen, this, [this](int i) { _setLevel(HifzLevel(i)); });
    return m_list;
}

void HifzChallengeScreen::setSearch(const QString &text) {
    m_list->setSearch(text);
}

QList<int> HifzChallengeScreen::listedSurahs() const {
    return m_list->listed();
}

// Only stores the level. The opacity is read when _prepareSurah starts the mask, so a change takes
// effect with the next surah opened.
void HifzChallengeScreen::_setLevel(HifzLevel level) {
    m_level = level;
    refreshControls();
}

// ---- the mushaf view

QWidget *HifzChallengeScreen::buildMushaf() {
    m_mushafPage = new QWidget;
    auto *col = new QVBoxLayout(m_mushafPage);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(PracticeBar::make(
        m_mushafPage, QString(), [this] { _backToFihris(); }, &m_surahTitle));
    // Nothing is put into this layout here. Its stretch of 1 gives it the height that the title
    // bar and the controls leave over.
    m_mushafHost = new QVBoxLayout;
    col->addLayout(m_mushafHost, 1);
    auto *controls = new QWidget(m_mushafPage);
    controls->setObjectName(QStringLiteral("hifzControls"));
    auto *grid = new FlowLayout(controls);
    grid->setContentsMargins(8, 8, 8, 12);
    const QColor violet = QColor::fromRgba(AppTheme::kBrandViolet);
    // Created without text or icon, like the record and hear buttons below, because these three
    // change with the state and refreshControls fills them in.
    m_reciteBtn = new ActionButton(QString(), 0, ActionButton::Variant::Filled, controls);
    m_reciteBtn->setCompact(true);
    m_reciteBtn->setColor(violet);
    m_reciteBtn->setObjectName(QStringLiteral("recite"));
    connect(m_reciteBtn, &QPushButton::clicked, this, [this] { _toggleRecite(); });
    grid->addWidget(m_reciteBtn);
    // Table of the actions whose caption and icon stay fixed. An entry must be a plain void method
    // without arguments, so the coroutine actions are connected separately.
    struct Act {
        const char *name;
        const char *ar;
        const char *en;
        char16_t icon;
        void (HifzChallengeScreen::*fn)();
    };
    const Act acts[] = {
        {"peek", "لمحة", "Peek", Fa::Eye, &HifzChallengeScreen::_peek},
        {"skip", "تخطٍّ", "Skip", Fa::StepForward, &HifzChallengeScreen::_skip},
        {"resetLast", "أعد الأخيرة", "Reset last", Fa::Undo, &HifzChallengeScreen::_resetLast},
        {"resetSurah", "أعد السورة", "Reset surah", Fa::Repeat, &HifzChallengeScreen::_resetSurah},
    };
    for (const Act &a : acts) {
        auto *b = new ActionButton(l10n::tr(a.ar, a.en), a.icon, ActionButton::Variant::Filled, controls);
        b->setCompact(true);
        b->setColor(QColor::fromRgba(AppTheme::kBrandVioletDeep));
        b->setObjectName(QString::fromLatin1(a.name));
        // The member pointer is copied because the lambda outlives both the loop and the local
        // table; capturing the entry by reference would leave it dangling.
        const auto fn = a.fn;
        connect(b, &QPushButton::clicked, this, [this, fn] { (this->*fn)(); });
        grid->addWidget(b);
    }
    m_recordBtn = new ActionButton(QString(), 0, ActionButton::Variant::Filled, controls);
    m_recordBtn->setCompact(true);
    m_recordBtn->setColor(QColor::fromRgba(MemoPalette::kRecord));
    m_recordBtn->setObjectName(QStringLiteral("record"));
    connect(m_recordBtn, &QPushButton::clicked, this, [this] { _toggleRecord(); });
    grid->addWidget(m_recordBtn);
    m_hearBtn = new ActionButton(QString(), 0, ActionButton::Variant::Filled, controls);
    m_hearBtn->setCompact(true);
    m_hearBtn->setColor(violet);
    m_hearBtn->setObjectName(QStringLiteral("hearYourself"));
    connect(m_hearBtn, &QPushButton::clicked, this, [this] { _playRecording(); });
    grid->addWidget(m_hearBtn);
    col->addWidget(controls);
    return m_mushafPage;
}

// Derives the look of the buttons from the flags and the player, so code that changes m_busy,
// m_reciting, m_recording or the last take has to call this afterwards.
void HifzChallengeScreen::refreshControls() {
    m_list->showLevel(int(m_level));
    // The three buttons are created together in buildMushaf, so testing the first one stands for
    // all of them.
    if (!m_reciteBtn)
        return;
    m_reciteBtn->setContent(m_reciting ? l10n::tr(QStringLiteral("إيقاف"), QStringLiteral("Stop"))
                                       : l10n::tr(QStringLiteral("ابدأ التلاوة"), QStringLiteral("Start")),
                            m_reciting ? Fa::Stop : Fa::Play);
    m_reciteBtn->setColor(QColor::fromRgba(AppTheme::kBrandViolet));
    m_reciteBtn->setEnabled(!m_busy);
    m_recordBtn->setContent(m_recording
                                ? l10n::tr(QStringLiteral("إيقاف التسجيل"), QStringLiteral("Stop recording"))
                                : l10n::tr(QStringLiteral("تسجيل"), QStringLiteral("Record")),
                            m_recording ? Fa::Stop : Fa::Circle);
    // The error tone is used only while recording, so the normal colour has to be set again on the
    // way back.
    if (m_recording)
        m_recordBtn->setTone(Kit::Role::Error);
    else
        m_recordBtn->setColor(QColor::fromRgba(MemoPalette::kRecord));
    m_recordBtn->setEnabled(!m_busy);
    const bool playing = m_host->playerPlaying(kPlayerId);
    m_hearBtn->setContent(l10n::tr(QStringLiteral("اسمع تلاوتك"), QStringLiteral("Hear yourself")),
                          playing ? Fa::Pause : Fa::Headphones);
    m_hearBtn->setColor(QColor::fromRgba(AppTheme::kBrandViolet));
    // Offered only when a finished take exists and no new one is running.
    m_hearBtn->setVisible(m_lastRecordingPath.has_value() && !m_recording);
}

// Clears the progress that _prepareSurah does not touch. That method resets m_currentIndex and the
// lookup tables when openSurah calls back.
void HifzChallengeScreen::_open(int surah) {
    m_reciting = false;
    m_nextIndex = 0;
    m_finished = false;
    m_startedAt.reset();
    openSurah(surah, [this] { _prepareSurah(); });
}

// Builds the per-surah lookups from the loaded mushaf. The clearing is repeated on each attempt,
// so a retry never mixes in ayahs of the surah opened before.
void HifzChallengeScreen::_prepareSurah(int attempt) {
    m_ayahIds.clear();
    m_pageOf.clear();
    m_difficultOf.clear();
    m_idByNumber.clear();
    m_numberOf.clear();
    m_surahPages.clear();
    m_peekSaved.clear();
    m_heardWords.clear();
    m_currentIndex = -1;
    int firstPage = 1;
    for (const ReaderAyah &a : MemoCommon::surahAyahs(*m_mushaf, m_surah, firstPage)) {
        m_ayahIds << a.uq;
        m_pageOf.insert(a.uq, a.page);
        // The follower reports words by ayah number but ayahs by id, and the mask works on ids.
        // This map lets _onWord cross over.
        m_idByNumber.insert(a.number, a.uq);
        m_numberOf.insert(a.uq, a.number);
        m_surahPages.insert(a.page);
        DifficultAyah d;
        d.uq = a.uq;
        d.surah = a.surah;
        d.ayah = a.number;
        d.page = a.page;
        // The imlaei text is preferred for the difficult-ayah list; the mushaf text stands in when
        // it is blank.
        d.text = a.imlaei.trimmed().isEmpty() ? a.text : a.imlaei;
        m_difficultOf.insert(a.uq, d);
    }
    if (m_ayahIds.isEmpty()) {
        // The view may still be reading the mushaf: give it a few seconds first.
        if (attempt < 25 && m_mushaf->isLoading()) {
            // Attempts 0 to 24 each schedule another one 200 ms later, which is up to 25 waits or
            // about 5 seconds. After that, or as soon as the mushaf is no longer loading, an empty
            // surah is reported as not loaded.
            whileOpen(200, [this, attempt] { _prepareSurah(attempt + 1); });
            return;
        }
        notLoaded();
        return;
    }
    m_page = firstPage;
    mask([this](QuranCtrl &q) { q.hifzStart(m_surah, opacityOf(m_level)); });
    _jumpTo(m_page);
}

// The index counts from 0 and pages from 1, so index 49 is page 50. Pages outside the surah are
// ignored, which keeps m_page on the last surah page seen while the user leafs elsewhere. A
// running follower is given the new page's ayahs here; apart from _rewindEngine, no other place
// calls setPage.
void HifzChallengeScreen::onPageChanged(int pageIndex) {
    const int page = pageIndex + 1;
    if (!m_surahPages.contains(page))
        return;
    m_page = page;
    if (m_reciting && m_follow) {
        const QList<PageAyah> list = _pageAyahs(page);
        if (!list.isEmpty())
            m_follow->setPage(list);
    }
}

void HifzChallengeScreen::_backToFihris() {
    ++m_generation;
    QPointer<HifzChallengeScreen> self(this);
    // The pointer is a parameter and not a capture on purpose. Parameters are copied into the
    // coroutine frame, while captures live in the lambda object, which is gone at the end of this
    // statement although the coroutine may still be suspended.
    [](QPointer<HifzChallengeScreen> self) -> QCoro::Task<> {
        co_await self->_stopRecite();
        if (!self)
            co_return;
        // Leaving in the middle of a recording discards the take, and the path of an earlier one
        // is forgotten too.
        if (self->m_recording)
            self->m_host->recorderCancel();
        self->m_recording = false;
        self->m_lastRecordingPath.reset();
        self->m_startedAt.reset();
        self->showList();
    }(self);
}

// Does not wait for the follower to stop, so the flags and buttons are right as soon as this
// returns. An unfinished take is dropped. m_startedAt is kept, so the time in the result still
// counts from the first start.
void HifzChallengeScreen::onAppPaused() {
    if (m_follow)
        m_follow->stop();
    m_reciting = false;
    if (m_recording) {
        m_host->recorderCancel();
        m_recording = false;
    }
    refreshControls();
}

// ---- voice follow

VoiceFollowController *HifzChallengeScreen::_buildVf(bool, bool useModel) {
    // These three callbacks are the way from recognised speech to the mask and the cursors. They
    // hold a bare this, so the follower must not outlive the screen; the destructor drops it for
    // that reason.
    return MemoCommon::makeFollow(*m_host, this, useModel, true, QStringLiteral("HIFZ"),
                                  {[this](int s, int a, int w) { _onWord(s, a, w); },
                                   [this](int id) { _onAyah(id); }, [this] { _onPageCompleted(); }});
}

void HifzChallengeScreen::disposeFollow() {
    MemoCommon::dropFollow(m_follow);
}

// A running recording answers true without asking for the setting or the download. Otherwise both
// must hold, and a screen destroyed during the wait yields false.
QCoro::Task<bool> HifzChallengeScreen::useModelNow() {
    if (m_recording)
        co_return true;
    if (!m_host->smartRecitation(this))
        co_return false;
    QPointer<HifzChallengeScreen> self(this);
    const bool downloaded = co_await m_host->modelDownloaded();
    co_return self &&downloaded;
}

QCoro::Task<> HifzChallengeScreen::_toggleRecite() {
    if (m_busy)
        co_return;
    QPointer<HifzChallengeScreen> self(this);
    // Set before the first wait, so a second click on this button or on record returns at once
    // instead of starting an overlapping change.
    m_busy = true;
    refreshControls();
    if (m_reciting)
        co_await _stopRecite();
    else
        co_await _startRecite();
    // Once the screen is gone, this is dangling and not even m_busy may be written.
    if (!self)
        co_return;
    m_busy = false;
    refreshControls();
}

// Goes through the page's ayahs, the microphone permission, the model choice and then the
// follower, and gives up at the first that fails. m_reciting turns true only after the follower
// has started without an error.
QCoro::Task<> HifzChallengeScreen::_startRecite() {
    QPointer<HifzChallengeScreen> self(this);
    QList<PageAyah> list = _pageAyahs(m_page);
    if (list.isEmpty()) {
        showSnackBar(this, MemoCommon::notLoadedText());
        co_return;
    }
    const bool granted = co_await MemoCommon::microphoneGranted(this, *m_host);
    if (!self || !granted)
        co_return;
    const bool useModel = co_await useModelNow();
    if (!self)
        co_return;
    const std::optional<QString> err = co_await MemoCommon::startFollow(
        this, m_follow, [this](bool model) { return _buildVf(m_recording, model); }, list, useModel,
        [this] { return !m_recording; });
    if (!self)
        co_return;
    if (!err) {
        // Only the first start sets the clock, so stopping and resuming within one surah does not
        // shorten the time shown at the end.
        if (!m_startedAt)
            m_startedAt = QDateTime::currentDateTime();
        m_reciting = true;
    } else {
        showSnackBar(this, *err);
    }
    refreshControls();
}

// m_reciting stays true until the follower has stopped. The follower object itself is kept; only
// disposeFollow drops it.
QCoro::Task<> HifzChallengeScreen::_stopRecite() {
    QPointer<HifzChallengeScreen> self(this);
    if (m_follow)
        co_await m_follow->stop();
    if (!self)
        co_return;
    m_reciting = false;
    refreshControls();
}

// Swaps the running follower for a new one when recording begins or ends, and does nothing if no
// recitation is running.
QCoro::Task<> HifzChallengeScreen::_rebuildRecite(bool forRecording) {
    if (!m_reciting)
        co_return;
    QPointer<HifzChallengeScreen> self(this);
    // When a recording is about to begin, m_recording is still false and useModelNow would go by
    // the settings, so the model is forced here. When one ends, _toggleRecord has already cleared
    // the flag.
    const bool useModel = forRecording ? true : co_await useModelNow();
    if (!self)
        co_return;
    if (m_follow)
        co_await m_follow->stop();
    if (!self)
        co_return;
    disposeFollow();
    m_follow = _buildVf(forRecording, useModel);
    const QList<PageAyah> list = _pageAyahs(m_page);
    // Checked again because a pause or a return to the list may have ended the recitation during
    // the waits above.
    if (!list.isEmpty() && m_reciting)
        co_await m_follow->start(list);
}

// One heard word is enough. Failing that, the mask is asked for uncovered words, and last for a
// fully revealed ayah, which counts only if a peek is not what opened it. An ayah that was merely
// peeked at, with no words heard, therefore gives false.
bool HifzChallengeScreen::_wasRecited(int id) const {
    if (m_heardWords.value(id, 0) >= 1)
        return true;
    QuranCtrl *q = m_host->mask();
    if (!q)
        return false;
    if (q->hifzRevealedWordCounts.value(id, 0) >= 1)
        return true;
    return q->hifzRevealedAyahs.contains(id) && !m_peekSaved.contains(id);
}

void HifzChallengeScreen::addDifficult(int id) {
    const auto it = m_difficultOf.constFind(id);
    if (it == m_difficultOf.constEnd())
        return;
    // toggle is called only for an ayah not yet stored, so struggling twice with the same one does
    // not take it off the list. If the store throws, the entry is lost but the recitation goes on.
    try {
        DifficultAyahsStore &store = m_host->difficultAyahs();
        if (!store.contains(id))
            store.toggle(*it);
    } catch (...) {
    }
}

// Settles what lies between the last ayah reached and the one now reported. With m_currentIndex 2
// and a report for index 5, ayah 2 is revealed if recited, 3 and 4 are revealed or marked as
// struggled, and the cursors become 5 and 6. An id that is not in this surah is ignored.
void HifzChallengeScreen::_onAyah(int id) {
    const int i = int(m_ayahIds.indexOf(id));
    if (i < 0)
        return;
    if (m_currentIndex < i) {
        if (m_currentIndex >= 0 && m_currentIndex < m_ayahIds.size()) {
            const int cur = m_ayahIds[m_currentIndex];
            // The ayah just left is never marked as struggled here, even if nothing of it was
            // heard; only ayahs jumped over are.
            if (_wasRecited(cur)) {
                m_peekSaved.remove(cur);
                mask([cur](QuranCtrl &q) { q.hifzReveal(cur); });
            }
        }
        // From the initial -1 this begins at index 0, so ayahs before the first one reported are
        // settled as well.
        for (int k = m_currentIndex + 1; k < i; ++k) {
            const int passed = m_ayahIds[k];
            const int n = m_numberOf.value(passed);
            if (_wasRecited(passed)) {
                m_peekSaved.remove(passed);
                mask([passed](QuranCtrl &q) { q.hifzReveal(passed); });
                log(QStringLiteral("✅ اكتملت آية %1").arg(n));
            } else {
                mask([passed](QuranCtrl &q) { q.hifzStruggle(passed); });
                log(QStringLiteral("🔴 آية %1 متعثّرة (تخطّيتَها)").arg(n));
                addDifficult(passed);
            }
        }
        m_currentIndex = i;
        log(QStringLiteral("➡️ الآن على آية %1").arg(m_numberOf.value(id)));
    }
    // Also runs when the report lies at or before m_currentIndex. Going back to index 3 makes 4
    // the target of peek and skip, while m_currentIndex stays where it was.
    m_nextIndex = i + 1;
}

void HifzChallengeScreen::_onWord(int, int ayahNumber, int wordNumber) {
    const auto it = m_idByNumber.constFind(ayahNumber);
    if (it == m_idByNumber.constEnd())
        return;
    const int id = *it;
    // Keeps the highest word, so word 3 reported after word 5 leaves 5. The count is held apart
    // from the mask so that _peek can restore it after covering the ayah again.
    m_heardWords[id] = std::max(m_heardWords.value(id, 0), wordNumber);
    mask([id, wordNumber](QuranCtrl &q) { q.hifzRevealWords(id, wordNumber); });
}

// The ayah in progress is revealed whole, because no later ayah report may come to settle it. For
// a surah on pages 2 and 3, completing page 2 jumps to 3; completing 3 finds no page 4 in the set
// and finishes.
void HifzChallengeScreen::_onPageCompleted() {
    if (m_currentIndex >= 0 && m_currentIndex < m_ayahIds.size()) {
        const int cur = m_ayahIds[m_currentIndex];
        mask([cur](QuranCtrl &q) { q.hifzReveal(cur); });
    }
    if (m_surahPages.contains(m_page + 1)) {
        log(QStringLiteral("📄 اكتملت الصفحة %1 ← انتقال إلى %2").arg(m_page).arg(m_page + 1));
        m_page += 1;
        m_mushaf->jumpToPage(m_page);
    } else {
        log(QStringLiteral("🏁 اكتملت السورة"));
        _finish();
    }
}

void HifzChallengeScreen::_peek() {
    const int k = m_nextIndex;
    if (k < 0 || k >= m_ayahIds.size())
        return;
    const int id = m_ayahIds[k];
    QuranCtrl *q = m_host->mask();
    // An ayah that is already open needs no peek. This also keeps a second press during a peek
    // from overwriting the saved word count.
    if (q && q->hifzRevealedAyahs.contains(id))
        return;
    // Remembers how many words were open before. While the entry exists, _wasRecited does not take
    // the revealed ayah as recited.
    m_peekSaved.insert(id, q ? q->hifzRevealedWordCounts.value(id, 0) : 0);
    mask([id](QuranCtrl &c) { c.hifzReveal(id); });
    log(QStringLiteral("👁️ لمحة على آية %1").arg(m_numberOf.value(id)));
    m_host->after(kPeekMs, this, [this, id] {
        const int saved = m_peekSaved.take(id);
        // An id that is no longer in m_ayahIds gives -1 and stops here too, since m_nextIndex is
        // never negative.
        if (int(m_ayahIds.indexOf(id)) < m_nextIndex)
            return; // voice follow reached it meanwhile
        mask([id](QuranCtrl &c) { c.hifzReHide(id); });
        // Covering the ayah hides its words as well, so the larger count is opened again. With 3
        // words open before and 5 heard by now, 5 come back; with 0 for both it stays covered.
        const int n = std::max(saved, m_heardWords.value(id, 0));
        if (n > 0)
            mask([id, n](QuranCtrl &c) { c.hifzRevealWords(id, n); });
    });
}

void HifzChallengeScreen::_skip() {
    const int k = m_nextIndex;
    if (k < 0 || k >= m_ayahIds.size())
        return;
    const int id = m_ayahIds[k];
    mask([id](QuranCtrl &q) { q.hifzStruggle(id); });
    log(QStringLiteral("🔴 آية %1 متعثّرة (زر التخطّي)").arg(m_numberOf.value(id)));
    addDifficult(id);
    // Moving this cursor along keeps _onAyah from settling the skipped ayah a second time as one
    // passed over. max stops it from going back when recitation had already got further.
    m_currentIndex = std::max(m_currentIndex, k);
    m_nextIndex = k + 1;
    if (k + 1 < m_ayahIds.size())
        _ensurePageForIndex(k + 1);
    else
        _finish();
}

void HifzChallengeScreen::_ensurePageForIndex(int k) {
    if (k < 0 || k >= m_ayahIds.size())
        return;
    // An id without a page falls back to the current page, which means no jump.
    const int page = m_pageOf.value(m_ayahIds[k], m_page);
    if (page != m_page) {
        m_page = page;
        m_mushaf->jumpToPage(page);
    }
}

// Steps back by one ayah: with m_nextIndex 5, index 4 is covered again and m_currentIndex drops to
// 3 at most. Its peek and heard words are forgotten so that _wasRecited starts afresh. The page is
// set before _rewindEngine, which reads m_page.
void HifzChallengeScreen::_resetLast() {
    if (m_nextIndex <= 0)
        return;
    const int k = m_nextIndex - 1;
    m_nextIndex = k;
    if (m_currentIndex >= k)
        m_currentIndex = k - 1;
    const int id = m_ayahIds.value(k);
    m_peekSaved.remove(id);
    m_heardWords.remove(id);
    mask([id](QuranCtrl &q) { q.hifzReHide(id); });
    _ensurePageForIndex(k);
    _rewindEngine(k);
}

void HifzChallengeScreen::_resetSurah() {
    mask([](QuranCtrl &q) { q.hifzResetAll(); });
    m_nextIndex = 0;
    m_currentIndex = -1;
    // Lets _finish run again for the new attempt.
    m_finished = false;
    m_peekSaved.clear();
    m_heardWords.clear();
    // A recitation in progress is timed from now; otherwise the clock stays empty until the next
    // start.
    if (m_reciting)
        m_startedAt = QDateTime::currentDateTime();
    else
        m_startedAt.reset();
    if (!m_ayahIds.isEmpty()) {
        if (const auto it = m_pageOf.constFind(m_ayahIds.first()); it != m_pageOf.constEnd())
            m_page = *it;
        _jumpTo(m_page);
    }
    _rewindEngine(0);
}

void HifzChallengeScreen::_rewindEngine(int k) {
    if (!m_reciting || !m_follow)
        return;
    const QList<PageAyah> list = _pageAyahs(m_page);
    if (!list.isEmpty()) {
        try {
            m_follow->setPage(list);
        } catch (...) {
        }
    }
    // Written again after setPage, so the cursors end at k whatever that call set off, and also
    // when it throws.
    m_nextIndex = k;
    m_currentIndex = k - 1;
}

void HifzChallengeScreen::_revealAllKeepStruggles() {
    mask([this](QuranCtrl &q) {
        // A copy, because the calls below change the mask's own set, which must not happen while
        // it is being looped over.
        const QSet<int> struggled = q.hifzStruggledAyahs;
        q.hifzRevealAll(m_ayahIds);
        // hifzStruggle puts each back and takes it out of the revealed set.
        for (int uq : struggled)
            q.hifzStruggle(uq);
    });
}

void HifzChallengeScreen::_finish() {
    // Completing the last page and skipping the last ayah both lead here; the flag keeps the score
    // from being reported twice.
    if (m_finished)
        return;
    m_finished = true;
    // Not awaited: a QCoro task starts running when called, so the stop is already under way while
    // the score is worked out.
    _stopRecite();
    const int total = int(m_ayahIds.size());
    int struggled = 0;
    if (QuranCtrl *q = m_host->mask())
        struggled = int(q->hifzStruggledAyahs.size());
    // With 20 ayahs and 3 struggled, 17 are correct and the accuracy is 85. The clamp keeps the
    // count within 0 and total should the mask hold more struggled ayahs than the surah has.
    const int correct = std::clamp(total - struggled, 0, total);
    const int accuracy = accuracyOf(correct, total);
    const qint64 elapsed = m_startedAt ? m_startedAt->msecsTo(QDateTime::currentDateTime()) : 0;
    _revealAllKeepStruggles();
    // The callback is foreign code and may close this screen, so the result is shown only if the
    // screen still exists.
    QPointer<HifzChallengeScreen> self(this);
    if (m_onFinished)
        m_onFinished(m_surah, accuracy);
    if (self)
        showResult(accuracy, correct, total, struggled, elapsed);
}

void HifzChallengeScreen::showResult(int accuracy, int correct, int total, int struggled, qint64 elapsedMs) {
    auto *overlay = new ModalOverlay(this);
    overlay->setObjectName(QStringLiteral("hifzResult"));
    overlay->card()->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    QVBoxLayout *c = overlay->cardLayout();
    auto *title = Kit::textLabel(l10n::tr(QStringLiteral("أحسنت! 🎉"), QStringLiteral("Well done! 🎉")),
                                 Kit::TextStyle::Headline, Kit::Role::OnSurface, overlay->card());
    title->setObjectName(QStringLiteral("alertTitle"));
    c->addWidget(title);
    const QString name = memoSurahName(*m_host, m_surah);
    // The English sentence names the surah in English, not with its Arabic name inside.
    const QString englishName = m_surah >= 1 && m_surah <= int(surahTable.size())
                                    ? surahTable[size_t(m_surah - 1)].englishName.toString()
                                    : QStringLiteral("Surah %1").arg(m_surah);
    auto *sentence =
        Kit::textLabel(l10n::tr(QStringLiteral("أتممت ") + name + QStringLiteral(" من حفظك. تقبّل الله."),
                                QStringLiteral("You recited ") + englishName +
                                    QStringLiteral(" from memory. May Allah accept it.")),
                       Kit::TextStyle::Body, Kit::Role::OnSurface, overlay->card());
    sentence->setObjectName(QStringLiteral("resultSentence"));
    c->addWidget(sentence);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    QList<std::pair<QString, QString>> rows{
        {l10n::tr(QStringLiteral("الدقّة"), QStringLiteral("Accuracy")), l10n::percent(accuracy)},
        {l10n::tr(QStringLiteral("صحيحة"), QStringLiteral("Correct")),
         l10n::number(correct) + QStringLiteral(" / ") + l10n::number(total)}};
    // This row appears only when needed, so the time sits at index 2 or 3. The "row" property
    // carries the caption, which identifies a value regardless of its position.
    if (struggled > 0)
        rows.append(
            {l10n::tr(QStringLiteral("متعثّرة"), QStringLiteral("Struggled")), l10n::number(struggled)});
    rows.append({l10n::tr(QStringLiteral("الوقت"), QStringLiteral("Time")), elapsedText(elapsedMs)});
    for (int r = 0; r < rows.size(); ++r) {
        auto *label = Kit::textLabel(rows[r].first, Kit::TextStyle::Body, Kit::Role::Muted, overlay->card());
        auto *value = new QLabel(rows[r].second, overlay->card());
        value->setObjectName(QStringLiteral("resultValue%1").arg(r));
        value->setProperty("row", rows[r].first);
        Kit::setBadge(value, Kit::Role::BrandGold, true);
        grid->addWidget(label, r, 0);
        grid->addWidget(value, r, 1, Qt::AlignLeading);
    }
    // An empty third column takes the spare width and keeps the values next to their captions.
    grid->setColumnStretch(2, 1);
    c->addLayout(grid);
    if (struggled > 0) {
        auto *note = Kit::textLabel(
            l10n::tr(QStringLiteral("أُضيفت الآيات المتعثّرة إلى «آياتي الصعبة» للمراجعة."),
                     QStringLiteral("Struggled ayahs were added to \"My Difficult Ayahs\" for review.")),
            Kit::TextStyle::Caption, Kit::Role::Muted, overlay->card());
        note->setObjectName(QStringLiteral("struggledNote"));
        c->addWidget(note);
    }
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(l10n::tr(QStringLiteral("حسناً"), QStringLiteral("OK")), overlay->card());
    ok->setObjectName(QStringLiteral("alertConfirm"));
    ok->setProperty("variant", "filled");
    ok->setCursor(Qt::PointingHandCursor);
    connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->close(true); });
    row->addWidget(ok);
    c->addLayout(row);
    // Stored before exec so that resultDialog() can return the overlay while it is showing.
    m_result = overlay;
    overlay->exec();
}

// ---- recording

QCoro::Task<> HifzChallengeScreen::_toggleRecord() {
    if (m_busy)
        co_return;
    QPointer<HifzChallengeScreen> self(this);
    m_busy = true;
    refreshControls();
    if (m_recording) {
        const std::optional<MemoHost::Take> take = m_host->recorderStop();
        m_recording = false;
        // Without a take the path is emptied, which hides the hear button.
        m_lastRecordingPath = take ? std::optional<QString>(take->path) : std::nullopt;
        if (take) {
            Recording r;
            r.id = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
            r.filePath = take->path;
            r.surahNumber = m_surah;
            r.surahName = memoSurahName(*m_host, m_surah);
            r.ayahNumber = 1;
            r.title =
                r.surahName + QStringLiteral(" — ") + l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Hifz"));
            r.durationMs = take->durationMs;
            r.createdAt = QDateTime::currentDateTime();
            r.kind = QStringLiteral("own");
            // If saving throws, the message is left out, but the take can still be played because
            // its path is already set.
            try {
                m_host->addRecording(r);
                showSnackBar(this, l10n::tr(QStringLiteral("حُفظت التلاوة في «تسجيلاتي»."),
                                            QStringLiteral("Saved to \"My Recordings\".")));
            } catch (...) {
            }
        }
        // m_recording is already false here, so the new follower goes by the settings again.
        if (m_reciting)
            co_await _rebuildRecite(false);
        if (!self)
            co_return;
        if (m_finished)
            _revealAllKeepStruggles();
    } else {
        const bool granted = co_await m_host->requestMicrophone();
        if (!self)
            co_return;
        if (!granted) {
            showSnackBar(this, l10n::tr(QStringLiteral("يلزم إذن الميكروفون للتسجيل."),
                                        QStringLiteral("Microphone permission is needed.")));
        } else {
            // Playback is silenced first, so that an earlier take does not sound into the new one.
            // The follower is then rebuilt before the recorder starts.
            m_host->playerStop();
            if (m_reciting)
                co_await _rebuildRecite(true);
            if (!self)
                co_return;
            const std::optional<QString> err = m_host->recorderStart();
            // The previous take is given up only once the recorder has really started; after an
            // error it can still be played.
            if (!err) {
                m_recording = true;
                m_lastRecordingPath.reset();
            } else {
                showSnackBar(this, *err);
            }
        }
    }
    m_busy = false;
    refreshControls();
}

// Uses the same player id that refreshControls asks about, which is how the button knows whether
// to show pause or headphones.
void HifzChallengeScreen::_playRecording() {
    if (m_lastRecordingPath)
        m_host->playerToggle(kPlayerId, *m_lastRecordingPath);
    refreshControls();
}

#include "features/memorization/memorization_test_screen.h"

#include "core/l10n/l10n.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/recitation_source.h"
#include "core/voice/voice_follow_controller.h"
#include "features/memorization/memo_common.h"
#include "features/memorization/memo_host.h"
#include "features/memorization/memo_surah_list.h"
#include "features/memorization/practice_bar.h"
#include "features/reader/reader_mushaf.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/modal_overlay.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <qcoro/qcorofuture.h>

int MemorizationTestScreen::hiddenCountFor(TestLevel level, int n) {
    if (n <= 1)
        return n;
    switch (level) {
    case TestLevel::hard:
        return std::clamp(int(std::ceil(0.7 * n)), 1, n - 1);
    case TestLevel::medium:
        return n > 2 ? 2 : 1;
    case TestLevel::easy:
        break;
    }
    return 1;
}

MemorizationTestScreen::MemorizationTestScreen(QWidget *parent)
    : MushafPractice(QStringLiteral("memorizationTestScreen"), parent) {
    m_stack->addWidget(buildList());
    m_stack->addWidget(buildMushaf());
    refreshControls();
}

MemorizationTestScreen::~MemorizationTestScreen() {
    MemoCommon::dropFollow(m_follow);
    mask([](QuranCtrl &q) { q.hifzStop(); });
}

QWidget *MemorizationTestScreen::buildList() {
    auto *list = new MemoSurahList(
        *m_host, l10n::tr(QStringLiteral("اختبار إخفاء الكلمات"), QStringLiteral("Hide-words test")),
        l10n::tr(
            QStringLiteral(
                "اختر سورة فتُخفى كلمات عشوائية من كل آية كالفراغات: سهل=كلمة، متوسط=كلمتان، صعب=أكثر "
                "الكلمات. تذكّر الفراغ ثم اكشفه لتتأكّد."),
            QStringLiteral(
                "Pick a surah and random words become blanks in each ayah: Easy=1 word, Med=2, Hard=most. "
                "Recall the blank, then reveal to check.")),
        Fa::EyeSlash);
    list->setObjectName(QStringLiteral("surahList"));
    connect(list, &MemoSurahList::surahChosen, this, [this](int n) { _open(n); });
    connect(list, &MemoSurahList::levelChosen, this, [this](int i) { _setLevel(TestLevel(i)); });
    return list;
}

void MemorizationTestScreen::setSearch(const QString &text) {
    static_cast<MemoSurahList *>(m_stack->widget(0))->setSearch(text);
}

QList<int> MemorizationTestScreen::listedSurahs() const {
    return static_cast<MemoSurahList *>(m_stack->widget(0))->listed();
}

QWidget *MemorizationTestScreen::buildMushaf() {
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(PracticeBar::make(
        page, QString(), [this] { _backToFihris(); }, &m_surahTitle, &m_progress));
    m_mushafHost = new QVBoxLayout;
    col->addLayout(m_mushafHost, 1);
    auto *controls = new QWidget(page);
    auto *row = new FlowLayout(controls);
    row->setContentsMargins(8, 8, 8, 12);
    const QColor deep = QColor::fromRgba(AppTheme::kBrandVioletDeep);
    const struct {
        const char *name;
        std::function<void()> act;
    } acts[] = {
        {"recite", [this] { _toggleRecite(); }},         {"revealBlank", [this] { _revealNextWord(); }},
        {"revealAyah", [this] { _revealRestOfAyah(); }}, {"newBlanks", [this] { _redoAyah(); }},
        {"revealAll", [this] { _revealAll(); }},         {"hideAll", [this] { _hideAll(); }},
    };
    for (const auto &a : acts) {
        auto *b = new ActionButton(QString(), 0, ActionButton::Variant::Filled, controls);
        b->setCompact(true);
        b->setColor(deep);
        b->setObjectName(QString::fromLatin1(a.name));
        connect(b, &QPushButton::clicked, this, a.act);
        row->addWidget(b);
        m_controls.insert(QString::fromLatin1(a.name), b);
    }
    for (int i = 0; i < 3; ++i) {
        // Reached by Tab; a click leaves the keyboard where it was.
        auto *chip = new Chip(MemoSurahList::levelLabel(i), 0, controls);
        chip->setCheckable(true);
        chip->setObjectName(QStringLiteral("level%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] { _setLevel(TestLevel(i)); });
        row->addWidget(chip);
        m_mushafLevelChips << chip;
    }
    col->addWidget(controls);
    return page;
}

QPushButton *MemorizationTestScreen::control(const QString &name) const {
    return m_controls.value(name);
}

void MemorizationTestScreen::refreshControls() {
    static_cast<MemoSurahList *>(m_stack->widget(0))->showLevel(int(m_level));
    for (int i = 0; i < m_mushafLevelChips.size(); ++i)
        m_mushafLevelChips[i]->setChecked(int(m_level) == i);
    const int n = int(m_ayahIds.size());
    const bool done = n > 0 && m_revealedCount >= n;
    if (m_progress)
        m_progress->setText(l10n::tr(QStringLiteral("آية %1/%2"), QStringLiteral("Ayah %1/%2"))
                                .arg(l10n::number(std::clamp(m_revealedCount, 0, n)), l10n::number(n)));
    const QColor deep = QColor::fromRgba(AppTheme::kBrandVioletDeep);
    ActionButton *recite = m_controls.value(QStringLiteral("recite"));
    recite->setContent(m_reciting ? l10n::tr(QStringLiteral("إيقاف التلاوة"), QStringLiteral("Stop reciting"))
                                  : l10n::tr(QStringLiteral("اتلُ ليُكشف"), QStringLiteral("Recite to reveal")),
                       m_reciting ? Fa::Stop : Fa::Microphone);
    recite->setColor(QColor::fromRgba(m_reciting ? AppTheme::kBrandGold : AppTheme::kBrandViolet));
    recite->setEnabled(!done && !m_busy);
    ActionButton *blank = m_controls.value(QStringLiteral("revealBlank"));
    blank->setContent(done ? l10n::tr(QStringLiteral("اكتمل"), QStringLiteral("Done"))
                           : l10n::tr(QStringLiteral("اكشف فراغًا"), QStringLiteral("Reveal blank")),
                      Fa::Eye);
    blank->setColor(deep);
    blank->setEnabled(!done);
    m_controls.value(QStringLiteral("revealAyah"))
        ->setContent(l10n::tr(QStringLiteral("اكشف الآية"), QStringLiteral("Reveal ayah")), Fa::AlignLeft);
    m_controls.value(QStringLiteral("revealAyah"))->setColor(deep);
    m_controls.value(QStringLiteral("revealAyah"))->setEnabled(!done);
    m_controls.value(QStringLiteral("newBlanks"))
        ->setContent(l10n::tr(QStringLiteral("فراغات جديدة"), QStringLiteral("New blanks")), Fa::Random);
    m_controls.value(QStringLiteral("newBlanks"))->setColor(deep);
    m_controls.value(QStringLiteral("newBlanks"))->setEnabled(!done);
    m_controls.value(QStringLiteral("revealAll"))
        ->setContent(l10n::tr(QStringLiteral("اكشف الكل"), QStringLiteral("Reveal all")), Fa::Eye);
    m_controls.value(QStringLiteral("revealAll"))->setColor(deep);
    m_controls.value(QStringLiteral("hideAll"))
        ->setContent(l10n::tr(QStringLiteral("أخفِ الكل"), QStringLiteral("Hide all")), Fa::Repeat);
    m_controls.value(QStringLiteral("hideAll"))->setColor(deep);
}

// ---- opening a surah

void MemorizationTestScreen::_open(int surah) {
    m_revealedCount = 0;
    openSurah(surah, [this] { _prepareSurah(); });
}

void MemorizationTestScreen::_prepareSurah() {
    m_ayahIds.clear();
    m_pageOf.clear();
    m_wordCount.clear();
    m_idByNumber.clear();
    m_revealedCount = 0;
    int firstPage = 1;
    for (const ReaderAyah &a : MemoCommon::surahAyahs(*m_mushaf, m_surah, firstPage)) {
        m_ayahIds << a.uq;
        m_pageOf.insert(a.uq, a.page);
        m_idByNumber.insert(a.number, a.uq);
        m_wordCount.insert(
            a.uq,
            std::clamp(int(ArabicNormalizer::words(a.matchText.isEmpty() ? a.text : a.matchText).size()), 1,
                       999));
    }
    if (m_ayahIds.isEmpty()) {
        notLoaded();
        return;
    }
    m_page = firstPage;
    _randomizeAll();
    bool started = false;
    mask([&](QuranCtrl &q) {
        q.hifzStart(m_surah, 1.0);
        started = true;
    });
    if (started)
        mask([this](QuranCtrl &q) { q.hifzSetHiddenWords(m_hidden); });
    _jumpTo(m_page);
    refreshControls();
}

void MemorizationTestScreen::jumpIfNeeded(int id) {
    const int page = m_pageOf.value(id, m_page);
    if (page != m_page) {
        m_page = page;
        m_mushaf->jumpToPage(page);
    }
}

QSet<int> MemorizationTestScreen::_pickHidden(int id) {
    const int n = m_wordCount.value(id, 1);
    const int c = hiddenCountFor(m_level, n);
    QList<int> words(n);
    std::iota(words.begin(), words.end(), 1);
    std::shuffle(words.begin(), words.end(), m_random);
    return QSet<int>(words.cbegin(), words.cbegin() + c);
}

void MemorizationTestScreen::_randomizeAll() {
    m_hidden.clear();
    for (int id : m_ayahIds)
        m_hidden.insert(id, _pickHidden(id));
}

void MemorizationTestScreen::setHidden(int id, const QSet<int> &words) {
    m_hidden.insert(id, words);
    mask([this](QuranCtrl &q) { q.hifzSetHiddenWords(m_hidden); });
    _recomputeAyIdx();
}

void MemorizationTestScreen::_recomputeAyIdx() {
    m_revealedCount = int(m_ayahIds.size());
    for (int i = 0; i < m_ayahIds.size(); ++i) {
        const auto it = m_hidden.constFind(m_ayahIds[i]);
        if (it != m_hidden.constEnd() && !it->isEmpty()) {
            m_revealedCount = i;
            break;
        }
    }
    refreshControls();
}

// ---- uncovering by hand

std::optional<int> MemorizationTestScreen::nextCovered() {
    if (m_revealedCount >= m_ayahIds.size())
        return std::nullopt;
    const int id = m_ayahIds[m_revealedCount];
    jumpIfNeeded(id);
    return id;
}

void MemorizationTestScreen::uncover(int id) {
    mask([id](QuranCtrl &q) { q.hifzReveal(id); });
    ++m_revealedCount;
}

void MemorizationTestScreen::_revealNextWord() {
    const std::optional<int> next = nextCovered();
    if (!next)
        return;
    const int id = *next;
    QSet<int> &set = m_hidden[id];
    if (!set.isEmpty()) {
        const int w = *std::min_element(set.cbegin(), set.cend());
        set.remove(w);
        mask([id, w](QuranCtrl &q) { q.hifzRevealHiddenWord(id, w); });
    }
    if (set.isEmpty())
        uncover(id);
    refreshControls();
}

void MemorizationTestScreen::_revealRestOfAyah() {
    const std::optional<int> next = nextCovered();
    if (!next)
        return;
    m_hidden[*next].clear();
    uncover(*next);
    refreshControls();
}

void MemorizationTestScreen::_redoAyah() {
    if (m_revealedCount >= m_ayahIds.size())
        return;
    _stopReciteForRemask();
    const int id = m_ayahIds[m_revealedCount];
    m_hidden[id] = _pickHidden(id);
    mask([this, id](QuranCtrl &q) {
        q.hifzReHide(id);
        q.hifzSetHiddenWords(m_hidden);
    });
    jumpIfNeeded(id);
    refreshControls();
}

void MemorizationTestScreen::_revealAll() {
    _stopReciteForRemask();
    mask([this](QuranCtrl &q) { q.hifzRevealAll(m_ayahIds); });
    for (auto it = m_hidden.begin(); it != m_hidden.end(); ++it)
        it->clear();
    m_revealedCount = int(m_ayahIds.size());
    refreshControls();
}

void MemorizationTestScreen::coverAll() {
    _randomizeAll();
    mask([this](QuranCtrl &q) {
        q.hifzResetAll();
        q.hifzSetHiddenWords(m_hidden);
    });
    if (!m_ayahIds.isEmpty())
        jumpIfNeeded(m_ayahIds.first());
}

void MemorizationTestScreen::_hideAll() {
    _stopReciteForRemask();
    coverAll();
    m_revealedCount = 0;
    refreshControls();
}

void MemorizationTestScreen::_setLevel(TestLevel level) {
    if (m_inMushaf)
        _stopReciteForRemask();
    m_level = level;
    m_revealedCount = 0;
    if (m_inMushaf)
        coverAll();
    refreshControls();
}

// ---- uncovering by recitation

void MemorizationTestScreen::_onWord(int, int ayahNumber, int wordNumber) {
    const auto idIt = m_idByNumber.constFind(ayahNumber);
    if (idIt == m_idByNumber.constEnd())
        return;
    const int id = *idIt;
    const auto it = m_hidden.find(id);
    if (it == m_hidden.end() || it->isEmpty())
        return;
    QList<int> uncovered;
    for (int w : *it)
        if (w <= wordNumber)
            uncovered << w;
    if (uncovered.isEmpty())
        return;
    for (int w : uncovered) {
        it->remove(w);
        mask([id, w](QuranCtrl &q) { q.hifzRevealHiddenWord(id, w); });
    }
    if (it->isEmpty())
        mask([id](QuranCtrl &q) { q.hifzReveal(id); });
    jumpIfNeeded(id);
    _recomputeAyIdx();
}

void MemorizationTestScreen::_onAyah(int id) {
    const int k = int(m_ayahIds.indexOf(id));
    if (k <= 0)
        return;
    bool changed = false;
    for (int i = 0; i < k; ++i) {
        const int before = m_ayahIds[i];
        auto it = m_hidden.find(before);
        if (it == m_hidden.end() || it->isEmpty())
            continue;
        const QSet<int> words = *it;
        it->clear();
        mask([before, words](QuranCtrl &q) {
            for (int w : words)
                q.hifzRevealHiddenWord(before, w);
            q.hifzReveal(before);
        });
        changed = true;
    }
    if (changed)
        _recomputeAyIdx();
}

void MemorizationTestScreen::onPageChanged(int pageIndex) {
    m_page = pageIndex + 1;
    if (m_reciting && m_follow) {
        const QList<PageAyah> list = _pageAyahs(m_page);
        if (!list.isEmpty())
            m_follow->setPage(list);
    }
}

// ---- reciting

VoiceFollowController *MemorizationTestScreen::buildFollow(bool useModel) {
    return MemoCommon::makeFollow(
        *m_host, this, useModel, false, QStringLiteral("WTEST"),
        {[this](int s, int a, int w) { _onWord(s, a, w); }, [this](int id) { _onAyah(id); }, {}});
}

QCoro::Task<> MemorizationTestScreen::_toggleRecite() {
    if (m_busy)
        co_return;
    QPointer<MemorizationTestScreen> self(this);
    m_busy = true;
    refreshControls();
    co_await _toggleReciteImpl();
    if (!self)
        co_return;
    m_busy = false;
    refreshControls();
}

QCoro::Task<> MemorizationTestScreen::_toggleReciteImpl() {
    QPointer<MemorizationTestScreen> self(this);
    if (m_reciting) {
        if (m_follow)
            co_await m_follow->stop();
        if (self)
            m_reciting = false;
        co_return;
    }
    if (_pageAyahs(m_page).isEmpty()) {
        showSnackBar(this, MemoCommon::notLoadedText());
        co_return;
    }
    const bool granted = co_await MemoCommon::microphoneGranted(this, *m_host);
    if (!self || !granted)
        co_return;
    bool useModel = m_host->smartRecitation(this);
    if (useModel)
        useModel = co_await m_host->modelDownloaded();
    if (!self)
        co_return;
    const QList<PageAyah> list = _pageAyahs(m_page);
    if (list.isEmpty()) {
        showSnackBar(this, MemoCommon::notLoadedText());
        co_return;
    }
    const std::optional<QString> err = co_await MemoCommon::startFollow(
        this, m_follow, [this](bool model) { return buildFollow(model); }, list, useModel,
        [] { return true; });
    if (!self)
        co_return;
    if (!err) {
        m_reciting = true;
    } else {
        MemoCommon::dropFollow(m_follow);
        showSnackBar(this, *err);
    }
}

void MemorizationTestScreen::_stopReciteForRemask() {
    if (!m_reciting && !m_follow)
        return;
    m_reciting = false;
    VoiceFollowController *old = m_follow;
    m_follow = nullptr;
    if (old) {
        old->stop();
        old->dispose();
        old->deleteLater();
    }
    refreshControls();
}

void MemorizationTestScreen::_backToFihris() {
    ++m_generation;
    [](QPointer<MemorizationTestScreen> self) -> QCoro::Task<> {
        self->m_reciting = false;
        if (self->m_follow)
            co_await self->m_follow->stop();
        if (!self)
            co_return;
        self->showList();
    }(this);
}

void MemorizationTestScreen::onAppPaused() {
    _stopReciteForRemask();
    refreshControls();
}

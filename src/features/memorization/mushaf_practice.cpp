#include "features/memorization/mushaf_practice.h"

#include "core/voice/voice_follow_controller.h"
#include "features/memorization/memo_common.h"
#include "features/memorization/memo_host.h"
#include "features/reader/reader_mushaf.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QStackedWidget>

MushafPractice::MushafPractice(const QString &name, QWidget *parent)
    : QWidget(parent), m_host(MemoHost::make()) {
    m_stack = MemoCommon::practiceStack(this, name, [this] { onAppPaused(); });
}

MushafPractice::~MushafPractice() = default;

bool MushafPractice::mushafDrawn() const {
    return m_mushaf && m_mushaf->pageDrawn();
}

void MushafPractice::openSurah(int surah, std::function<void()> prepare) {
    m_surah = surah;
    m_inMushaf = true;
    ++m_generation;
    m_surahTitle->setText(memoSurahShownName(*m_host, surah));
    MemoCommon::openMushaf(m_mushaf, *m_host, this, m_mushafHost,
                           [this](int index) { onPageChanged(index); });
    m_stack->setCurrentIndex(1);
    refreshControls();
    whileOpen(0, std::move(prepare));
}

void MushafPractice::whileOpen(int ms, std::function<void()> fn) {
    const int generation = m_generation;
    MemoCommon::later(
        this, ms, [this, generation] { return generation == m_generation && m_inMushaf; }, std::move(fn));
}

void MushafPractice::notLoaded() {
    showSnackBar(this, MemoCommon::notLoadedText());
    m_inMushaf = false;
    m_stack->setCurrentIndex(0);
}

void MushafPractice::showList() {
    mask([](QuranCtrl &q) { q.hifzStop(); });
    m_inMushaf = false;
    m_stack->setCurrentIndex(0);
    refreshControls();
}

void MushafPractice::_jumpTo(int page) {
    MemoCommon::jumpTo(*m_mushaf, this, page, [this] { return m_inMushaf; });
}

QList<PageAyah> MushafPractice::_pageAyahs(int page) const {
    return m_mushaf ? MemoCommon::pageAyahs(*m_mushaf, page, m_surah) : QList<PageAyah>{};
}

void MushafPractice::mask(const std::function<void(QuranCtrl &)> &fn) {
    MemoCommon::onMask(*m_host, fn);
}

#include "features/reader/reader_mushaf.h"

#include "audio/audio_ctrl.h"
#include "core/theme/styles.h"
#include "core/theme/surafolio_theme.h"
#include "features/reader/mushaf_page.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/preload_page_view.h"
#include "surafolio_facade.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

using namespace surafolio;

namespace {
Q_LOGGING_CATEGORY(lcReaderMushaf, "nuravo.reader.mushaf")

ReaderAyah toReader(const QuranCtrl &q, const AyahModel &a) {
    return {a.ayahUQNumber, a.surahNumber, a.ayahNumber, a.page, a.text, q.imlaeiText(a.ayahUQNumber),
            a.ayaTextEmlaey};
}

// Runs fn; a failure of the display package leaves the reader as it was.
template <typename F, typename R = std::invoke_result_t<F>> R guarded(F &&fn, R fallback = R{}) {
    try {
        return fn();
    } catch (const std::exception &e) {
        qCDebug(lcReaderMushaf) << "display package call failed:" << e.what();
    } catch (...) {
        qCDebug(lcReaderMushaf) << "display package call failed";
    }
    return fallback;
}

void guardedVoid(const std::function<void()> &fn) {
    guarded([&] {
        fn();
        return 0;
    });
}

class SurafolioReaderMushaf : public ReaderMushaf {
  public:
    QWidget *createView(AppScope *scope, const ReaderViewConfig &config) override {
        m_config = config;
        m_page = new MushafPage(scope, nullptr, [this](SurafolioScreenParams &p) { applyConfig(p); });
        if (SurafolioScreen *screen = m_page->mushaf())
            QObject::connect(screen, &SurafolioScreen::keyboardPartsChanged, m_page, [this] {
                if (m_config.onKeyPartsChanged)
                    m_config.onKeyPartsChanged();
            });
        if (Surafolio::isInitialized())
            QObject::connect(&Surafolio::quranCtrl(), &SurafolioController::updated, m_page,
                             [this](const QString &channel) {
                                 if (channel != QLatin1String("isShowControl") || !m_config.onShowControl)
                                     return;
                                 m_config.onShowControl(
                                     guarded([] { return Surafolio::quranCtrl().isShowControl.value(); }));
                             });
        return m_page;
    }

    void refreshView(const ReaderViewConfig &config) override {
        m_config = config;
        if (m_page)
            m_page->refreshParams();
    }

    bool pageDrawn() const override { return m_page && m_page->isPageDrawn() && isReady(); }

    bool isReady() const override {
        if (!Surafolio::isInitialized() || !m_page || !m_page->isMushafReady())
            return false;
        // The view's own page source is loaded, and the controller holds the text the jumps use.
        return guarded([] {
            QuranCtrl &ctrl = Surafolio::quranCtrl();
            return !ctrl.surahs.isEmpty() && !ctrl.state.allAyahs.isEmpty();
        });
    }

    bool failed() const override { return !m_page || m_page->errorLabel(); }

    bool isLoading() const override {
        if (!Surafolio::isInitialized())
            return false;
        // The page view's own source loads the text; the controller's flag alone stays on until then.
        return guarded([this] {
            return Surafolio::quranCtrl().isLoading.value() ||
                   (m_page && !m_page->isMushafReady() && !m_page->errorLabel());
        });
    }

    QList<ReaderAyah> ayahsByPage(int page) const override {
        return guarded([page] {
            QList<ReaderAyah> out;
            const QuranCtrl &q = Surafolio::quranCtrl();
            for (const AyahModel &a : q.getAyahsByPage(page))
                out << toReader(q, a);
            return out;
        });
    }

    QList<ReaderAyah> surahAyahs(int surah) const override {
        return guarded([surah] {
            QList<ReaderAyah> out;
            const QuranCtrl &q = Surafolio::quranCtrl();
            const QList<SurahModel> &surahs = q.surahs;
            if (surah < 1 || surah > surahs.size())
                return out;
            for (const AyahModel &a : surahs.at(surah - 1).ayahs)
                out << toReader(q, a);
            return out;
        });
    }

    int juzStartPage(int juz) const override {
        return guarded([juz] { return Surafolio::quranCtrl().getJuzStartPage(juz).page; });
    }
    int hizbQuarterStartPage(int quarter) const override {
        return guarded([quarter] { return Surafolio::quranCtrl().getHizbStartPage(quarter).page; });
    }
    int currentPage() const override {
        return guarded([] { return Surafolio::quranCtrl().state.currentPageNumber.value(); });
    }
    int lastPage() const override {
        return guarded([] { return Surafolio::quranCtrl().lastPage; });
    }
    void jumpToPage(int page) override {
        guardedVoid([page] { Surafolio::instance().jumpToPage(page); });
        moveView(page);
    }
    void jumpToAyah(int page, int uq) override {
        guardedVoid([page, uq] { Surafolio::instance().jumpToAyah(page, uq); });
        moveView(page);
    }
    void setShowControl(bool show) override {
        guardedVoid([show] {
            QuranCtrl &ctrl = Surafolio::quranCtrl();
            ctrl.isShowControl.set(show);
            ctrl.update({QStringLiteral("isShowControl")});
        });
    }
    QList<int> selectedAyahs() const override {
        return guarded([] { return Surafolio::quranCtrl().selectedAyahs.value(); });
    }
    void clearSelection() override {
        guardedVoid([] { Surafolio::quranCtrl().clearSelection(); });
    }
    void selectAyah(int uq) override {
        guardedVoid([uq] { Surafolio::quranCtrl().toggleAyahSelection(uq, true); });
    }
    void centerAyah(int uq) override {
        guardedVoid([uq] { Surafolio::quranCtrl().centerAyah(uq); });
    }
    void centerWord(int surah, int ayah, int word) override {
        guardedVoid([=] { Surafolio::quranCtrl().centerWord(surah, ayah, word); });
    }
    // The package marks words by its own word ids; the ayah selection shows the place.
    void selectWord(int, int, int) override {}
    void clearWord() override {}

    void focusPage() override {
        if (SurafolioScreen *screen = m_page ? m_page->mushaf() : nullptr)
            screen->focusPage();
    }
    ReaderKeyParts keyParts() const override {
        ReaderKeyParts parts;
        SurafolioScreen *screen = m_page ? m_page->mushaf() : nullptr;
        if (!screen)
            return parts;
        parts.page = screen->pageArea();
        if (ControlOverlay *overlay = screen->overlay())
            parts.overPage = {overlay->readingsTabBar(), overlay->modeBar(), overlay->speedSlider()};
        parts.audio = screen->audioBar();
        return parts;
    }
    bool isManualScroll() const override {
        AutoScrollCtrl *scroll = autoScroll();
        return scroll && scroll->isManualScroll();
    }
    void enableManualScroll(int page) override {
        if (AutoScrollCtrl *scroll = autoScroll())
            guardedVoid([scroll, page] { scroll->enableManualScroll(page); });
    }
    void disableManualScroll() override {
        if (AutoScrollCtrl *scroll = autoScroll())
            guardedVoid([scroll] { scroll->disableManualScroll(); });
    }

    void playAyahWords(int surah, int ayah) override {
        guardedVoid([=] { Surafolio::instance().playAyahWordsAudioByNumbers(surah, ayah); });
    }
    void stopWordAudio() override {
        guardedVoid([] { Surafolio::instance().stopWordAudio(); });
    }
    void setWordAudioHooks(std::function<QCoro::Task<void>()> beforePlay,
                           std::function<void()> afterStop) override {
        guardedVoid([&] {
            Surafolio::instance().setWordAudioPlaybackHooks(std::move(beforePlay), std::move(afterStop));
        });
    }

    bool isPlaying() const override {
        return guarded([] { return AudioCtrl::instance().isPlaying(); });
    }
    std::optional<ReaderAyah> playerAyah() const override {
        return guarded([]() -> std::optional<ReaderAyah> {
            const AyahModel a = AudioCtrl::instance().currentAyah();
            if (a.isEmpty())
                return std::nullopt;
            return toReader(Surafolio::quranCtrl(), a);
        });
    }

  private:
    // This reader's own list controller, not whichever mushaf registered last.
    AutoScrollCtrl *autoScroll() const { return m_page ? m_page->autoScroll() : nullptr; }

    // The facade moves the controller's page; the shown view keeps its own
    // position, so it is moved the same way.
    void moveView(int page) {
        // The continuous view has a position of its own.
        if (AutoScrollCtrl *scroll = autoScroll(); scroll && scroll->isManualScroll()) {
            // The list follows the controller's jump itself; another move would lose the reader's offset.
            if (scroll->state().currentPage != page)
                guardedVoid([scroll, page] { scroll->jumpToPageInManualMode(page); });
            return;
        }
        SurafolioScreen *screen = m_page ? m_page->mushaf() : nullptr;
        surafolio::PageController *view = screen ? screen->pageController() : nullptr;
        if (!view)
            return;
        const int index = std::clamp(page, 1, 604) - 1;
        if (view->page() != index)
            view->jumpToPage(view->viewportFraction() < 1.0 ? index - index % 2 : index);
    }

    void applyConfig(SurafolioScreenParams &p) const {
        if (m_config.highlight.isValid())
            p.selectionColor = m_config.highlight;
        p.surahNameStyle = {QColor(), m_config.landscape ? 120.0 : 34.0}; // in the page's text colour
        p.onPageChanged = m_config.onPageChanged;
        p.onPagePress = m_config.onPageTap;
        // The reader's controls hold the recitation bar and the ten-readings tab.
        p.showAudioBar = true;
        p.showReadingsTabBar = true;
        auto style = std::make_shared<AyahMenuStyle>(AyahMenuStyle::defaults(StyleContext{}, p.isDark));
        const auto bridge = [this](const std::function<void(const ReaderAyah &)> &action) -> AyahAction {
            if (!action)
                return {};
            return [action](const MenuAyah &ayah) {
                std::optional<ReaderAyah> a = guarded([&]() -> std::optional<ReaderAyah> {
                    QuranCtrl &q = Surafolio::quranCtrl();
                    const AyahModel found = q.getAyahByUq(ayah.uq);
                    return found.isEmpty() ? std::nullopt : std::optional<ReaderAyah>(toReader(q, found));
                });
                if (a)
                    action(*a);
            };
        };
        style->share = {true, std::nullopt, std::nullopt, bridge(m_config.onShare)};
        style->saveRecitation = {true, std::nullopt, std::nullopt, bridge(m_config.onSaveRecitation)};
        style->markDifficult = {true, std::nullopt, std::nullopt, bridge(m_config.onMarkDifficult)};
        p.ayahMenuStyle = style;
    }

    QPointer<MushafPage> m_page;
    ReaderViewConfig m_config;
};
} // namespace

std::unique_ptr<ReaderMushaf> makeSurafolioReaderMushaf() {
    return std::make_unique<SurafolioReaderMushaf>();
}

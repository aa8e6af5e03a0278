#include "features/reader/mushaf_page.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"
#include "core/ui/screen_awake.h"
#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "pages/engine_page_source.h"
#include "pages/surafolio_screen.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_auto_scroll_host.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "service/asset_bundle.h"
#include "surafolio_facade.h"
#include "tafsir/tafsir_ctrl.h"
#include "tafsir/widgets/tafsir_modes.h"
#include "tafsir/widgets/tafsir_sheet.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/live_text.h"
#include "widgets/state_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace surafolio;

namespace {
Q_LOGGING_CATEGORY(lcHome, "nuravo.mushaf")

constexpr auto kTextAsset = "packages/surafolio/assets/jsons/quranV4.json.gz";
// Past this the data is taken as not loading at all.
constexpr int kLoadLimitMs = 30000;
constexpr int kLoadPollMs = 100;

// One page source for every mushaf view: the text and layout load once, so a
// reader opened again draws its page at once. A source whose load failed is
// left to the views that show its error, and the next view tries a new one.
// Null while the package is not started or its text is not installed.
EnginePageSource *sharedSource() {
    if (!Surafolio::isInitialized() || AssetBundle::resolve(QString::fromLatin1(kTextAsset)).isEmpty())
        return nullptr;
    static const int fonts = PackageFonts::registerPackagedFonts();
    Q_UNUSED(fonts);
    static QPointer<EnginePageSource> source;
    if (source && !source->loadError().isEmpty())
        source = nullptr;
    if (!source) {
        source = new EnginePageSource(nullptr, QCoreApplication::instance());
        source->start();
    }
    return source;
}
} // namespace

void MushafPage::preload() {
    EnginePageSource *source = sharedSource();
    if (!source)
        return;
    const auto firstPage = [source = QPointer<EnginePageSource>(source)] {
        if (!source || !Surafolio::isInitialized())
            return;
        source->ensurePagesLoaded(std::clamp(Surafolio::quranCtrl().state.currentPageNumber.value(), 1, 604),
                                  1);
    };
    if (source->isLoaded())
        firstPage();
    else
        QObject::connect(source, &EnginePageSource::loaded, source, firstPage, Qt::SingleShotConnection);
}

MushafPage::MushafPage(AppScope *scope, QWidget *parent, ParamsHook hook)
    : QWidget(parent), m_scope(scope), m_hook(std::move(hook)) {
    setObjectName(QStringLiteral("mushafPage"));
    m_awakeTag = QStringLiteral("mushaf-%1").arg(quintptr(this));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (!m_scope)
        m_scope = AppScope::of(this);
    startMushaf();
}

MushafPage::~MushafPage() {
    ScreenAwake::release(m_awakeTag);
    // The screen goes first: it still talks to the session and auto-scroll.
    delete m_mushaf;
    if (m_scroll && AutoScrollCtrl::instanceOrNull() == m_scroll.get())
        AutoScrollCtrl::setInstance(nullptr);
    if (m_session && MushafState::instance() == m_session)
        MushafState::setInstance(nullptr);
}

void MushafPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The shown mushaf is the one the package's views and jumps talk to: a
    // reader that was pushed over this one took them and gave them up on closing.
    if (m_session)
        MushafState::setInstance(m_session);
    if (m_scroll)
        AutoScrollCtrl::setInstance(m_scroll.get());
}

EnginePageSource *MushafPage::pageSource() const {
    return m_source.data();
}

bool MushafPage::isMushafReady() const {
    return m_source && m_source->isLoaded();
}

bool MushafPage::isPageDrawn() const {
    if (!isMushafReady())
        return false;
    const QuranCtrl &ctrl = Surafolio::quranCtrl();
    // The ayah-by-ayah tafsir layout draws no page: its ayahs load their own fonts.
    if (ctrl.currentDisplayMode() == QuranDisplayMode::ayahWithTafsirInline)
        return m_mushaf != nullptr;
    // The page's font and rows are in: it draws its words, not its progress ring.
    const int current = std::clamp(ctrl.state.currentPageNumber.value(), 1, 604);
    return m_source->isFontReady(current) && !m_source->rows(current).isEmpty();
}

void MushafPage::startMushaf() {
    m_source = sharedSource();
    if (!m_source) {
        showError(QStringLiteral("mushaf data not found"));
        return;
    }
    // The package's own views stay Arabic; its messages follow the interface.
    HostLanguage::setProvider([] { return l10n::isArabic(); });
    QuranCtrl &ctrl = Surafolio::quranCtrl();
    m_session = new MushafState(&ctrl, &BookmarksCtrl::instance(), this);
    MushafState::setInstance(m_session);
    m_scrollHost = std::make_unique<QuranCtrlAutoScrollHost>(&ctrl);
    m_scroll = std::make_unique<AutoScrollCtrl>(m_scrollHost.get(), nullptr);
    AutoScrollCtrl::setInstance(m_scroll.get());

    SurafolioScreenParams params = mushafParams();
    surafolio::installTafsirModeViews(TafsirCtrl::instance());
    // An ayah card without its tafsir shows the kit's empty state.
    TafsirSheet::noTafsirView = [](QWidget *parent) -> QWidget * {
        return StateView::empty(Fa::Book, QStringLiteral("لا يوجد تفسير متاح"),
                                QStringLiteral("No tafsir available"), {}, {}, parent);
    };
    m_mushaf = new SurafolioScreen(m_source, m_session, m_scroll.get(), params, this);
    surafolio::installTafsirMenuHook(
        TafsirCtrl::instance(),
        [source = QPointer<EnginePageSource>(m_source)](int uq) -> std::optional<MenuAyah> {
            return source ? source->ayahByUq(uq) : std::nullopt;
        },
        this);
    m_layout->addWidget(m_mushaf);

    // A failed load leaves the source without a signal: watch it until it is
    // loaded, reports an error or runs out of time.
    m_loadWatch.setInterval(kLoadPollMs);
    connect(&m_loadWatch, &QTimer::timeout, this, [this] {
        m_waitedMs += kLoadPollMs;
        if (!m_source) {
            m_loadWatch.stop();
            showError(QStringLiteral("mushaf data not loaded"));
        } else if (m_source->isLoaded()) {
            m_loadWatch.stop();
            if (m_pendingJump) {
                const auto target = *m_pendingJump;
                m_pendingJump.reset();
                jumpTo(target.first, target.second);
            }
        } else if (!m_source->loadError().isEmpty() || m_waitedMs >= kLoadLimitMs) {
            m_loadWatch.stop();
            showError(m_source->loadError());
        }
    });
    m_loadWatch.start();

    // The reading settings (tajweed, scale, background) reach the package
    // through its installed reading preferences; the theme's accent is ours.
    if (m_scope)
        connect(m_scope, &AppScope::appearanceChanged, this, &MushafPage::refreshLook);
}

void MushafPage::refreshLook() {
    // Without its scope the window is closing: nothing to restyle.
    if (!m_mushaf || !m_scope)
        return;
    // Rebuilding the pages is costly; most appearance changes leave the selection colour alone.
    const SurafolioScreenParams next = mushafParams();
    if (next.selectionColor != m_mushaf->params().selectionColor)
        m_mushaf->setParams(next);
}

void MushafPage::refreshParams() {
    if (m_mushaf)
        m_mushaf->setParams(mushafParams());
}

void MushafPage::showError(const QString &detail) {
    qCWarning(lcHome) << "mushaf unavailable:" << detail;
    if (m_mushaf) {
        m_mushaf->hide();
        m_mushaf->deleteLater();
        m_mushaf = nullptr;
    }
    if (!m_error) {
        m_error = new QLabel(this);
        Live::setText(m_error, QStringLiteral("تعذّر تحميل بيانات المصحف"),
                      QStringLiteral("The mushaf data could not be loaded"));
        m_error->setObjectName(QStringLiteral("homeMushafError"));
        m_error->setAlignment(Qt::AlignCenter);
        m_error->setWordWrap(true);
        m_layout->addWidget(m_error);
    }
}

SurafolioScreenParams MushafPage::mushafParams() const {
    // The page's colours and the text scale come from the reading preferences.
    SurafolioScreenParams p;
    if (m_scope && m_scope->theme().scheme.primary.isValid()) {
        QColor selection = m_scope->theme().scheme.primary;
        selection.setAlpha(0x40);
        p.selectionColor = selection;
    }
    p.surahNameStyle = {QColor(), 34}; // in the page's text colour
    p.showAyahBookmarkedIcon = true;
    if (m_hook)
        m_hook(p);
    return p;
}

void MushafPage::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    if (active)
        ScreenAwake::acquire(m_awakeTag);
    else
        ScreenAwake::release(m_awakeTag);
}

void MushafPage::jumpTo(int surah, int ayah) {
    if (!isMushafReady()) {
        m_pendingJump = std::make_pair(surah, ayah);
        return;
    }
    QuranCtrl &ctrl = Surafolio::quranCtrl();
    const int page = ctrl.getPageNumberByAyahAndSurahNumber(ayah, surah);
    const int uq = ctrl.resolveAyahUq(ayah, surah);
    if (page >= 1 && uq > 0)
        Surafolio::instance().jumpToAyah(page, uq);
    else
        Surafolio::instance().jumpToSurah(surah);
}

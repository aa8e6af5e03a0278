#include "features/settings/settings_screen.h"

#include "features/settings/settings_palette.h"

#include "audio/audio_ctrl.h"
#include "core/api/api_client.h"
#include "core/app/startup_runner.h"
#include "core/auth/auth_service.h"
#include "core/desktop/startup_launch.h"
#include "core/device/device_identity.h"
#include "core/l10n/l10n.h"
#include "core/notifications/desktop_azan.h"
#include "core/prayer/prayer_prefs.h"
#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"
#include "features/settings/about_screen.h"
#include "features/settings/data_deletion.h"
#include "features/settings/design_screen.h"
#include "features/settings/reminders_section.h"
#include "features/settings/settings_actions.h"
#include "features/settings/stats_screen.h"
#include "features/settings/swatch_rows.h"
#include "preference_store.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"
#include "widgets/kit_helpers.h"
#include "widgets/live_text.h"
#include "widgets/modal_overlay.h"
#include "widgets/segmented_row.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Kit::Role;
using Kit::TextStyle;

QLabel *iconLabel(char16_t glyph, Role role, int px, QWidget *parent) {
    return new GlyphLabel(glyph, role, px, parent);
}

// A card's first row: its icon and its title, which takes the room left.
QHBoxLayout *titleRow(char16_t glyph, const QString &title, QWidget *card) {
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconLabel(glyph, Role::Primary, 20, card));
    top->addWidget(Kit::textLabel(title, TextStyle::BodyStrong, Role::OnSurface, card), 1);
    return top;
}

// A tap target over a whole card or heading, a control for the keyboard too.
class Tappable : public QFrame {
  public:
    explicit Tappable(std::function<void()> onTap, QWidget *parent) : QFrame(parent) {
        KeyPress::makeTappable(this, std::move(onTap));
    }
};

// A slider that tells the end of a drag by the value it ended on.
double scaleAt(int position) {
    return 1.0 + 0.25 * position;
}
} // namespace

StartupLaunch *SettingsScreen::startupLaunch = nullptr;

SettingsScreen::~SettingsScreen() {
    // Also ends an azan test that still plays.
    if (m_azanPlayer)
        m_azanPlayer->dispose();
}

std::function<QCoro::Task<>()> SettingsScreen::fatihaDownload = []() -> QCoro::Task<> {
    QCoro::Task<void> download = Surafolio::instance().startDownloadSurah();
    co_await std::move(download);
};

std::function<bool()> SettingsScreen::fatihaDownloaded = [] {
    // Without the display package there is no recitation audio to ask.
    return Surafolio::isInitialized() && AudioCtrl::instance().state.isSurahDownloadedByNumber(1);
};

void SettingsScreen::refreshDownloadState() {
    try {
        m_fatihaReady = fatihaDownloaded && fatihaDownloaded();
    } catch (...) {
        m_fatihaReady = false;
    }
}

QCoro::Task<> SettingsScreen::downloadAlFatiha() {
    if (m_downloadingFatiha || m_fatihaReady)
        co_return;
    QPointer<SettingsScreen> self(this);
    m_downloadingFatiha = true;
    m_fatihaStatus = l10n::tr("جاري تحميل سورة الفاتحة للاستخدام دون إنترنت...",
                              "Downloading Surah Al-Fatiha for offline use...");
    scheduleRebuild();
    bool failed = false;
    try {
        if (fatihaDownload) {
            QCoro::Task<> download = fatihaDownload();
            co_await std::move(download);
        }
        if (!self)
            co_return;
        if (AppSettings *s = settings())
            s->markOfflineFatihaRequested();
        refreshDownloadState();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        m_fatihaStatus = l10n::tr("تعذر التحميل. تحقق من الاتصال بالإنترنت.",
                                  "Download failed. Check your internet connection.");
    else if (m_fatihaReady)
        m_fatihaStatus = l10n::tr("سورة الفاتحة جاهزة للاستماع دون إنترنت.",
                                  "Surah Al-Fatiha is ready for offline listening.");
    else
        m_fatihaStatus = l10n::tr("تم بدء التحميل. انتظر حتى يكتمل ثم جرّب وضع الطيران.",
                                  "Download started. Wait until it finishes, then try airplane mode.");
    m_downloadingFatiha = false;
    scheduleRebuild();
}

QWidget *SettingsScreen::fatihaCard(QWidget *parent) {
    AppSettings *s = settings();
    QVBoxLayout *cv = nullptr;
    QWidget *c = card(parent, &cv);
    QString subtitle = l10n::tr("صوت السورة للاستماع دون إنترنت", "Surah audio for offline listening");
    if (m_fatihaReady)
        subtitle = l10n::tr("محمّلة — جاهزة offline", "Downloaded — ready offline");
    else if (s && s->offlineFatihaRequested())
        subtitle = l10n::tr("التحميل قيد التقدم أو غير مكتمل", "Download in progress or incomplete");
    QWidget *row = linkRow(
        QStringLiteral("fatihaCard"), m_fatihaReady ? Fa::CheckCircle : Fa::Download,
        l10n::tr("تحميل سورة الفاتحة", "Download Surah Al-Fatiha"), subtitle,
        [this] {
            if (!m_downloadingFatiha && !m_fatihaReady)
                StartupRunner::detach(downloadAlFatiha());
        },
        c);
    row->setCursor(m_downloadingFatiha || m_fatihaReady ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (m_downloadingFatiha) {
        auto *spinner = new BusyIndicator(row, 16);
        spinner->setObjectName(QStringLiteral("fatihaSpinner"));
        row->layout()->addWidget(spinner);
    }
    cv->addWidget(row);
    return c;
}

QCoro::Task<> SettingsScreen::onSmartRecitation(bool on) {
    QPointer<SettingsScreen> self(this);
    QCoro::Task<> flow = SettingsActions::onSmartRecitation(this, settings(), on);
    co_await std::move(flow);
    // The switch shows what the flow left stored: a refused or failed
    // download leaves it off, whatever was tapped.
    if (self && self->settings() && self->settings()->smartRecitation() != on)
        self->scheduleRebuild();
}

QCoro::Task<> SettingsScreen::diagnoseAzan() {
    if (!m_azanPlayer)
        co_return;
    const PrayerPrefs &prefs = PrayerPrefs::instance();
    QCoro::Task<> flow =
        SettingsActions::diagnoseAzan(this, *m_azanPlayer, prefs.azanId(), prefs.customAzanPath());
    co_await std::move(flow);
}

SettingsScreen::SettingsScreen(bool embedded, QWidget *parent)
    : QWidget(parent), m_embedded(embedded),
      m_azanPlayer(SettingsActions::azanPlayerFactory ? SettingsActions::azanPlayerFactory() : nullptr) {
    setObjectName(embedded ? QStringLiteral("settingsEmbedded") : QStringLiteral("settingsScreen"));
    SettingsScreens::install();  // the design and stats pages it opens
    setAutoFillBackground(true); // the theme's surface
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!embedded) {
        QLabel *title = nullptr;
        col->addWidget(makeTitleBar(QString(), nullptr, this, &title));
        Live::setText(title, QStringLiteral("الإعدادات"), QStringLiteral("Settings"));
    }
    m_scroll = Kit::plainScroll(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(m_scroll, 1);
    if (AppSettings *s = settings())
        connect(s, &AppSettings::changed, this, &SettingsScreen::scheduleRebuild);
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::appearanceChanged, this, &SettingsScreen::scheduleRebuild);
    refreshDownloadState();
    rebuild();
}

QString SettingsScreen::zoomText(double scale) {
    return l10n::number(scale, 2) + QStringLiteral("×");
}

double SettingsScreen::shownScale() const {
    if (m_dragScale)
        return *m_dragScale;
    return settings() ? settings()->quranScale() : 1.0;
}

AppSettings *SettingsScreen::settings() const {
    AppScope *scope = AppScope::of(this);
    return scope ? scope->settings() : nullptr;
}

void SettingsScreen::scheduleRebuild() {
    // Built again after the handler that changed the setting has returned:
    // the control that was tapped is still on the stack.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void SettingsScreen::rebuild() {
    // A value changed from the keyboard: the walk through the page goes on
    // from the control that changed it.
    const KeyPress::KeepFocus keep(m_scroll);
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    // A readable column on wide windows.
    QVBoxLayout *v = Kit::centredLayout(body, QMargins(16, 16, 16, m_embedded ? 140 : 16), 8);
    body->layout()->setSpacing(0);
    QWidget *column = v->parentWidget();

    AppSettings *s = settings();
    m_zoomValue = nullptr;
    m_zoomSlider = nullptr;
    auto section = [&](const QString &title, bool first = false) {
        if (!first)
            v->addSpacing(16);
        v->addWidget(heading(title, column));
    };

    // Desktop
    section(l10n::tr("سطح المكتب", "Desktop"), true);
    v->addWidget(desktopTile(column));

    // Appearance: the heading leads to the account page.
    v->addSpacing(16);
    {
        auto *tap = new Tappable([this] { FeatureScreens::open(this, QStringLiteral("account")); }, column);
        tap->setObjectName(QStringLiteral("appearanceHeading"));
        // A heading, not a control: nothing on it shows that it reacts, and
        // Tab passes it by (the account page is the sidebar's and the catalogue's).
        tap->setFocusPolicy(Qt::NoFocus);
        tap->unsetCursor();
        auto *row = new QHBoxLayout(tap);
        row->setContentsMargins(0, 0, 0, 0);
        auto *label = qobject_cast<QLabel *>(heading(l10n::tr("المظهر", "Appearance"), tap));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
        v->addWidget(tap);
    }
    if (s) {
        const int mode = s->themeMode() == ThemeMode::Light ? 0 : s->themeMode() == ThemeMode::Dark ? 1 : 2;
        v->addWidget(segments(
            QStringLiteral("theme"),
            {{l10n::tr("فاتح", "Light"), Fa::Sun},
             {l10n::tr("داكن", "Dark"), Fa::Moon},
             {l10n::tr("تلقائي", "Auto"), Fa::Adjust}},
            mode,
            [s](int i) {
                s->setThemeMode(i == 0 ? ThemeMode::Light : i == 1 ? ThemeMode::Dark : ThemeMode::System);
            },
            column));
    }
    {
        QVBoxLayout *cv = nullptr;
        QWidget *c = card(column, &cv);
        cv->addWidget(linkRow(
            QStringLiteral("designLink"), Fa::PaintBrush, l10n::tr("صمّم تطبيقك", "Design your app"),
            l10n::tr("الألوان والأطقم وحجم الخطّ", "Colors, palettes & font size"),
            [this] { FeatureScreens::open(this, QStringLiteral("design")); }, c, true));
        v->addWidget(c);
    }

    // Language: the labels are the languages' own names.
    section(l10n::tr("اللغة", "Language"));
    if (s) {
        const int lang =
            s->localeCode().value_or(QStringLiteral("ar")).startsWith(QLatin1String("en")) ? 1 : 0;
        QWidget *languages = segments(
            QStringLiteral("language"), {{QStringLiteral("العربية"), 0}, {QStringLiteral("English"), 0}},
            lang, [s](int i) { s->setAppLocale(i == 1 ? QStringLiteral("en") : QStringLiteral("ar")); },
            column);
        Kit::markData(languages);
        v->addWidget(languages);
    }
    v->addWidget(textLabel(l10n::tr("لغة الواجهة فقط؛ القرآن والأذكار والأحاديث تبقى بالعربية.",
                                    "Interface language only; Quran, adhkar and hadith stay in Arabic."),
                           TextStyle::Caption, Role::Muted, column));

    // Prayer time format
    section(l10n::tr("تنسيق وقت الصلاة", "Prayer time format"));
    if (s)
        v->addWidget(segments(
            QStringLiteral("timeFormat"),
            {{l10n::tr("النظام", "System"), 0},
             {l10n::digits(l10n::tr("12 ساعة", "12h")), 0},
             {l10n::digits(l10n::tr("24 ساعة", "24h")), 0}},
            qBound(0, s->timeFormat(), 2), [s](int i) { s->setTimeFormat(i); }, column));

    // Mushaf display
    section(l10n::tr("عرض المصحف", "Mushaf display"));
    if (s) {
        v->addWidget(zoomCard(column));
        QVBoxLayout *cv = nullptr;
        QWidget *c = card(column, &cv);
        cv->addWidget(switchRow(
            QStringLiteral("tajweed"), Fa::PaintBrush, l10n::tr("ألوان التجويد", "Tajweed colors"),
            l10n::tr("تلوين أحكام التجويد في النص", "Color the tajweed rules in the text"), s->quranTajweed(),
            [s](bool on) { s->setQuranTajweed(on); }, c));
        v->addWidget(c);
        if (AppSettings::smartRecitationSupported) {
            QVBoxLayout *sv = nullptr;
            QWidget *sc = card(column, &sv);
            sv->addWidget(switchRow(
                QStringLiteral("smartRecitation"), Fa::Magic,
                l10n::tr("محرّك التلاوة الذكي (تجريبي)", "Smart recitation (beta)"),
                l10n::tr("متابعة التلاوة بنموذج نورافو على الجهاز — أدقّ، ويتبع بتأخّر بسيط. أعد فتح القارئ "
                         "بعد التغيير.",
                         "On-device Quran model for voice-follow — more accurate, follows with a slight "
                         "delay. Reopen "
                         "the reader after changing."),
                s->smartRecitation(), [this](bool on) { StartupRunner::detach(onSmartRecitation(on)); }, sc));
            v->addWidget(sc);
        }
        QVBoxLayout *av = nullptr;
        QWidget *ac = card(column, &av);
        av->addWidget(linkRow(
            QStringLiteral("azanTest"), Fa::VolumeUp,
            l10n::tr("سماع الأذان (اختبار وتشخيص)", "Hear azan (test & diagnose)"),
            l10n::tr("اضغط إن لم تسمع الأذان — يخبرك أين المشكلة.",
                     "Tap if you don't hear the azan — it tells you what's wrong."),
            [this] { StartupRunner::detach(diagnoseAzan()); }, ac));
        v->addWidget(ac);
        v->addWidget(highlightCard(column));
    }

    // Echo mode: information only.
    section(l10n::tr("وضع الصدى", "Echo mode"));
    {
        QVBoxLayout *cv = nullptr;
        QWidget *c = card(column, &cv);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(iconLabel(Fa::Headphones, Role::Primary, 20, c), 0, Qt::AlignTop);
        row->addWidget(
            textLabel(
                l10n::tr(
                    "في المصحف، فعّل «الصدى» ليُتلى القارئ بصوتٍ مسموع فترتّل معه. وإذا سجّلت أثناء تفعيل "
                    "الصدى يُحفظ صوت القارئ مع صوتك معًا؛ وإن سجّلت دون صدى يُحفظ صوتك وحده.",
                    "In the mushaf, enable \"Echo\" to hear the reciter aloud and recite along. Recording "
                    "with echo on saves the reciter's voice together with yours; without echo, only your "
                    "voice is saved."),
                TextStyle::Small, Role::OnSurface, c),
            1);
        cv->addLayout(row);
        v->addWidget(c);
    }

    section(l10n::tr("دون إنترنت", "Offline"));
    v->addWidget(fatihaCard(column));
    if (m_fatihaStatus) {
        QLabel *status = textLabel(*m_fatihaStatus, TextStyle::Caption, Role::Muted, column);
        status->setObjectName(QStringLiteral("fatihaStatus"));
        v->addWidget(status);
    }

    section(l10n::tr("التذكيرات", "Reminders"));
    v->addWidget(new RemindersSection(column));

    section(l10n::tr("الخصوصية", "Privacy"));
    if (s)
        v->addWidget(privacyCard(column));

    // Support
    section(l10n::tr("الدعم", "Support"));
    {
        QVBoxLayout *cv = nullptr;
        QWidget *c = card(column, &cv);
        cv->addWidget(linkRow(
            QStringLiteral("contactLink"), Fa::Envelope, l10n::tr("اتصل بنا", "Contact Us"),
            l10n::tr("أرسل لنا ملاحظاتك واقتراحاتك", "Send us your feedback and suggestions"),
            [this] { FeatureScreens::open(this, QStringLiteral("contact_us")); }, c));
        v->addWidget(c);
        QVBoxLayout *av = nullptr;
        QWidget *a = card(column, &av);
        av->addWidget(linkRow(
            QStringLiteral("aboutLink"), Fa::InfoCircle, l10n::tr("حول التطبيق", "About"), QString(),
            [this] { AboutScreen::open(this); }, a));
        v->addWidget(a);
    }

    QWidget *old = m_scroll->takeWidget();
    m_body = body;
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *SettingsScreen::heading(const QString &text, QWidget *parent) {
    QLabel *label = textLabel(text, TextStyle::Subtitle, Role::OnSurface, parent);
    label->setObjectName(QStringLiteral("sectionHeading"));
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

QWidget *SettingsScreen::card(QWidget *parent, QVBoxLayout **layout) {
    auto *c = new Card(parent);
    c->setObjectName(QStringLiteral("settingsCard"));
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(10);
    *layout = v;
    return c;
}

QWidget *SettingsScreen::desktopTile(QWidget *parent) {
    QVBoxLayout *cv = nullptr;
    QWidget *c = card(parent, &cv);
    QWidget *row = switchRow(QStringLiteral("launchAtLogin"), Fa::PowerOff,
                             l10n::tr("التشغيل عند بدء النظام", "Launch at startup"),
                             l10n::tr("ليبقى الأذان والتذكيرات جاهزة دون فتح التطبيق يدويًا.",
                                      "Keeps azan & reminders ready without opening the app manually."),
                             false, nullptr, c);
    auto *box = row->findChild<QCheckBox *>(QStringLiteral("launchAtLogin"));
    // Disabled until the registration's state is known; a failure reads as off.
    box->setEnabled(false);
    QPointer<QCheckBox> guard(box);
    QTimer::singleShot(0, box, [guard] {
        StartupLaunch &launch = startupLaunch ? *startupLaunch : StartupLaunch::instance();
        const bool on = launch.isEnabled();
        if (!guard)
            return;
        guard->setChecked(on);
        guard->setEnabled(true);
    });
    connect(box, &QCheckBox::toggled, box, [guard](bool on) {
        if (!guard || !guard->isEnabled())
            return;
        guard->setEnabled(false);
        StartupLaunch &launch = startupLaunch ? *startupLaunch : StartupLaunch::instance();
        const bool now = launch.setEnabled(on);
        if (!guard)
            return;
        const QSignalBlocker block(guard);
        guard->setChecked(now);
        guard->setEnabled(true);
    });
    cv->addWidget(row);
    return c;
}

QWidget *SettingsScreen::segments(const QString &name, const QList<std::pair<QString, char16_t>> &labels,
                                  int selected, std::function<void(int)> onPick, QWidget *parent) {
    QList<SegmentedRow::Segment> segments;
    for (const auto &[label, glyph] : labels)
        segments.append({label, glyph});
    auto *row = new SegmentedRow(name, segments, selected, parent);
    connect(row, &SegmentedRow::picked, row, [onPick](int id) { onPick(id); });
    return row;
}

QWidget *SettingsScreen::switchRow(const QString &name, char16_t icon, const QString &title,
                                   const QString &subtitle, bool on, std::function<void(bool)> onToggle,
                                   QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, Role::Primary, 20, w), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, TextStyle::BodyStrong, Role::OnSurface, w));
    if (!subtitle.isEmpty())
        texts->addWidget(textLabel(subtitle, TextStyle::Caption, Role::Muted, w));
    row->addLayout(texts, 1);
    auto *box = new QCheckBox(w);
    box->setObjectName(name);
    box->setAccessibleName(title);
    box->setChecked(on);
    box->setCursor(Qt::PointingHandCursor);
    if (onToggle)
        connect(box, &QCheckBox::toggled, box, [onToggle](bool v) { onToggle(v); });
    row->addWidget(box, 0, Qt::AlignVCenter);
    return w;
}

QWidget *SettingsScreen::linkRow(const QString &name, char16_t icon, const QString &title,
                                 const QString &subtitle, std::function<void()> onTap, QWidget *parent,
                                 bool bold) {
    auto *w = new Tappable(std::move(onTap), parent);
    w->setObjectName(name);
    w->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, Role::Primary, 20, w));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        textLabel(title, bold ? TextStyle::Subtitle : TextStyle::BodyStrong, Role::OnSurface, w));
    if (!subtitle.isEmpty())
        texts->addWidget(textLabel(subtitle, TextStyle::Caption, Role::Muted, w));
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(l10n::isArabic() ? Fa::ChevronLeft : Fa::ChevronRight, Role::Muted, 12, w));
    for (QLabel *l : w->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

QWidget *SettingsScreen::zoomCard(QWidget *parent) {
    AppSettings *s = settings();
    QVBoxLayout *cv = nullptr;
    QWidget *c = card(parent, &cv);
    QHBoxLayout *top = titleRow(Fa::TextHeight, l10n::tr("حجم النص (تكبير)", "Text size (zoom)"), c);
    m_zoomValue = textLabel(zoomText(shownScale()), TextStyle::BodyStrong, Role::Primary, c);
    m_zoomValue->setObjectName(QStringLiteral("zoomValue"));
    m_zoomValue->setWordWrap(false);
    top->addWidget(m_zoomValue);
    cv->addLayout(top);

    m_zoomSlider = new QSlider(Qt::Horizontal, c);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setRange(0, 8);
    m_zoomSlider->setPageStep(1);
    m_zoomSlider->setValue(int(std::lround((shownScale() - 1.0) / 0.25)));
    m_zoomSlider->setAccessibleName(l10n::tr("حجم النص (تكبير)", "Text size (zoom)"));
    // While dragging only the shown value follows; the end of the drag writes.
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this, s](int position) {
        if (m_zoomSlider->isSliderDown()) {
            m_dragScale = scaleAt(position);
            m_zoomValue->setText(zoomText(*m_dragScale));
        } else if (s) {
            s->setQuranScale(scaleAt(position)); // keys and clicks on the groove
        }
    });
    connect(m_zoomSlider, &QSlider::sliderReleased, this, [this, s] {
        const double value = scaleAt(m_zoomSlider->value());
        m_dragScale.reset();
        m_zoomValue->setText(zoomText(value));
        if (s)
            s->setQuranScale(value);
    });
    cv->addWidget(m_zoomSlider);
    cv->addWidget(
        textLabel(l10n::tr("المصحف صفحات ثابتة كالمطبوع؛ التكبير يعرض النص متدفقًا بكلمات أقل في الشاشة. "
                           "(التصغير لإظهار كلمات أكثر "
                           "غير متاح في وضع الصفحات)",
                           "The mushaf uses fixed pages like print; zooming in shows the text flowing "
                           "with fewer words per screen. "
                           "(Zooming out for more words is not available in page mode)"),
                  TextStyle::Caption, Role::Muted, c));

    auto *bgRow = new QHBoxLayout;
    bgRow->setSpacing(12);
    bgRow->addWidget(iconLabel(Fa::Tint, Role::Primary, 20, c));
    bgRow->addWidget(
        textLabel(l10n::tr("خلفية الصفحة", "Page background"), TextStyle::BodyStrong, Role::OnSurface, c), 1);
    cv->addLayout(bgRow);
    // The chips wrap on a narrow window rather than cut their names.
    auto *chipHost = new QWidget(c);
    auto *chips = new FlowLayout(chipHost, 8);
    // The paper the mushaf shows now (without a choice, the theme's own).
    const AppScope *scope = AppScope::of(c);
    const int selected =
        s ? ReadingBg::indexFor(s->quranBg(), s->quranBgChosen(), scope && scope->theme().scheme.dark)
          : ReadingBg::kCream;
    for (int i = 0; i < ReadingBg::count; ++i) {
        const ReadingBg &bg = ReadingBg::byIndex(i);
        auto *chip = new Chip(bg.labelAr, bg.labelEn, 0, c);
        chip->setObjectName(QStringLiteral("bg_%1").arg(i));
        chip->setCheckable(true);
        chip->setChecked(i == selected);
        connect(chip, &QPushButton::clicked, chip, [s, i] {
            if (s)
                s->setQuranBg(i);
        });
        chips->addWidget(chip);
    }
    cv->addWidget(chipHost);
    return c;
}

QWidget *SettingsScreen::highlightCard(QWidget *parent) {
    AppSettings *s = settings();
    QVBoxLayout *cv = nullptr;
    QWidget *c = card(parent, &cv);
    cv->addLayout(titleRow(Fa::Pencil, l10n::tr("ألوان التمييز", "Highlight colors"), c));
    cv->addWidget(colorPickerRow(
        QStringLiteral("ayahHighlight"), l10n::tr("تمييز الآية", "Ayah highlight"), s->ayahHighlightColor(),
        [s](quint32 v) { s->setAyahHighlightColor(v); }, c));
    cv->addWidget(colorPickerRow(
        QStringLiteral("wordHighlight"), l10n::tr("تمييز الكلمة", "Word highlight"), s->wordHighlightColor(),
        [s](quint32 v) { s->setWordHighlightColor(v); }, c));
    return c;
}

QWidget *SettingsScreen::colorPickerRow(const QString &name, const QString &label, quint32 value,
                                        std::function<void(quint32)> onPick, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(8);
    v->addWidget(textLabel(label, TextStyle::Small, Role::OnSurface, w));
    // Ten swatches in two rows of five fit the narrowest window.
    v->addWidget(
        swatchRows(highlightPalette(), value, 5, 10, ColorSwatch::Size::Small, std::move(onPick), w));
    return w;
}

QWidget *SettingsScreen::privacyCard(QWidget *parent) {
    AppSettings *s = settings();
    QVBoxLayout *cv = nullptr;
    QWidget *c = card(parent, &cv);
    auto divider = [&] { cv->addWidget(Kit::divider(c)); };
    cv->addWidget(switchRow(
        QStringLiteral("shareKhatmaName"), Fa::Trophy,
        l10n::tr("مشاركة اسمي عند ختم القرآن", "Share my name when I finish a khatma"),
        l10n::tr("يظهر اسمك على لوحة الشرف ليدعو لك الآخرون بالتوفيق.",
                 "Your name appears on the honor wall so others pray for you."),
        s->shareKhatmaName(), [s](bool on) { s->setShareKhatmaName(on); }, c));
    divider();
    cv->addWidget(switchRow(
        QStringLiteral("shareDuaName"), Fa::Hand,
        l10n::tr("مشاركة اسمي مع أدعيتي", "Share my name with my du'as"),
        l10n::tr("يظهر اسمك مع الأدعية التي تنشرها للعامة.", "Your name appears with the du'as you publish."),
        s->shareDuaName(), [s](bool on) { s->setShareDuaName(on); }, c));
    divider();
    auto *row = new Tappable(
        [this] {
            if (!m_deleting)
                confirmDeleteMyData();
        },
        c);
    row->setObjectName(QStringLiteral("deleteMyData"));
    row->setEnabled(!m_deleting);
    row->setCursor(Qt::PointingHandCursor);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(iconLabel(Fa::Trash, Role::Error, 20, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        textLabel(l10n::tr("حذف بياناتي", "Delete my data"), TextStyle::BodyStrong, Role::Error, row));
    texts->addWidget(
        textLabel(l10n::tr("احذف ما يخصّك من الخادم (الرسائل والختمات وإعلاناتك) نهائياً.",
                           "Permanently delete your data from the server (messages, khatmas, your posts)."),
                  TextStyle::Caption, Role::Muted, row));
    h->addLayout(texts, 1);
    if (m_deleting) {
        auto *spinner = new BusyIndicator(row, 20);
        spinner->setObjectName(QStringLiteral("deletingSpinner"));
        h->addWidget(spinner);
    }
    for (QLabel *l : row->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    cv->addWidget(row);
    return c;
}

void SettingsScreen::confirmDeleteMyData() {
    if (m_deleting)
        return;
    ModalOverlay *alert = makeConfirm(
        this, l10n::tr("حذف بياناتي", "Delete my data"),
        l10n::tr(
            "سيُحذف كل ما يخصّك من الخادم (الرسائل والختمات وإعلاناتك) وتُمسح إعدادات التطبيق على هذا "
            "الجهاز. لا يمكن التراجع. هل تريد المتابعة؟",
            "All your server data (messages, khatmas, your posts) will be deleted and the app settings on "
            "this device will be cleared. This cannot be undone. Continue?"),
        l10n::tr("حذف نهائي", "Delete permanently"));
    alert->setObjectName(QStringLiteral("deleteDataConfirm"));
    alert->card()->setLayoutDirection(QApplication::layoutDirection());
    if (auto *confirm = alert->findChild<QPushButton *>(QStringLiteral("alertConfirm")))
        Kit::setTone(confirm, Role::Error);
    QPointer<SettingsScreen> self(this);
    connect(alert, &ModalOverlay::closed, this, [self](bool yes) {
        if (yes && self && self->isVisible())
            runDeletion(self);
    });
    alert->show();
    alert->raise();
}

void SettingsScreen::runDeletion(QPointer<SettingsScreen> self) {
    self->m_deleting = true;
    self->scheduleRebuild();
    // The message goes to the window the page was in when the run started.
    QPointer<QWidget> host(self->window());
    AppScope *scope = AppScope::of(self);
    auto *auth = scope ? qobject_cast<AuthService *>(scope->auth()) : nullptr;
    const QString deviceId = DeviceIdentity::instance().deviceId().value_or(QString());
    [](QPointer<SettingsScreen> self, QPointer<QWidget> host, AuthService *auth,
       QString deviceId) -> QCoro::Task<> {
        const DeletionOutcome outcome =
            co_await deleteMyData(ApiClient::instance(), auth, PreferenceStore::instance(), deviceId);
        if (!self || !self->isVisible())
            co_return;
        QString text;
        switch (outcome) {
        case DeletionOutcome::Deleted:
            text = l10n::tr("تم حذف بياناتك. أعد تشغيل التطبيق لتطبيق التغييرات.",
                            "Your data was deleted. Restart the app to apply changes.");
            break;
        case DeletionOutcome::SyncDataKept:
            text = l10n::tr(
                "حُذفت بيانات هذا الجهاز، لكن تعذّر حذف بيانات المزامنة من الخادم. أعد تشغيل التطبيق ثم حاول "
                "مرة أخرى بعد تسجيل الدخول.",
                "This device's data was deleted, but your synced data could not be deleted from the server. "
                "Restart the app, sign in and try again.");
            break;
        case DeletionOutcome::Failed:
            text = l10n::networkErrorText();
            break;
        case DeletionOutcome::NoServer:
            text = l10n::tr("حُذفت بياناتك على هذا الجهاز، ولم يُحذف شيء من الخادم لأن هذه النسخة من التطبيق "
                            "بلا عنوان للخادم. أعد تشغيل التطبيق لتطبيق التغييرات.",
                            "Your data on this device was deleted. Nothing could be deleted from the server: "
                            "this build of the app has no server address set. Restart the app to apply "
                            "changes.");
            break;
        }
        showSnackBar(host ? host.data() : self.data(), text);
        self->m_deleting = false;
        self->scheduleRebuild();
    }(self, host, auth, deviceId);
}

namespace SettingsScreens {
void install() {
    FeatureScreens::add({
        {.key = "settings",
         .icon = Fa::Cog,
         .title = {"الإعدادات", "Settings"},
         .build = [](bool embedded) -> QWidget * { return new SettingsScreen(embedded); },
         .ownBar = true,
         .followsLanguage = true},
        {.key = "design",
         .icon = Fa::Magic,
         .title = {"صمّم تطبيقك", "Design your app"},
         .build = [](bool) -> QWidget * { return new DesignScreen; },
         .ownBar = true},
        {.key = "stats",
         .icon = Fa::LineChart,
         .title = {"إحصائياتي", "My Stats"},
         .build = [](bool) -> QWidget * { return new StatsScreen; },
         .sidebar = {.label = {"الإحصاءات", "Stats"}},
         .catalogue = {.subtitle = {"تقدّمك وأوسمتك", "Your progress & badges"},
                       .color = SettingsPalette::kGold}},
    });
}
} // namespace SettingsScreens

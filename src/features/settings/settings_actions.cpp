#include "features/settings/settings_actions.h"

#include "core/l10n/l10n.h"
#include "core/notifications/desktop_azan.h"
#include "core/settings/app_settings.h"
#include "core/speech/whisper_model_store.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSettingsActions, "nuravo.settings.actions")

namespace {
bool shown(const QPointer<QWidget> &page) {
    return page && page->isVisible();
}
} // namespace

ModelDownloadDialog::ModelDownloadDialog(QWidget *context) : Sheet(context, std::nullopt, Placement::Centre) {
    setObjectName(QStringLiteral("modelDownloadDialog"));
    setMaxPanelWidth(460);
    QLabel *title = addTitle(0, QStringLiteral("جارٍ التنزيل…"), QStringLiteral("Downloading…"));
    title->setWordWrap(false);
    m_bar = new QProgressBar(panel());
    m_bar->setObjectName(QStringLiteral("modelDownloadBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setMinimumWidth(260);
    body()->addWidget(m_bar);
    m_percent = Kit::textLabel(QString(), Kit::TextStyle::Body, Kit::Role::OnSurface, panel());
    m_percent->setObjectName(QStringLiteral("modelDownloadPercent"));
    body()->addWidget(m_percent);
    setProgress(0);
}

void ModelDownloadDialog::finish() {
    if (isClosed())
        return;
    Sheet::finish(true);
}

void ModelDownloadDialog::setProgress(double fraction) {
    m_progress = std::clamp(fraction, 0.0, 1.0);
    if (m_progress == 0) {
        m_bar->setRange(0, 0); // nothing known yet: indeterminate
    } else {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(m_progress * 1000));
    }
    m_percent->setText(l10n::percent(m_progress * 100));
}

void ModelDownloadDialog::mousePressEvent(QMouseEvent *e) {
    e->accept();
}

void ModelDownloadDialog::keyPressEvent(QKeyEvent *e) {
    e->accept();
}

namespace SettingsActions {

std::function<std::unique_ptr<AzanPlayer>()> azanPlayerFactory = [] { return createMediaAzanPlayer(); };

QCoro::Task<> onSmartRecitation(QWidget *pageWidget, AppSettings *settings, bool on) {
    QPointer<QWidget> page(pageWidget);
    QPointer<AppSettings> s(settings);
    if (!s)
        co_return;
    if (!on) {
        s->setSmartRecitation(false);
        co_return;
    }
    WhisperModelStore &store = WhisperModelStore::instance();
    bool present = false;
    try {
        QFuture<bool> check = store.isDownloaded();
        present = co_await check;
    } catch (...) {
        present = false;
    }
    if (present) {
        if (s)
            s->setSmartRecitation(true);
        co_return;
    }
    if (!shown(page))
        co_return;
    // This build names no digest for the model: any download would be refused.
    if (!store.isConfigured()) {
        showSnackBar(page, l10n::tr("التعرّف على التلاوة على الجهاز غير مهيّأ في هذا الإصدار.",
                                    "On-device recognition is not configured in this build."));
        co_return;
    }
    ModalOverlay *ask =
        makeAlert(page, l10n::tr("تنزيل نموذج التلاوة", "Download voice model"),
                  l10n::tr("تتطلّب هذه الميزة تنزيل نموذج صوتي (~٥٢ ميغابايت) مرّة واحدة. هل تريد المتابعة؟",
                           "This feature needs a one-time ~52 MB voice model download. Continue?"),
                  l10n::tr("لاحقًا", "Later"), l10n::tr("تنزيل", "Download"));
    ask->setObjectName(QStringLiteral("modelDownloadConfirm"));
    QCoro::Task<bool> asking = ask->exec();
    const bool yes = co_await std::move(asking);
    // Go on from the event loop, not from inside the closing dialog's signal.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!yes || !shown(page))
        co_return;

    QPointer<ModelDownloadDialog> dialog = new ModelDownloadDialog(page);
    dialog->show();
    dialog->raise();
    bool ok = true;
    try {
        // Progress reaches only the caller that started the download; one
        // that joins a running download keeps the indeterminate bar.
        // Named before the wait: GCC 12 destroys temporaries of an awaited
        // expression twice.
        std::function<void(double)> onProgress = [dialog](double f) {
            if (dialog)
                dialog->setProgress(f);
        };
        QFuture<QString> download = store.ensureModel(std::move(onProgress));
        co_await download;
        if (dialog)
            dialog->finish();
        if (s)
            s->setSmartRecitation(true);
    } catch (const ModelStoreException &e) {
        qCWarning(lcSettingsActions) << "[settings] model download failed:" << e.message();
        ok = false;
    } catch (...) {
        ok = false;
    }
    if (dialog)
        dialog->finish();
    if (shown(page))
        showSnackBar(page, ok ? l10n::tr("تم تفعيل محرّك التلاوة الذكي.", "Smart recitation enabled.")
                              : l10n::tr("تعذّر تنزيل النموذج. تحقّق من الاتصال وحاول لاحقًا.",
                                         "Model download failed. Check your connection and try later."));
}

QCoro::Task<> diagnoseAzan(QWidget *pageWidget, AzanPlayer &player, QString azanId,
                           std::optional<QString> customAzanPath) {
    QPointer<QWidget> page(pageWidget);
    bool playing = false;
    try {
        // An unknown id (a custom azan) gives the first built-in one; when no
        // built-in azan is installed, the user's own file is what would play.
        const BuiltInAzan azan = PrayerSounds::azanById(azanId);
        QString error;
        playing = player.playAsset(azan.asset, {}, &error);
        if (!playing && customAzanPath && !customAzanPath->isEmpty())
            playing = player.playFile(*customAzanPath, {}, &error);
        if (!playing)
            qCWarning(lcSettingsActions) << "[settings] azan test did not play:" << error;
    } catch (...) {
        // The dialog still tells the user what to look for.
    }
    if (!shown(page))
        co_return;
    auto *dialog = new ModalOverlay(page);
    dialog->setObjectName(QStringLiteral("azanDiagnosis"));
    dialog->cardLayout()->addWidget(
        new GlyphLabel(playing ? Fa::VolumeUp : Fa::VolumeOff, Kit::Role::Primary, 40, dialog->card()), 0,
        Qt::AlignHCenter);
    auto *title = new QLabel(l10n::tr("تشخيص الأذان", "Azan diagnosis"), dialog->card());
    title->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(title, Kit::TextStyle::Headline, Kit::Role::OnSurface);
    dialog->cardLayout()->addWidget(title);
    // Never claims a sound that is not playing.
    const QString playingText = l10n::tr(
        "يُشغّل الأذان الآن — هل تسمعه؟ على الحاسوب يُصدح الأذان أثناء فتح التطبيق، ويظهر تنبيه عند دخول وقت "
        "الصلاة. أبقِ التطبيق يعمل (أو مصغّرًا في شريط النظام) ليُصدح تلقائيًا.",
        "The azan is playing now — do you hear it? On desktop the azan sounds while the app is open, and a "
        "notification appears at prayer time. Keep the app running (or minimized to the tray) so it fires "
        "automatically.");
    const QString nothingText = l10n::tr(
        "لا يوجد صوت أذان لتشغيله: لم يُثبَّت أذان مدمج مع هذا الإصدار، ولم تختر ملفًا صوتيًا. لاختيار ملف: "
        "افتح «إعدادات المواقيت» في صفحة مواقيت الصلاة، وفعّل «تنبيهات الصلاة»، ثم اضغط «صوت الأذان» ← "
        "«رفع أذان من الهاتف» واختر ملفًا صوتيًا من حاسوبك. وحتى ذلك الحين تظهر تنبيهات الصلاة دون صوت.",
        "There is no azan sound to play: no built-in azan is installed with this build, and no sound file "
        "has been chosen. To choose one: on the Prayer Times page open Prayer Times Settings, turn on "
        "\"Prayer notifications\", then tap \"Adhan sound\" → \"Upload azan from phone\" and pick an audio "
        "file on your computer. Until then prayer notifications appear without sound.");
    auto *text = new QLabel(playing ? playingText : nothingText, dialog->card());
    text->setObjectName(QStringLiteral("azanDiagnosisText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    Kit::styleLabel(text, Kit::TextStyle::Body, Kit::Role::OnSurface);
    dialog->cardLayout()->addWidget(text);
    auto *stop = new QPushButton(playing ? l10n::tr("حسناً (إيقاف)", "OK (stop)") : l10n::tr("حسناً", "OK"),
                                 dialog->card());
    stop->setObjectName(QStringLiteral("azanDiagnosisStop"));
    stop->setProperty("variant", QStringLiteral("filled"));
    QObject::connect(stop, &QPushButton::clicked, dialog, [dialog] { dialog->close(true); });
    dialog->cardLayout()->addWidget(stop, 0, Qt::AlignHCenter);
    QCoro::Task<bool> shownDialog = dialog->exec();
    co_await std::move(shownDialog);
    player.stop();
}

} // namespace SettingsActions

#include "features/prayer/prayer_seams.h"

#include "core/l10n/l10n.h"
#include "core/notifications/desktop_azan.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace PrayerSeams {

std::function<std::unique_ptr<AzanPlayer>()> playerFactory = [] { return createMediaAzanPlayer(); };
std::function<QString(QWidget *)> pickAudioFile = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(
        parent, l10n::tr("اختر ملفاً صوتياً", "Choose an audio file"), QString(),
        QStringLiteral("Audio (*.mp3 *.m4a *.aac *.ogg *.opus *.wav *.flac)"));
};
std::function<bool(const QUrl &)> openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

} // namespace PrayerSeams

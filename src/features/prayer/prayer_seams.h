#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class AzanPlayer;
class QWidget;

// Seams the tests replace: the azan preview player, the audio file dialog
// and opening a link outside the application.
namespace PrayerSeams {
extern std::function<std::unique_ptr<AzanPlayer>()> playerFactory;
extern std::function<QString(QWidget *)> pickAudioFile;
extern std::function<bool(const QUrl &)> openUrl;
} // namespace PrayerSeams

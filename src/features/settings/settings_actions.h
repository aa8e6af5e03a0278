#pragma once

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/modal_overlay.h"

class AppSettings;
class AzanPlayer;
class QLabel;
class QProgressBar;
class QWidget;

// The voice model's download dialog: a bar (indeterminate at 0) and the
// percentage; the user cannot close it, the flow does.
class ModelDownloadDialog : public Sheet {
    Q_OBJECT
public:
    explicit ModelDownloadDialog(QWidget *context);
    void setProgress(double fraction);
    double progress() const { return m_progress; }
    // Closed by the flow only; the widget goes on the next turn of the loop.
    void finish();

protected:
  // Neither a tap beside the card nor Escape or Back closes it.
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  QProgressBar *m_bar;
  QLabel *m_percent;
  double m_progress = 0;
};

// The settings page's flows that run beyond one tap: turning smart
// recitation on (with the one-time model download) and the azan test.
namespace SettingsActions {
// Off never asks; on with the model present enables it at once; otherwise
// asks, downloads with the progress dialog and enables it on success.
QCoro::Task<> onSmartRecitation(QWidget *page, AppSettings *settings, bool on);
// Plays the chosen built-in azan (the first one for a custom azan; the
// user's own file when no built-in one is installed) and shows the diagnosis
// dialog; closing it in any way stops the sound. With nothing to play the
// dialog says so and how to choose a sound file.
QCoro::Task<> diagnoseAzan(QWidget *page, AzanPlayer &player, QString azanId,
                           std::optional<QString> customAzanPath = std::nullopt);
// The player the page owns for the azan test; tests replace it.
extern std::function<std::unique_ptr<AzanPlayer>()> azanPlayerFactory;
} // namespace SettingsActions

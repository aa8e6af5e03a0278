#pragma once

#include "core/recording/recorder_service.h"
#include "core/recording/recording.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class DifficultAyahsStore;
class QObject;
class QuranCtrl;
class QWidget;
class ReaderMushaf;
class RecitationSource;
struct Clock;

// What the practice screens use around their own widgets: the mushaf and its
// memorisation mask, the microphone, voice follow's sources, the recorder
// and its player. Tests give scripted ones.
class MemoHost {
  public:
    using Take = RecorderService::Take;

    virtual ~MemoHost() = default;

    // A mushaf view with its data, one per screen.
    virtual std::unique_ptr<ReaderMushaf> makeMushaf() = 0;
    // The display package's mask; nullptr when it cannot be reached.
    virtual QuranCtrl *mask() = 0;
    // The display package's Arabic surah name; throws when it has none.
    virtual QString packageSurahName(int surah) = 0;

    // The desktop has no run-time permission to ask for.
    virtual QCoro::Task<bool> requestMicrophone() = 0;
    virtual bool smartRecitation(const QWidget *context) = 0;
    virtual QFuture<bool> modelDownloaded() = 0;
    // The on-device model's source when useModel, else the system
    // recogniser's (nullptr lets voice follow use its own).
    virtual std::shared_ptr<RecitationSource> source(bool useModel, bool pauseOnly) = 0;
    // Voice follow's time; nullptr for the application clock.
    virtual const Clock *voiceClock() { return nullptr; }

    virtual DifficultAyahsStore &difficultAyahs() = 0;

    virtual std::optional<QString> recorderStart() = 0;
    virtual std::optional<Take> recorderStop() = 0;
    virtual void recorderCancel() = 0;
    virtual bool addRecording(const Recording &recording) = 0;
    virtual void playerToggle(const QString &id, const QString &path) = 0;
    virtual void playerStop() = 0;
    virtual bool playerPlaying(const QString &id) const = 0;
    // Emits changed() when the player changes; nullptr when there is none.
    virtual QObject *playerNotifier() = 0;

    // Runs fn after ms while context lives (tests move time themselves).
    virtual void after(int ms, QObject *context, std::function<void()> fn);

    static std::unique_ptr<MemoHost> make();
    // Replaces what make() builds (tests); empty restores the default.
    static void setFactory(std::function<std::unique_ptr<MemoHost>()> factory);
};

// The surah's Arabic name (kept in recordings and Arabic sentences): the
// display package's, "سورة " and the number when that fails.
QString memoSurahName(MemoHost &host, int surah);
// The surah's name as the practice screens show it, in the interface
// language: the Arabic one above, or the English name of the surah table.
QString memoSurahShownName(MemoHost &host, int surah);

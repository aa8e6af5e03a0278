#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class MemoHost;
class QObject;
class QStackedWidget;
class QuranCtrl;
class QVBoxLayout;
class QWidget;
class ReaderMushaf;
class VoiceFollowController;
struct PageAyah;
struct ReaderAyah;

// Steps the practice screens share.
namespace MemoCommon {
// The surah list's filter: empty, the number, a part of the normalised
// Arabic name (the package's or the table's) or of the English name.
bool surahMatches(int surah, const QString &query, const QString &packageName);
// The ayahs of the page that belong to the surah, each once, with words.
QList<PageAyah> pageAyahs(ReaderMushaf &mushaf, int page, int surah);
// Runs fn on the mask; a failure of the display package is ignored.
void onMask(MemoHost &host, const std::function<void(QuranCtrl &)> &fn);
// "Mushaf data is not loaded yet — try again in a moment."
QString notLoadedText();

// The body of a practice screen: its surah list and its mushaf page go into
// the returned stack; onPaused runs when the application goes to the
// background.
QStackedWidget *practiceStack(QWidget *screen, const QString &name, std::function<void()> onPaused);
// Makes the mushaf and its view in `into` the first time, highlighting in
// violet, in landscape when the screen is wider than tall.
void openMushaf(std::unique_ptr<ReaderMushaf> &mushaf, MemoHost &host, QWidget *screen, QVBoxLayout *into,
                std::function<void(int pageIndex)> onPageChanged);
// The surah's ayahs in order and the page it starts on (1 when the mushaf
// cannot give them yet).
QList<ReaderAyah> surahAyahs(ReaderMushaf &mushaf, int surah, int &firstPage);
// Brings the page into view, and again a little later while stillShown
// holds: the view may not have laid out its pages yet.
void jumpTo(ReaderMushaf &mushaf, QObject *context, int page, std::function<bool()> stillShown);
// Runs fn after ms unless, by then, stillWanted no longer holds.
void later(QObject *context, int ms, std::function<bool()> stillWanted, std::function<void()> fn);
// Asks for the microphone; a refusal says why in a snack bar. False when
// refused or when the screen is gone.
QCoro::Task<bool> microphoneGranted(QWidget *screen, MemoHost &host);

// What voice follow calls on a practice screen; nothing once it is gone.
struct FollowCalls {
    std::function<void(int surah, int ayah, int word)> onWord;
    std::function<void(int id)> onAyah;
    std::function<void()> onPageCompleted;
};
// A voice follow ayah by ayah, lenient in its matching, over the host's
// source (one that only pauses while recording).
VoiceFollowController *makeFollow(MemoHost &host, QObject *screen, bool useModel, bool pauseOnly,
                                  const QString &logTag, FollowCalls calls);
// Lets the follow go (disposed, deleted later); follow is null after.
void dropFollow(QPointer<VoiceFollowController> &follow);
// Replaces the screen's follow with make(useModel) and starts it over the
// ayahs; when it fails with the model and retry allows, once more without
// it. Answers the failure text; none once it runs or the screen is gone.
QCoro::Task<std::optional<QString>> startFollow(QObject *screen, QPointer<VoiceFollowController> &follow,
                                                std::function<VoiceFollowController *(bool useModel)> make,
                                                QList<PageAyah> list, bool useModel,
                                                std::function<bool()> retry);
} // namespace MemoCommon

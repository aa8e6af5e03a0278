#pragma once

#include "core/recording/recording.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class AppSettings;

// A duration as the recordings screens show it: m:ss below an hour, else
// h:mm:ss; negative counts as zero.
QString formatClock(qint64 ms);

// The order the recordings screen lists by.
enum class RecordingSort { newest, oldest, longest, surah };

// One tab's cards: kept by the favourites filter and the search (the needle
// without vowel marks, in any letter case, inside the title, surah name or
// dedication), then sorted.
QList<Recording> visibleRecordings(const QList<Recording> &items, const QString &query, RecordingSort sort,
                                   bool favouritesOnly);
// The same one at a time, for a list shown through a filter: the search
// folded once per query, then whether a recording is kept, and whether a
// comes before b in the order.
QString foldedRecordingQuery(const QString &query);
bool recordingKept(const Recording &r, const QString &foldedQuery, bool favouritesOnly);
// The folded words of a recording the search looks in (its title, surah
// name and dedication, apart), kept with it so a keystroke folds nothing;
// then whether it is kept by them.
QString recordingSearchText(const Recording &r);
bool recordingKept(const Recording &r, const QString &searchText, const QString &foldedQuery,
                   bool favouritesOnly);
bool recordingBefore(const Recording &a, const Recording &b, RecordingSort sort);

// Composes the share video. This desktop build composes nothing: the
// answer is always "unsupported platform", and no file is read or written.
namespace VideoMaker {
// nullopt when the video was written, else the error text.
std::optional<QString> make(int outputHeight, const QByteArray &framePng, const QString &outputPath,
                            const std::optional<QString> &backgroundVideo, const QString &audioPath,
                            int outputWidth);
} // namespace VideoMaker

// The ayah's plain text from the loaded mushaf text, else its mushaf text;
// empty when the text is not loaded or the numbers are out of range.
QString ayahTextFromMushaf(int surah, int ayah);
// Wires the mushaf text into the feedback and video sheets (once).
void installRecordingServices();

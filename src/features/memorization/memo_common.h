#pragma once

#include <QList>
#include <QString>
#include <functional>

class MemoHost;
class QuranCtrl;
class ReaderMushaf;
struct PageAyah;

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
} // namespace MemoCommon

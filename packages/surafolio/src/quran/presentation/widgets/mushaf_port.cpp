#include "quran/presentation/widgets/mushaf_port.h"

#include <algorithm>

namespace surafolio {

GlyphVariant glyphVariant(bool isDark, bool tajweed) {
    if (tajweed)
        return isDark ? GlyphVariant::dark : GlyphVariant::tajweed;
    return isDark ? GlyphVariant::plainDark : GlyphVariant::plain;
}

QVector<PageRow> MushafPageSource::flowRows(int page) {
    // Headers and basmalas stay; each ayah's words are gathered in order of first appearance.
    QVector<PageRow> out;
    QHash<int, int> ayahRow;
    for (const auto &row : rows(page)) {
        if (row.kind != PageRow::Kind::line) {
            out.push_back(row);
            ayahRow.clear();
            continue;
        }
        for (const auto &w : row.words) {
            auto it = ayahRow.find(w.ayahUq);
            if (it == ayahRow.end()) {
                PageRow flow;
                flow.kind = PageRow::Kind::flow;
                flow.surah = w.surah;
                out.push_back(flow);
                it = ayahRow.insert(w.ayahUq, out.size() - 1);
            }
            out[*it].words.push_back(w);
        }
    }
    return out;
}

namespace {
MushafSession *gSession = nullptr;
}

MushafSession *MushafSession::instance() {
    if (!gSession)
        gSession = new MushafSession;
    return gSession;
}

void MushafSession::setInstance(MushafSession *s) { gSession = s; }

QVector<int> MushafSession::bookmarkedAyahs() const {
    QVector<int> out;
    for (const auto &group : bookmarksByColor)
        for (const auto &b : group.second)
            if (!out.contains(b.ayahUq))
                out.push_back(b.ayahUq);
    return out;
}

void MushafSession::toggleAyahSelection(int uq) {
    if (selectedAyahs.contains(uq))
        selectedAyahs.remove(uq);
    else
        selectedAyahs = {uq}; // one ayah at a time
    notify(selectionChannel(currentPageNumber - 1));
}

void MushafSession::clearSelection() {
    if (selectedAyahs.isEmpty())
        return;
    selectedAyahs.clear();
    notify(selectionChannel(currentPageNumber - 1));
}

void MushafSession::setSelectedWord(const PageWord &w) {
    selectedWord = w;
    notify(QStringLiteral("word_info_data"));
}

void MushafSession::clearSelectedWord() {
    if (!selectedWord)
        return;
    selectedWord.reset();
    notify(QStringLiteral("word_info_data"));
}

void MushafSession::showControlToggle() {
    const bool hadSelection = !selectedAyahs.isEmpty();
    selectedAyahs.clear();
    if (!hadSelection)
        isShowControl = !isShowControl;
    notify(QStringLiteral("isShowControl"));
    notify(selectionChannel(currentPageNumber - 1));
}

void MushafSession::setDisplayMode(int mode) {
    if (mode == displayMode || mode < 0 || mode > 4)
        return;
    displayMode = mode;
    notify(QStringLiteral("display_mode"));
    notify();
}

void MushafSession::updateTextScale(qreal gestureScale, bool manualScroll) {
    const qreal s = std::clamp(baseScaleFactor * gestureScale, manualScroll ? 0.4 : 1.0, 4.0);
    if (qFuzzyCompare(s, scaleFactor))
        return;
    scaleFactor = s;
    notify(QStringLiteral("_pageViewBuild"));
}

void MushafSession::saveBookmark(int uq, const QColor &color) {
    auto it = std::find_if(bookmarksByColor.begin(), bookmarksByColor.end(),
                           [&](const auto &g) { return g.first.rgba() == color.rgba(); });
    if (it == bookmarksByColor.end()) {
        bookmarksByColor.push_back({color, {}});
        it = bookmarksByColor.end() - 1;
    }
    it->second.push_back({_nextBookmarkId++, uq, color});
    notify(QStringLiteral("bookmarks"));
    notify(QStringLiteral("_pageViewBuild"));
}

void MushafSession::removeBookmark(qint64 id) {
    for (auto &g : bookmarksByColor)
        g.second.erase(std::remove_if(g.second.begin(), g.second.end(), [&](const auto &b) { return b.id == id; }),
                       g.second.end());
    notify(QStringLiteral("bookmarks"));
    notify(QStringLiteral("_pageViewBuild"));
}

std::optional<BookmarkEntry> MushafSession::bookmarkFor(int uq) const {
    for (const auto &g : bookmarksByColor)
        for (const auto &b : g.second)
            if (b.ayahUq == uq)
                return b;
    return std::nullopt;
}

void MushafSession::setCurrentPage(int page) {
    page = std::clamp(page, 1, 604);
    if (page == currentPageNumber)
        return;
    currentPageNumber = page;
    notify(QStringLiteral("currentPageNumber"));
}

void MushafSession::saveLastPage(int page) {
    _lastSaved = std::clamp(page, 1, 604);
    emit pageSaved(_lastSaved);
}

} // namespace surafolio

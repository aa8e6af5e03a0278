/*
 * Copies reading state both ways between a MushafSession and the controllers, and forwards
 * auto-scroll's questions and commands to the QuranCtrl. A controller's update pulls its values
 * into the session and then notifies the session's listeners; a session's update pushes its values
 * to the controllers. Both directions share the _syncing flag, so the signals one copy sets off do
 * not start the opposite copy.
 */
#include "pages/quran_ctrl_bridge.h"

#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"

namespace surafolio {

QuranCtrlBridge::QuranCtrlBridge(MushafSession *session, QuranCtrl *ctrl, BookmarksCtrl *bookmarks, QObject *parent)
    : QObject(parent), _session(session), _ctrl(ctrl), _bookmarks(bookmarks) {
    // Before the connections, so the session starts from the controllers' values; nothing is
    // notified for this first copy.
    pullAll();
    connect(ctrl, &SurafolioController::updated, this, [this](const QString &channel) {
        if (_syncing || !_session)
            return;
        // Raised until after notify: a session signal sent from it would otherwise push straight
        // back to the controller.
        _syncing = true;
        pullAll();
        _session->notify(channel);
        _syncing = false;
    });
    if (bookmarks)
        connect(bookmarks, &SurafolioController::updated, this, [this](const QString &) {
            if (_syncing || !_session)
                return;
            _syncing = true;
            pullBookmarks();
            _session->notify(QStringLiteral("_pageViewBuild"));
            _syncing = false;
        });
    connect(session, &MushafSession::updated, this, [this](const QString &channel) {
        if (!_syncing)
            pushFromSession(channel);
    });
    // Not guarded by _syncing: a saved page is passed on even while a copy is running.
    connect(session, &MushafSession::pageSaved, this, [this](int page) {
        if (_ctrl)
            _ctrl->saveLastPage(page);
    });
}

void QuranCtrlBridge::pullAll() {
    if (!_ctrl || !_session)
        return;
    auto &s = *_session;
    const auto &st = _ctrl->state;
    s.currentPageNumber = st.currentPageNumber.value();
    s.scaleFactor = st.scaleFactor.value();
    s.baseScaleFactor = st.baseScaleFactor.value();
    s.isScaling = st.isScaling.value();
    s.isShowMenu = st.isShowMenu.value();
    s.isTajweedEnabled = st.isTajweedEnabled.value();
    s.displayMode = int(st.displayMode.value());
    s.isShowControl = _ctrl->isShowControl.value();
    const auto &sel = _ctrl->selectedAyahs.value();
    // The set drops order and duplicates, so the way back has to sort before it can compare.
    s.selectedAyahs = QSet<int>(sel.begin(), sel.end());
    // The hifz fields travel only this way; pushFromSession does not write them, so the next pull
    // overwrites a change made in the session.
    s.hifzActive = _ctrl->hifzActive;
    s.hifzSurah = _ctrl->hifzSurah;
    s.hifzMaskOpacity = _ctrl->hifzMaskOpacity;
    s.hifzRevealedAyahs = _ctrl->hifzRevealedAyahs;
    s.hifzStruggledAyahs = _ctrl->hifzStruggledAyahs;
    s.hifzRevealedWordCounts = _ctrl->hifzRevealedWordCounts;
    s.hifzHiddenWords = _ctrl->hifzHiddenWords;
    pullBookmarks();
}

void QuranCtrlBridge::pullBookmarks() {
    if (!_bookmarks || !_session)
        return;
    _session->bookmarksByColor.clear();
    for (const auto &group : _bookmarks->bookmarks()) {
        QVector<BookmarkEntry> entries;
        QColor colour;
        for (const auto &b : group.items) {
            // The low 32 bits are read as ARGB, alpha included: 0xFFFF0000 gives opaque red. The
            // group takes its last item's colour, and an empty group keeps an invalid one.
            colour = QColor::fromRgba(quint32(b.color));
            entries.push_back({b.id, b.ayahId, colour});
        }
        _session->bookmarksByColor.push_back({colour, entries});
    }
}

void QuranCtrlBridge::pushFromSession(const QString &channel) {
    if (!_ctrl || !_session)
        return;
    // A pull between two of these writes would put the controller's old values over session values
    // not yet pushed, such as a new scale after the page was set.
    _syncing = true;
    auto &s = *_session;
    auto &st = _ctrl->state;
    st.currentPageNumber.set(s.currentPageNumber);
    st.isShowMenu.set(s.isShowMenu);
    st.isScaling.set(s.isScaling);
    st.baseScaleFactor.set(s.baseScaleFactor);
    if (!qFuzzyCompare(st.scaleFactor.value(), s.scaleFactor))
        st.scaleFactor.set(s.scaleFactor);
    _ctrl->isShowControl.set(s.isShowControl);
    QList<int> sel(s.selectedAyahs.begin(), s.selectedAyahs.end());
    // Both lists are sorted so that only membership counts: 3, 1 against 1, 3 sets nothing.
    std::sort(sel.begin(), sel.end());
    QList<int> held = _ctrl->selectedAyahs.value();
    std::sort(held.begin(), held.end());
    if (sel != held)
        _ctrl->selectedAyahs.set(sel);
    if (channel == QLatin1String("display_mode"))
        _ctrl->setDisplayMode(QuranDisplayMode(s.displayMode));
    if (channel == QLatin1String("bookmarks") && _bookmarks) {
        // Bring the controller's bookmarks to the session's: add what is new, drop what is gone.
        QHash<qint64, bool> kept;
        for (const auto &group : s.bookmarksByColor)
            for (const auto &b : group.second)
                kept.insert(b.id, true);
        for (const auto &b : _bookmarks->flattened())
            if (!kept.contains(b.id))
                _bookmarks->removeBookmark(b.id);
        // Read again after the removals. With session ids 1, 2 and controller ids 2, 3, the loop
        // above removes 3, this set holds 2, and 1 is saved below.
        QSet<qint64> known;
        for (const auto &b : _bookmarks->flattened())
            known.insert(b.id);
        for (const auto &group : s.bookmarksByColor)
            for (const auto &b : group.second)
                if (!known.contains(b.id)) {
                    const AyahModel &a = _ctrl->getAyahByUq(b.ayahUq);
                    _bookmarks->saveBookmark(b.ayahUq, a.ayahNumber, qint64(b.color.rgba()), a.page, a.arabicName);
                }
        // saveBookmark was given no id, so the session takes back the entries as the controller
        // holds them; an id that differed would count as gone and new again at the next push.
        pullBookmarks();
    }
    _syncing = false;
}

std::optional<int> QuranCtrlAutoScrollHost::highestHizbQuarterOnPage(int page) const {
    if (!_ctrl)
        return std::nullopt;
    const auto ayahs = _ctrl->getAyahsByPage(page);
    if (ayahs.isEmpty())
        return std::nullopt;
    // Ayahs without a quarter count as 0, so none, 5, 6 gives 6 and a page with no quarters gives
    // 0, while nullopt means no controller or no ayahs.
    int q = 0;
    for (const auto &a : ayahs)
        q = std::max(q, a.hizbQuarter.value_or(0));
    return q;
}

int QuranCtrlAutoScrollHost::hizbStartPage(int quarter) const { return _ctrl ? _ctrl->getHizbStartPage(quarter).page : 0; }
int QuranCtrlAutoScrollHost::juzOfPage(int page) const { return _ctrl ? _ctrl->getJuzByPage(page).juz : 30; }
int QuranCtrlAutoScrollHost::juzStartPage(int juz) const { return _ctrl ? _ctrl->getJuzStartPage(juz).page : 604; }

void QuranCtrlAutoScrollHost::setShowControl(bool show, bool notify) {
    if (!_ctrl)
        return;
    _ctrl->isShowControl.set(show);
    if (notify)
        _ctrl->update({QStringLiteral("isShowControl")});
}

void QuranCtrlAutoScrollHost::setCurrentPageNumber(int page) {
    if (_ctrl)
        _ctrl->state.currentPageNumber.set(page);
}
void QuranCtrlAutoScrollHost::saveLastPage(int page) {
    if (_ctrl)
        _ctrl->saveLastPage(page);
}
void QuranCtrlAutoScrollHost::jumpToPage(int index) {
    if (_ctrl)
        _ctrl->jumpToPage(index);
}
qreal QuranCtrlAutoScrollHost::scaleFactor() const { return _ctrl ? _ctrl->state.scaleFactor.value() : 1.0; }
void QuranCtrlAutoScrollHost::setScaleFactor(qreal s) {
    if (_ctrl)
        _ctrl->state.scaleFactor.set(s);
}

} // namespace surafolio

#include "quran/presentation/controllers/quran_auto_scroll_host.h"

namespace surafolio {

std::optional<int> QuranCtrlAutoScrollHost::highestHizbQuarterOnPage(int page) const {
    if (!_ctrl)
        return std::nullopt;
    const auto ayahs = _ctrl->getAyahsByPage(page);
    if (ayahs.isEmpty())
        return std::nullopt;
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
void QuranCtrlAutoScrollHost::jumpToPage(int index) {
    if (_ctrl)
        _ctrl->jumpToPage(index);
}
qreal QuranCtrlAutoScrollHost::scaleFactor() const { return _ctrl ? _ctrl->state.scaleFactor.value() : 1.0; }
void QuranCtrlAutoScrollHost::setScaleFactor(qreal s) {
    if (!_ctrl || _ctrl->state.scaleFactor.value() == s)
        return;
    _ctrl->state.scaleFactor.set(s);
    _ctrl->update({QStringLiteral("_pageViewBuild")});
}
void QuranCtrlAutoScrollHost::restoreScaleFactor() {
    AutoScrollHost::restoreScaleFactor();
    if (_ctrl)
        _ctrl->followTextScale();
}

} // namespace surafolio

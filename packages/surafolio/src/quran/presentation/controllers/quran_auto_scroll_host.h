#pragma once

#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QPointer>

namespace surafolio {

// Auto-scroll's view of the mushaf controller.
class QuranCtrlAutoScrollHost : public AutoScrollHost {
  public:
    explicit QuranCtrlAutoScrollHost(QuranCtrl *ctrl) : _ctrl(ctrl) {}
    std::optional<int> highestHizbQuarterOnPage(int page) const override;
    int hizbStartPage(int quarter) const override;
    int juzOfPage(int page) const override;
    int juzStartPage(int juz) const override;
    void setShowControl(bool show, bool notify) override;
    void setCurrentPageNumber(int page) override;
    void jumpToPage(int index) override;
    qreal scaleFactor() const override;
    void setScaleFactor(qreal s) override;
    void restoreScaleFactor() override;

  private:
    QPointer<QuranCtrl> _ctrl;
};

} // namespace surafolio

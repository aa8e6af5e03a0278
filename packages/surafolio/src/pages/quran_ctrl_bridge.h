#pragma once

#include "quran/presentation/controllers/auto_scroll_ctrl.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QPointer>

namespace surafolio {

// Keeps the views' reading session and the package's controllers in step:
// what the controllers hold (page, mode, scale, selection, masks, bookmarks)
// is mirrored into the session, and what the views change goes back to them.
class QuranCtrlBridge : public QObject {
    Q_OBJECT
  public:
    QuranCtrlBridge(MushafSession *session, QuranCtrl *ctrl, BookmarksCtrl *bookmarks, QObject *parent = nullptr);

    void pullAll();

  private:
    void pullBookmarks();
    void pushFromSession(const QString &channel);

    QPointer<MushafSession> _session;
    QPointer<QuranCtrl> _ctrl;
    QPointer<BookmarksCtrl> _bookmarks;
    bool _syncing = false;
};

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
    void saveLastPage(int page) override;
    void jumpToPage(int index) override;
    qreal scaleFactor() const override;
    void setScaleFactor(qreal s) override;

  private:
    QPointer<QuranCtrl> _ctrl;
};

} // namespace surafolio

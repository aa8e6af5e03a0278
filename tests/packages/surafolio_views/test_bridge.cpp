#include "pages/quran_ctrl_bridge.h"
#include "preference_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace surafolio;

TEST(QuranCtrlBridge, SessionAndControllerStayInStep) {
    QTemporaryDir dir;
    PreferenceStore box(dir.filePath("box.sqlite"));
    QuranCtrl ctrl(QuranTextSource::makeDefault(), &box);
    BookmarksCtrl bookmarks;
    ctrl.selectedAyahs.set({5});
    ctrl.state.currentPageNumber.set(40);
    MushafSession session;
    QuranCtrlBridge bridge(&session, &ctrl, &bookmarks);
    EXPECT_EQ(session.selectedAyahs, QSet<int>{5});
    EXPECT_EQ(session.currentPageNumber, 40);

    // What the views change goes back to the controller.
    session.toggleAyahSelection(9);
    EXPECT_EQ(ctrl.selectedAyahs.value(), QList<int>{9});
    session.setCurrentPage(41);
    EXPECT_EQ(ctrl.state.currentPageNumber.value(), 41);

    // And a controller update reaches the session with its channel.
    QStringList channels;
    QObject::connect(&session, &MushafSession::updated, [&](const QString &c) { channels << c; });
    ctrl.selectedAyahs.set({});
    ctrl.update({QStringLiteral("selection_page_40")});
    EXPECT_TRUE(session.selectedAyahs.isEmpty());
    EXPECT_TRUE(channels.contains(QStringLiteral("selection_page_40")));
}

// The recordings area's entries in the screen catalogue.
#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "core/recording/recording_player.h"
#include "core/recording/recording_store.h"
#include "core/recording/wav_util.h"
#include "features/recordings/feedback_sheet.h"
#include "features/recordings/recording_actions.h"
#include "features/recordings/recordings_screen.h"
#include "features/recordings/trim_sheet.h"
#include "features/recordings/video_sheet.h"
#include "features/shell/home_screen.h"
#include "features/shell/wide_shell.h"
#include "widgets/app_scope.h"
#include "widgets/root_navigator.h"

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace {

// A few seconds of a quiet tone, so the takes have real lengths.
QString writeTake(const QString &name, double seconds) {
    const QString folder = RecordingStore::defaultFolder();
    QDir().mkpath(folder);
    const int n = int(seconds * 48000);
    QByteArray pcm(n * 2, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        qToLittleEndian<qint16>(qint16(2000 * std::sin(i * 2 * M_PI * 220 / 48000)), pcm.data() + 2 * i);
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(WavUtil::buildWav(1, pcm, 48000));
    return path;
}

void addFixtures(ScreenEnv &) {
    const QDateTime now = QDateTime::currentDateTime();
    struct Row {
        const char *file;
        int surah;
        const char *surahName;
        int ayah;
        const char *title;
        double seconds;
        int minutesAgo;
        bool favourite;
        const char *dedication;
        const char *kind;
    };
    const QList<Row> rows{
        {"rec_1.wav", 1, "الفاتحة", 2, "الفاتحة — الآية 2", 6.5, 5, true, "لروح والدي", "own"},
        {"rec_2.wav", 112, "الإخلاص", 1, "الإخلاص", 4.0, 90, false, "", "own"},
        {"rec_3.wav", 36, "يس", 1, "يس — الآية 1", 3.2, 60 * 26, false, "", "own"},
        {"rec_4.wav", 67, "الملك", 1, "الملك — الآية 1", 2.0, 60 * 50, true, "صدقة جارية", "own"},
        {"saved_1.wav", 18, "الكهف", 1, "الكهف — الآية 1", 5.0, 30, false, "", "saved"},
        {"saved_2.wav", 55, "الرحمن", 1, "الرحمن — الآية 1", 3.0, 60 * 30, true, "", "saved"},
    };
    int id = 1;
    for (const Row &r : rows) {
        Recording rec;
        rec.id = QString::number(1700000000000LL + id++);
        rec.filePath = writeTake(QString::fromLatin1(r.file), r.seconds);
        rec.surahNumber = r.surah;
        rec.surahName = QString::fromUtf8(r.surahName);
        rec.ayahNumber = r.ayah;
        rec.title = QString::fromUtf8(r.title);
        rec.durationMs = qint64(r.seconds * 1000);
        rec.createdAt = now.addSecs(-60LL * r.minutesAgo);
        rec.favorite = r.favourite;
        rec.dedication = QString::fromUtf8(r.dedication);
        rec.kind = QString::fromLatin1(r.kind);
        RecordingStore::instance().add(rec);
    }
}

// The recordings screen as the user reaches it: the shell's destination on
// a wide window, the home screen's tab on a narrow one.
RecordingsScreen *openRecordings(ScreenEnv &env) {
    const bool wide = env.size.width() >= 1100;
    auto *home = qobject_cast<HomeScreen *>(env.window->scope()->buildHome());
    if (!home)
        return nullptr;
    env.window->navigator()->replace(home);
    QTest::qWait(50);
    if (wide) {
        DesktopShell *shell = home->desktopShell();
        if (!shell)
            return nullptr;
        if (SidebarItem *item = shell->item(shell->indexOf(QStringLiteral("recordings"))))
            QTest::mouseClick(item, Qt::LeftButton);
    } else {
        home->tapTab(HomeScreen::RecordingsTab);
    }
    QTest::qWait(50);
    for (RecordingsScreen *s : home->findChildren<RecordingsScreen *>())
        if (s->isVisible())
            return s;
    return nullptr;
}

// Shows the first take as the one the player holds, a third of the way in.
void markActive() {
    RecordingPlayer &player = RecordingPlayer::instance();
    const QList<Recording> items = RecordingStore::instance().items();
    if (items.isEmpty())
        return;
    player.activeId = items.first().id;
    player.duration = items.first().durationMs;
    player.position = items.first().durationMs / 3;
    player.rate = 1.25;
    emit player.changed();
}

bool shown(ScreenEnv &, QWidget *w) {
    return w && w->isVisible();
}

const ScreenRegistrar registrar({
    {QStringLiteral("recordings"), QString(), addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         RecordingsScreen *s = openRecordings(env);
         markActive();
         return s;
     },
     shown},
    {QStringLiteral("recordings_saved"), QString(), addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         RecordingsScreen *s = openRecordings(env);
         if (s)
             s->tabBar()->setCurrentIndex(RecordingsScreen::SavedTab);
         return s;
     },
     shown},
    {QStringLiteral("recordings_empty"),
     QString(),
     {},
     [](ScreenEnv &env) -> QWidget * { return openRecordings(env); },
     shown},
    {QStringLiteral("recording_card_menu"), QString(), addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         RecordingsScreen *s = openRecordings(env);
         if (!s || s->cards(RecordingsScreen::OwnTab).isEmpty())
             return nullptr;
         RecordingCard *card = s->cards(RecordingsScreen::OwnTab).first();
         return RecordingActions::openMenu(card, card->recording());
     },
     shown},
    {QStringLiteral("recording_trim"), QString(), addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         RecordingsScreen *s = openRecordings(env);
         if (!s || s->cards(RecordingsScreen::OwnTab).isEmpty())
             return nullptr;
         auto *sheet = new TrimSheet(s, s->cards(RecordingsScreen::OwnTab).first()->recording());
         sheet->setSelection(1200, 4800);
         sheet->exec();
         return sheet;
     },
     shown},
    {QStringLiteral("recording_feedback"), QString(), addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         RecordingsScreen *s = openRecordings(env);
         if (!s || s->cards(RecordingsScreen::OwnTab).isEmpty())
             return nullptr;
         auto *sheet = new FeedbackSheet(s, s->cards(RecordingsScreen::OwnTab).first()->recording());
         sheet->_run();
         sheet->exec();
         return sheet;
     },
     [](ScreenEnv &, QWidget *w) {
         auto *sheet = qobject_cast<FeedbackSheet *>(w);
         return sheet && sheet->isVisible() && !sheet->isLoading();
     }},
    {QStringLiteral("recording_video"), QString(), addFixtures,
     [](ScreenEnv &env) -> QWidget * {
         RecordingsScreen *s = openRecordings(env);
         if (!s || s->cards(RecordingsScreen::OwnTab).isEmpty())
             return nullptr;
         auto *sheet = new VideoSheet(s, s->cards(RecordingsScreen::OwnTab).first()->recording());
         sheet->exec();
         return sheet;
     },
     shown},
});
} // namespace

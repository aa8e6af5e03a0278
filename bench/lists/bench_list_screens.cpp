// The screens of the lists that grow with use, holding 10,000 items: from the
// user's tap or key to the screen painted again. Every figure is the worst of
// its kind in the run (a keystroke of several, a tap on several cards), and
// "widgets" counts what the screen holds, which must not grow by a widget an
// item.
#include "bench/common/bench_main.h"
#include "bench/common/recording_takes.h"
#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_store.h"
#include "core/community/dua_journal.h"
#include "core/l10n/l10n.h"
#include "core/recording/recording_player.h"
#include "core/recording/recording_store.h"
#include "core/settings/app_settings.h"
#include "features/community/dua_journal_screen.h"
#include "features/community/dua_screen.h"
#include "features/devotions/knowledge_screen.h"
#include "features/recordings/recordings_screen.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/backend/test_certificate.h"
#include "widgets/app_scope.h"
#include "widgets/row_view.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <memory>

namespace {

// A player that plays nothing: the screens are timed, not the audio.
class SilentPlayer : public AudioFilePlayer {
  public:
    bool play(const QString &) override { return true; }
    bool pause() override { return true; }
    bool resume() override { return true; }
    bool stop() override { return true; }
    void seek(qint64) override {}
    bool setRate(double) override { return true; }
};

// The window the screen is shown in, with the application's scope.
struct Window {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.sqlite"))};
    AppSettings settings{&prefs};
    std::unique_ptr<QWidget> window;

    explicit Window(const QSize &size) {
        l10n::setCurrentLocale(QLocale(QStringLiteral("ar")));
        PreferenceStore::setInstance(&prefs);
        settings.load();
        window = std::make_unique<QWidget>();
        auto *scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        new QVBoxLayout(window.get());
        window->resize(size);
        qApp->installEventFilter(&counter);
        window->show();
        painted();
    }
    ~Window() {
        qApp->removeEventFilter(&counter);
        window.reset();
        PreferenceStore::setInstance(nullptr);
        l10n::setCurrentLocale(std::nullopt);
    }
    // What the change posted runs (layouts, deletions, and the repaint of
    // what it changed, as the window's next frame); false when nothing was
    // painted.
    bool painted() {
        paints = 0;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A widget shown is painted on a later turn of the loop.
        QElapsedTimer waited;
        waited.start();
        do
            QCoreApplication::processEvents();
        while (paints == 0 && waited.elapsed() < 1000);
        return paints > 0;
    }
    // The time from the change to the window painted again; a change that
    // painted nothing counts as missed.
    double timed(const std::function<void()> &change) {
        QElapsedTimer t;
        t.start();
        change();
        const bool shown = painted();
        return shown ? double(t.nsecsElapsed()) / 1e6 : 1e9;
    }
    int paints = 0;
    // Counts the paint events of the window's widgets.
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *count) : count(count) {}
        bool eventFilter(QObject *, QEvent *e) override {
            *count += e->type() == QEvent::Paint;
            return false;
        }
    } counter{&paints};
};

// The worst time of each kind of change.
struct Worst {
    std::map<std::string, double> ms;
    void note(const std::string &kind, double value) { ms[kind] = std::max(ms[kind], value); }
    void
    report(benchmark::State &state, int widgets,
           const char *goal = "goal: open within 100 ms; a key, a tap, an item added or removed within a "
                              "frame") const {
        for (const auto &[kind, value] : ms)
            state.counters[kind] = value;
        state.counters["widgets"] = widgets;
        state.SetLabel(goal);
    }
};

// Keystrokes that narrow the list, widen it, and find nothing.
const QStringList kTyped{QStringLiteral("ا"),
                         QStringLiteral("ال"),
                         QStringLiteral("الب"),
                         QStringLiteral("البق"),
                         QStringLiteral("الب"),
                         QStringLiteral("x"),
                         QString()};

void BM_RecordingsScreen(benchmark::State &state) {
    const int held = int(state.range(0));
    Window w(QSize(int(state.range(1)), int(state.range(2))));
    const QString folder = w.dir.filePath(QStringLiteral("recordings"));
    QDir().mkpath(folder);
    QList<Recording> items;
    for (int i = 0; i < held; ++i)
        items.prepend(benchTake(folder, i));
    w.prefs.setString(QString::fromLatin1(RecordingStore::kKey), Recording::encodeList(items));
    RecordingStore store(&w.prefs, folder);
    if (!store.load() || store.items().size() != held) {
        state.SkipWithError("the stored takes did not load");
        return;
    }
    RecordingPlayer player(std::make_unique<SilentPlayer>());
    Worst worst;
    int widgets = 0;
    qint64 n = held;
    for (auto _ : state) {
        RecordingsScreen *screen = nullptr;
        worst.note("open_ms", w.timed([&] {
            screen = new RecordingsScreen(true, store, player);
            w.window->layout()->addWidget(screen);
        }));
        for (const QString &text : kTyped)
            worst.note("key_ms", w.timed([&] { screen->searchField()->setText(text); }));
        for (int i = 0; i < 3; ++i) {
            RecordingCard *card = screen->cards(RecordingsScreen::OwnTab).value(i);
            if (!card) {
                state.SkipWithError("no card in sight");
                return;
            }
            worst.note("tap_ms", w.timed([&] { card->favouriteButton()->click(); }));
        }
        Recording added = benchTake(folder, n++);
        added.kind = QStringLiteral("own"); // on the tab in sight
        worst.note("add_ms", w.timed([&] { store.add(added); }));
        worst.note("remove_ms", w.timed([&] { store.remove(added.id); }));
        widgets = int(screen->findChildren<QWidget *>().size());
        delete screen;
        w.painted();
    }
    worst.report(state, widgets);
}
BENCHMARK(BM_RecordingsScreen)
    ->Args({10000, 1200, 800})
    ->Args({10000, 420, 860})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_DuaJournalScreen(benchmark::State &state) {
    const int held = int(state.range(0));
    Window w(QSize(int(state.range(1)), int(state.range(2))));
    QStringList entries;
    for (int i = 0; i < held; ++i)
        entries << QStringLiteral(
                       R"({"text":"اللهم اغفر لي وارحمني واهدني وعافني وارزقني %1","answered":%2,"ts":%3})")
                       .arg(i)
                       .arg(i % 4 == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(1'700'000'000'000LL - i);
    w.prefs.setString(QLatin1String(DuaJournal::kKey),
                      QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']'));
    // Moved into its keys once, as the first start after an update does.
    DuaJournal(&w.prefs).load();
    Worst worst;
    int widgets = 0;
    for (auto _ : state) {
        DuaJournalScreen *screen = nullptr;
        worst.note("open_ms", w.timed([&] {
            screen = new DuaJournalScreen;
            w.window->layout()->addWidget(screen);
            // The journal is read on the turn after the screen is made.
            QCoreApplication::processEvents();
        }));
        if (screen->journal().size() != held) {
            state.SkipWithError("the stored journal did not load");
            return;
        }
        for (int i = 0; i < 3; ++i) {
            auto *toggle =
                screen->list()->rowWidget(i)->findChild<QPushButton *>(QStringLiteral("toggleAnswered"));
            worst.note("tap_ms", w.timed([&] { toggle->click(); }));
        }
        worst.note("add_ms", w.timed([&] { screen->addEntry(QStringLiteral("ربنا آتنا في الدنيا حسنة")); }));
        auto *del = screen->list()->rowWidget(0)->findChild<QPushButton *>(QStringLiteral("deleteEntry"));
        worst.note("remove_ms", w.timed([&] { del->click(); }));
        widgets = int(screen->findChildren<QWidget *>().size());
        delete screen;
        w.painted();
    }
    worst.report(state, widgets);
}
BENCHMARK(BM_DuaJournalScreen)
    ->Args({10000, 1200, 800})
    ->Args({10000, 420, 860})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The du'a wall, its list loaded from the loopback backend: open is the
// request, the answer (served by the backend in this same process) and the
// cards painted; a tap is an ameen, its card shown pressed before the
// backend answers.
void BM_DuaWallScreen(benchmark::State &state) {
    const int held = int(state.range(0));
    Window w(QSize(int(state.range(1)), int(state.range(2))));
    TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
    TestBackend backend;
    if (!backend.start()) {
        state.SkipWithError("the loopback backend did not start");
        return;
    }
    backend.installDuaRoutes();
    for (int i = 0; i < held; ++i) {
        TestBackend::WallDua d;
        d.id = 1000 + i;
        d.body = QStringLiteral("اللهم اشف مرضانا ومرضى المسلمين %1").arg(i);
        d.author = i % 3 ? QStringLiteral("سارة") : QString();
        d.ameen = i % 50;
        d.status = QStringLiteral("approved");
        backend.duas.append(d);
    }
    w.prefs.setString(QStringLiteral("api_base_url"), backend.baseUrl());
    ApiClient api;
    api.setBaseUrl(backend.baseUrl());
    MemoryTokenStore tokens{true};
    AuthService auth(api, tokens, &w.prefs);
    Worst worst;
    int widgets = 0;
    int next = 0; // an ameen is kept once a du'a: a new one each tap
    for (auto _ : state) {
        DuaScreen *screen = nullptr;
        worst.note("open_ms", w.timed([&] {
            screen = new DuaScreen(auth);
            w.window->layout()->addWidget(screen);
            QElapsedTimer waited;
            waited.start();
            while ((screen->loading() || screen->duas().isEmpty()) && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }));
        if (screen->duas().size() != held) {
            state.SkipWithError("the wall did not load whole");
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const Dua dua = screen->duas().at(next++);
            std::optional<QCoro::Task<>> ameen;
            worst.note("tap_ms", w.timed([&] { ameen.emplace(screen->_ameen(dua)); }));
            QCoro::waitFor(std::move(*ameen));
        }
        widgets = int(screen->findChildren<QWidget *>().size());
        delete screen;
        w.painted();
    }
    worst.report(state, widgets);
}
BENCHMARK(BM_DuaWallScreen)
    ->Args({10000, 1200, 800})
    ->Args({10000, 420, 860})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

// A knowledge article of a long encyclopedia page's length, already held
// (bundled or cached): opened, the window's width changed, and a scroll, each
// to the window painted again.
void BM_KnowledgeArticle(benchmark::State &state) {
    const int chars = int(state.range(0));
    Window w(QSize(int(state.range(1)), int(state.range(2))));
    const KnowledgeItem item{QStringLiteral("أبو بكر الصديق"), QStringLiteral("Abu Bakr"),
                             QStringLiteral("أبو بكر الصديق"), QStringLiteral("Abu Bakr")};
    QString text;
    for (int n = 1; text.size() < chars; ++n)
        text += QStringLiteral("الفقرة %1 من نص طويل للقياس، تتوالى جمله على أسطر كثيرة كما تتوالى جمل "
                               "مقالة الموسوعة الطويلة، فيقاس بها فتح الصفحة وتغيير عرضها والتمرير فيها. ")
                    .arg(n)
                    .repeated(3) +
                QLatin1Char('\n');
    KnowledgeArticles::instance().setMaps({{item.wikiAr, text}}, {});
    Worst worst;
    int widgets = 0;
    for (auto _ : state) {
        KnowledgeArticleScreen *screen = nullptr;
        worst.note("open_ms", w.timed([&] {
            screen = new KnowledgeArticleScreen(item);
            w.window->layout()->addWidget(screen);
        }));
        if (!screen->showsText()) {
            state.SkipWithError("the article is not shown");
            return;
        }
        const QSize size = w.window->size();
        worst.note("resize_ms", w.timed([&] { w.window->resize(size.width() + 100, size.height()); }));
        worst.note("resize_ms", w.timed([&] { w.window->resize(size); }));
        QScrollBar *bar = screen->findChild<QScrollArea *>()->verticalScrollBar();
        for (int i = 0; i < 3; ++i)
            worst.note("scroll_ms", w.timed([&] { bar->setValue(bar->value() + 400); }));
        widgets = int(screen->findChildren<QWidget *>().size());
        delete screen;
        w.painted();
    }
    KnowledgeArticles::instance().reset();
    worst.report(state, widgets,
                 "goal: open within 200 ms, a width change (the whole text laid out again) within 150 ms, a "
                 "scroll within a frame");
}
BENCHMARK(BM_KnowledgeArticle)
    ->Args({150000, 1200, 800})
    ->Args({150000, 420, 860})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv) {
    return benchMain<QApplication>(argc, argv);
}

#pragma once

#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/reading/surah_table.h"
#include "core/settings/app_settings.h"
#include "core/voice/voice_follow_controller.h"
#include "features/memorization/memo_host.h"
#include "features/reader/reader_mushaf.h"
#include "preference_store.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "tests/core/voice/shipped_text.h"
#include "tests/core/voice/voice_follow_fakes.h"
#include "widgets/app_scope.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// The packaged mushaf text behind the reader's mushaf seam: real ayahs,
// pages and words, no drawing.
class TextMushaf : public ReaderMushaf {
  public:
    QList<int> jumps;
    bool empty = false; // data not loaded

    QWidget *createView(AppScope *, const ReaderViewConfig &c) override {
        config = c;
        return new QWidget;
    }
    void refreshView(const ReaderViewConfig &c) override { config = c; }
    bool isReady() const override { return !empty; }
    bool isLoading() const override { return false; }
    QList<ReaderAyah> ayahsByPage(int page) const override {
        QList<ReaderAyah> out;
        if (empty)
            return out;
        for (const shipped_text::Ayah &a : shipped_text::all())
            if (a.page == page)
                out << toReader(a);
        return out;
    }
    QList<ReaderAyah> surahAyahs(int surah) const override {
        QList<ReaderAyah> out;
        if (empty)
            return out;
        for (const shipped_text::Ayah &a : shipped_text::all())
            if (a.ayah.surah == surah)
                out << toReader(a);
        return out;
    }
    int juzStartPage(int) const override { return 1; }
    int hizbQuarterStartPage(int) const override { return 1; }
    int currentPage() const override { return jumps.isEmpty() ? 1 : jumps.last(); }
    int lastPage() const override { return 1; }
    void jumpToPage(int page) override { jumps << page; }
    void jumpToAyah(int page, int) override { jumps << page; }
    void setShowControl(bool) override {}
    QList<int> selectedAyahs() const override { return {}; }
    void clearSelection() override {}
    void selectAyah(int) override {}
    void centerAyah(int) override {}
    void centerWord(int, int, int) override {}
    void selectWord(int, int, int) override {}
    void clearWord() override {}
    bool isManualScroll() const override { return false; }
    void enableManualScroll(int) override {}
    void disableManualScroll() override {}
    void playAyahWords(int surah, int ayah) override { wordPlays << qMakePair(surah, ayah); }
    void stopWordAudio() override { ++wordStops; }
    void setWordAudioHooks(std::function<QCoro::Task<void>()> before, std::function<void()> after) override {
        beforePlay = std::move(before);
        afterStop = std::move(after);
    }
    bool isPlaying() const override { return false; }
    std::optional<ReaderAyah> playerAyah() const override { return std::nullopt; }

    ReaderViewConfig config;
    QList<QPair<int, int>> wordPlays;
    int wordStops = 0;
    std::function<QCoro::Task<void>()> beforePlay;
    std::function<void()> afterStop;

    static ReaderAyah toReader(const shipped_text::Ayah &a) {
        const QString text = a.ayah.words.join(QLatin1Char(' '));
        return {a.ayah.ayahId, a.ayah.surah, a.ayah.ayah, a.page, text, text, text};
    }
};

// Everything the practice screens reach outside themselves, scripted.
struct HostState {
    QuranCtrl *mask = nullptr;
    DifficultAyahsStore *difficult = nullptr;
    FakeClock clock;
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    // With smart recitation on, the downloaded model's source.
    std::shared_ptr<ScriptedSource> modelSource;
    bool mic = true;
    std::optional<QString> recorderError;
    std::optional<MemoHost::Take> take = MemoHost::Take{4200, QStringLiteral("/tmp/take.wav")};
    QList<Recording> added;
    QStringList calls;
    QList<std::pair<int, std::function<void()>>> timers; // (ms, fn) waiting for the test
    TextMushaf *mushaf = nullptr;

    void runTimers(int upToMs) {
        auto due = timers;
        timers.clear();
        for (auto &t : due) {
            if (t.first <= upToMs)
                t.second();
            else
                timers << t;
        }
    }
};

class ScriptedHost : public MemoHost {
  public:
    explicit ScriptedHost(HostState *s) : s(s) {}
    std::unique_ptr<ReaderMushaf> makeMushaf() override {
        auto m = std::make_unique<TextMushaf>();
        s->mushaf = m.get();
        return m;
    }
    QuranCtrl *mask() override { return s->mask; }
    QString packageSurahName(int surah) override {
        if (surah < 1 || surah > 114)
            throw std::out_of_range("surah");
        return surahTable[surah - 1].arabicName.toString();
    }
    QCoro::Task<bool> requestMicrophone() override { co_return s->mic; }
    bool smartRecitation(const QWidget *) override { return s->modelSource != nullptr; }
    QFuture<bool> modelDownloaded() override { return QtFuture::makeReadyFuture(s->modelSource != nullptr); }
    std::shared_ptr<RecitationSource> source(bool useModel, bool) override {
        if (useModel && s->modelSource)
            return s->modelSource;
        return s->source;
    }
    const Clock *voiceClock() override { return &s->clock; }
    DifficultAyahsStore &difficultAyahs() override { return *s->difficult; }
    std::optional<QString> recorderStart() override {
        s->calls << QStringLiteral("recorder start");
        return s->recorderError;
    }
    std::optional<Take> recorderStop() override {
        s->calls << QStringLiteral("recorder stop");
        return s->take;
    }
    void recorderCancel() override { s->calls << QStringLiteral("recorder cancel"); }
    bool addRecording(const Recording &r) override {
        s->added << r;
        return true;
    }
    void playerToggle(const QString &id, const QString &path) override {
        s->calls << "toggle " + id + " " + path;
    }
    void playerStop() override { s->calls << QStringLiteral("player stop"); }
    bool playerPlaying(const QString &) const override { return false; }
    QObject *playerNotifier() override { return nullptr; }
    void after(int ms, QObject *context, std::function<void()> fn) override {
        QPointer<QObject> guard(context);
        s->timers << std::make_pair(ms, std::function<void()>([guard, fn] {
                                        if (guard)
                                            fn();
                                    }));
    }

  private:
    HostState *s;
};

// A window with the app's scope, stores in a temporary folder and the
// scripted host installed.
class MemoFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    AppSettings settings{&prefs};
    QuranCtrl ctrl{nullptr, &prefs};
    DifficultAyahsStore difficult{&prefs, [] { return qint64(1700000000000); }};
    HostState host;
    std::unique_ptr<QWidget> window;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        settings.load();
        host.mask = &ctrl;
        host.difficult = &difficult;
        MemoHost::setFactory([this] { return std::make_unique<ScriptedHost>(&host); });
        window = std::make_unique<QWidget>();
        auto *scope = new AppScope(&settings, window.get());
        scope->attachTo(window.get());
        new QVBoxLayout(window.get());
        window->resize(420, 860);
        window->show();
    }
    void TearDown() override {
        window.reset();
        MemoHost::setFactory({});
        l10n::setCurrentLocale(std::nullopt);
    }
    template <typename W> W *show(W *w) {
        window->layout()->addWidget(w);
        return w;
    }
    QString snack() const {
        auto *bar = window->findChild<QLabel *>(QStringLiteral("snackBar"));
        return bar ? bar->text() : QString();
    }
    // The words of an ayah of the packaged text, as a reciter says them.
    static QString recite(int surah, int ayah) {
        return shipped_text::ayah(surah, ayah).words.join(QLatin1Char(' '));
    }
};

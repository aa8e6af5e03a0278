// The recitation views: the ayah audio bar, the seek bar, the reciter picker
// and the ayah download sheet, following AudioCtrl on mpv's null output.
#include "tests/packages/surafolio_audio/audio_test_support.h"

#include "audio/views/ayah_audio_style.h"
#include "audio/views/ayah_audio_widget.h"
#include "audio/views/ayah_change_reader.h"
#include "audio/views/ayah_download_manager_sheet.h"
#include "audio/views/package_slider_widget.h"
#include "audio/views/recitation_modal.h"
#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"
#include "preference_store.h"
#include "tests/support/failing_network.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QScopeGuard>
#include <QStyle>
#include <QTabBar>
#include <QTcpServer>
#include <functional>

using namespace surafolio;

namespace {

class ViewsTest : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        window.resize(420, 860);
        window.show();
    }
    void TearDown() override {
        // Views go before the controllers they watch.
        for (QWidget *child : window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        AudioCtrl::downloadSheetOpener = nullptr;
        AudioTest::TearDown();
    }
    AyahAudioStyle style() const { return AyahAudioStyle::defaults(StyleContext::of(&window), false); }
    AyahDownloadManagerStyle downloadStyle() const {
        return AyahDownloadManagerStyle::defaults(StyleContext::of(&window), false);
    }
    void markSurah(int surah, int upto) {
        const auto &ayahs = quran->surahs.at(surah - 1).ayahs;
        for (int i = 0; i < ayahs.size(); ++i)
            audio->state.ayahsDownloadStatus[ayahs.at(i).ayahUQNumber] = i < upto;
        audio->update({QStringLiteral("ayahDownloadManager")});
    }
    RecitationModal *openModal() const { return window.findChild<RecitationModal *>(); }

    QWidget window;
};

TEST(SeekBar, TimeLabels) {
    struct Row {
        qint64 ms;
        const char *lang;
        QString text;
    };
    const Row rows[] = {
        {0, "ar", QStringLiteral("٠٠:٠٠")},           {65250, "ar", QStringLiteral("٠١:٠٥")},
        {3723000, "ar", QStringLiteral("١:٠٢:٠٣")}, // over an hour
        {3599900, "ar", QStringLiteral("٥٩:٥٩")},   // the fraction dropped, not rounded
        {36000000, "ar", QStringLiteral("١٠:٠٠:٠٠")}, {65250, "en", QStringLiteral("01:05")},
    };
    for (const Row &r : rows)
        EXPECT_EQ(PackageSliderWidget::timeLabel(r.ms, QString::fromLatin1(r.lang)), r.text) << r.ms;
}

TEST(SeekBar, ClampsValuesAndSeeksWhereReleased) {
    QWidget host;
    host.resize(420, 100);
    std::optional<qint64> seekedTo;
    auto *player = PackageSliderWidget::player(
        5000, 3000, [&](qint64 ms) { seekedTo = ms; }, {}, &host);
    player->setGeometry(0, 0, 400, 64);
    host.show();
    EXPECT_EQ(player->sliderValue(), 3000); // a position beyond the duration sits at the end
    player->setPlayerValues(0, 0);
    EXPECT_EQ(player->maximum(), 0);
    EXPECT_EQ(player->sliderValue(), 0);
    EXPECT_EQ(player->labels(), (QStringList{QStringLiteral("٠٠:٠٠"), QStringLiteral("٠٠:٠٠")}));
    // The times follow the interface language.
    HostLanguage::setProvider([] { return false; });
    EXPECT_EQ(player->labels(), (QStringList{QStringLiteral("00:00"), QStringLiteral("00:00")}));
    HostLanguage::setProvider({});
    player->setPlayerValues(1000, 10000);
    player->releaseAt(1234.6);
    EXPECT_EQ(seekedTo, 1235);

    struct Row {
        qint64 value, max;
        double shown;
    };
    for (const Row &r : {Row{300, 1000, 300}, Row{1500, 1000, 1000}, Row{300, 0, 0}}) {
        auto *down = PackageSliderWidget::downloading(r.value, r.max, {}, &host);
        EXPECT_EQ(down->sliderValue(), r.shown) << r.value << "/" << r.max;
        EXPECT_EQ(down->labels(), QStringList{QStringLiteral("جارِ التحميل")});
        down->releaseAt(10); // no callback: nothing happens
        delete down;
    }
}

// The bar runs in the interface's direction: its start (0, where the played
// part grows from) at the right in Arabic and at the left in English. A
// quarter played shows the played colour near the start and the rest's near
// the end; a release near the start seeks near 0, near the end near the
// duration.
TEST(SeekBar, RunsInTheInterfaceDirection) {
    struct Row {
        bool arabic;
        int startX, endX;
    } const rows[] = {{true, 370, 30}, {false, 30, 370}};
    const QColor played(Qt::red), rest(Qt::blue);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.arabic ? "ar" : "en");
        HostLanguage::setProvider([&r] { return r.arabic; });
        QWidget host;
        host.resize(420, 100);
        std::optional<qint64> seekedTo;
        auto *bar = PackageSliderWidget::player(
            2500, 10000, [&](qint64 ms) { seekedTo = ms; }, {played, rest, std::nullopt, std::nullopt},
            &host);
        bar->setGeometry(0, 0, 400, 64);
        host.show();
        const QImage image = bar->grab().toImage();
        const int trackY = 20;
        EXPECT_EQ(image.pixelColor(r.startX, trackY).name(), played.name());
        EXPECT_EQ(image.pixelColor(r.endX, trackY).name(), rest.name());
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(r.startX, trackY));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(r.startX, trackY));
        ASSERT_TRUE(seekedTo);
        EXPECT_LT(*seekedTo, 1000);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(r.endX, trackY));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(r.endX, trackY));
        EXPECT_GT(*seekedTo, 9000);
    }
    HostLanguage::setProvider({});
}

TEST(PlayButton, StatePrecedence) {
    using PS = MpvPlayer::ProcessingState;
    using M = PlayAyahWidget::Mode;
    struct Row {
        std::optional<PS> state;
        bool playing, downloading;
        double progress;
        M mode;
    };
    const Row rows[] = {
        {PS::loading, false, false, 0.5, M::progress},
        {PS::buffering, true, false, 0, M::progress},
        {PS::ready, true, true, 0.0, M::progress}, // a download at exactly 0 comes before playing
        {PS::ready, false, true, 0.4, M::play},
        {std::nullopt, false, false, 0, M::pause}, // nothing reported yet
        {PS::ready, true, false, 0, M::pause},
        {PS::completed, false, false, 0, M::play},
        {PS::idle, false, false, 0, M::play},
    };
    for (const Row &r : rows)
        EXPECT_EQ(PlayAyahWidget::modeFor(r.state, r.playing, r.downloading, r.progress), r.mode)
            << int(r.state.value_or(PS::idle)) << r.playing << r.downloading << r.progress;
}

TEST(AudioBarLayout, WidthsAndTopGap) {
    EXPECT_EQ(AyahsAudioWidget::contentWidth(1000), 1000);
    EXPECT_EQ(AyahsAudioWidget::contentWidth(1200), 600);
    EXPECT_EQ(AyahsAudioWidget::contentWidth(1024), 512);
    for (auto [available, gap] :
         {std::pair{100.0, 2}, {120.0, 2}, {121.0, 12}, {150.0, 12}, {900.0, 12}, {10.0, 2}})
        EXPECT_EQ(AyahsAudioWidget::topGap(available), gap) << available;
}

TEST(AudioStyles, DarkDefaultsAndScreenSize) {
    StyleContext small, tall;
    small.window = QSizeF(400, 600);
    tall.window = QSizeF(400, 1000);
    const AyahAudioStyle light = AyahAudioStyle::defaults(small, false);
    const AyahAudioStyle dark = AyahAudioStyle::defaults(tall, true);
    EXPECT_DOUBLE_EQ(light.dialogHeight, 420);
    EXPECT_DOUBLE_EQ(dark.dialogHeight, 700);
    for (auto pair : {std::pair{light.dialogHeaderTitleColor, dark.dialogHeaderTitleColor},
                      {light.dialogCloseIconColor, dark.dialogCloseIconColor},
                      {light.dialogUnSelectedReaderColor, dark.dialogUnSelectedReaderColor},
                      {light.dialogReaderTextColor, dark.dialogReaderTextColor},
                      {light.tabUnselectedLabelColor, dark.tabUnselectedLabelColor},
                      {light.currentReaderColor, dark.currentReaderColor}}) {
        EXPECT_EQ(pair.first, QColor(Qt::black));
        EXPECT_EQ(pair.second, QColor(Qt::white));
    }
    EXPECT_EQ(light.playIconColor, dark.playIconColor);
    EXPECT_EQ(light.backgroundColor, QColor::fromRgb(0xFAF7F3));
    EXPECT_EQ(dark.backgroundColor, QColor::fromRgb(0x1E1E1E));

    // The holder tells its dependants only when the style is another object.
    QWidget host;
    auto first =
        std::make_shared<const AyahDownloadManagerStyle>(AyahDownloadManagerStyle::defaults(small, false));
    auto *holder = new AyahDownloadManagerTheme(first, &host);
    QWidget child(&host);
    EXPECT_EQ(AyahDownloadManagerTheme::of(&child), holder);
    QSignalSpy spy(holder, &AyahDownloadManagerTheme::styleChanged);
    holder->setStyle(first);
    EXPECT_EQ(spy.count(), 0);
    holder->setStyle(std::make_shared<const AyahDownloadManagerStyle>(*first));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ViewsTest, DragExpandsAndCollapsesPastEight) {
    makeAudio();
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    auto &flag = quran->state.isPlayExpanded;
    struct Row {
        bool startExpanded;
        std::optional<double> delta;
        bool atOnce, later;
    };
    const Row rows[] = {
        {false, -8.0, false, false}, {true, 8.0, true, true},    {false, std::nullopt, false, false},
        {false, 0.0, false, false},  {false, -8.5, false, true}, {true, 8.5, false, false},
    };
    for (const Row &r : rows) {
        flag.set(r.startExpanded);
        bar->onDragUpdate(r.delta);
        EXPECT_EQ(flag.value(), r.atOnce) << r.delta.value_or(-1);
        if (r.later != r.atOnce)
            (void)QTest::qWaitFor([&] { return flag.value() == r.later; }, 20000);
        else
            QTest::qWait(60); // nothing follows
        EXPECT_EQ(flag.value(), r.later) << r.delta.value_or(-1);
    }
    // A click on the handle closes and opens the bar; one below it does not.
    flag.set(true);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 12));
    EXPECT_FALSE(flag.value());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 12));
    EXPECT_TRUE(flag.value());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_TRUE(flag.value());
    // The bar shows the form of the flag.
    flag.set(true);
    EXPECT_TRUE(bar->seekBar() && bar->nextButton() && bar->previousButton());
    flag.set(false);
    EXPECT_FALSE(bar->seekBar());
    EXPECT_TRUE(bar->playButton() && bar->readerTitle());
}

// The bar built again as it opens or closes keeps the keyboard on the same
// control: play pressed by Space opens the bar and Space again pauses (the
// keyboard fell out of the window with the old controls).
TEST_F(ViewsTest, OpeningOrClosingTheBarKeepsTheKeyboardOnItsControl) {
    makeAudio();
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto &flag = quran->state.isPlayExpanded;
    const struct {
        const char *name;
        bool from;
        std::function<QWidget *()> control, after;
    } rows[] = {
        {"play", false, [&] { return bar->playButton(); }, [&] { return bar->playButton(); }},
        {"reciter", true, [&] { return bar->readerTitle(); }, [&] { return bar->readerTitle(); }},
        {"seek bar", true, [&] { return bar->seekBar(); }, [&] { return bar->playButton(); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        flag.set(r.from);
        QWidget *control = r.control();
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        flag.set(!r.from);
        EXPECT_NE(r.after(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.after() && r.after()->hasFocus(); }));
    }
}

// A switch of the interface language says the bar's message and the
// reciter's name again in the new one.
TEST_F(ViewsTest, BarMessageAndReciterFollowALanguageSwitch) {
    makeAudio();
    bool arabic = false;
    HostLanguage::setProvider([&arabic] { return arabic; });
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    window.resize(1000, 800);
    window.show();
    bar->show();
    audio->reportPlaybackFailure(bar, PlaybackFailure::offline);
    auto *message = bar->findChild<QLabel *>(QStringLiteral("audioBarMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("There is no internet connection"));
    const QString englishReciter = bar->readerTitle()->readerName();
    arabic = true;
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &change);
    EXPECT_EQ(message->text(), AudioCtrl::failureText(PlaybackFailure::offline));
    EXPECT_EQ(message->text(), QStringLiteral("لا يوجد اتصال بالإنترنت"));
    EXPECT_EQ(bar->readerTitle()->readerName(),
              ReadersConstants::ayahReader(audio->state.ayahReaderIndex.value()).shownName());
    EXPECT_NE(bar->readerTitle()->readerName(), englishReciter);
    HostLanguage::setProvider({});
}

TEST_F(ViewsTest, BarIsHalfTheScreenFromDesktopWidths) {
    makeAudio();
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    for (auto [width, expected] : {std::pair{1000, 1000}, {1200, 600}}) {
        for (bool expanded : {false, true}) {
            window.resize(width, 800);
            quran->state.isPlayExpanded.set(expanded);
            // Past the size animation.
            (void)QTest::qWaitFor(
                [&, w = expected] {
                    return bar->width() == w && bar->geometry().bottom() == window.height() - 1;
                },
                20000);
            EXPECT_EQ(bar->width(), expected) << width << expanded;
            EXPECT_EQ(bar->geometry().bottom(), window.height() - 1);
            EXPECT_EQ(bar->x(), (width - expected) / 2);
        }
    }
    // Previous on the right, next on the left.
    EXPECT_GT(bar->previousButton()->mapTo(&window, QPoint()).x(),
              bar->nextButton()->mapTo(&window, QPoint()).x());
}

TEST_F(ViewsTest, ViewsFollowThePlayer) {
    makeAudio();
    placeSurahAyahs(1, toneBytes(1.0));
    quran->state.isPlayExpanded.set(true);
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    PlayAyahWidget *button = bar->playButton();
    // Nothing played yet: the idle player offers play.
    EXPECT_EQ(button->mode(), PlayAyahWidget::Mode::play);
    EXPECT_EQ(bar->seekBar()->form(), AyahSliderWidget::Form::empty);
    EXPECT_FALSE(audio->state.isPlaying.value());

    const int first = quran->surahs.at(0).ayahs.first().ayahUQNumber;
    runTask(audio->playAyah(&window, first, false));
    ASSERT_TRUE(waitUntil([&] { return audio->state.audioPlayer->playing(); }));
    EXPECT_EQ(bar->playButton()->mode(), PlayAyahWidget::Mode::pause);
    ASSERT_TRUE(waitUntil([&] {
        auto *s = bar->seekBar()->slider();
        return bar->seekBar()->form() == AyahSliderWidget::Form::player && s && s->maximum() > 500;
    }));
    // Next moves the playlist on; the bar's pause then stops it.
    bar->nextButton()->tap();
    ASSERT_TRUE(waitUntil([&] { return audio->state.currentAyahUQNumber.value() == first + 1; }));
    bar->playButton()->tap();
    ASSERT_TRUE(waitUntil([&] { return bar->playButton()->mode() == PlayAyahWidget::Mode::play; }));
    EXPECT_FALSE(audio->state.isPlaying.value());

    // A download switches the seek bar to bytes at its next rebuild.
    audio->state.isDownloading.set(true);
    audio->state.fileSize.set(1000);
    audio->state.downloadedBytes.set(250);
    audio->update({QStringLiteral("surahDownloadManager_id")});
    ASSERT_EQ(bar->seekBar()->form(), AyahSliderWidget::Form::downloading);
    EXPECT_EQ(bar->seekBar()->slider()->sliderValue(), 250);
    audio->state.isDownloading.set(false);
    audio->update({QStringLiteral("surahDownloadManager_id")});
    EXPECT_EQ(bar->seekBar()->form(), AyahSliderWidget::Form::player);
}

// libmpv is not opened with the bar: the pointer on the play button or the
// keyboard's focus on it opens it in the background, and a recitation
// asked for before it is open starts once it is.
TEST_F(ViewsTest, HeadingForPlayOpensThePlayerAndPlayingWaitsForIt) {
    QPromise<bool> opened;
    opened.start();
    bool asked = false;
    makeAudio([&](AudioEnvironment &e) {
        e.preparePlayer = [&] {
            asked = true;
            return opened.future();
        };
    });
    placeSurahAyahs(1, toneBytes(1.0));
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(asked);
    PlayAyahWidget *button = bar->playButton();
    const QList<std::pair<const char *, std::function<void()>>> ways{
        {"pointer",
         [&] {
             QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), button->mapToGlobal(QPointF(4, 4)));
             QApplication::sendEvent(button, &enter);
         }},
        {"keyboard", [&] { button->setFocus(Qt::TabFocusReason); }},
    };
    for (const auto &[way, head] : ways) {
        SCOPED_TRACE(way);
        asked = false;
        head();
        EXPECT_TRUE(waitUntil([&] { return asked; }));
    }

    const int first = quran->surahs.at(0).ayahs.first().ayahUQNumber;
    QCoro::Task<void> play = audio->playAyah(&window, first, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(audio->state.audioPlayer->playlist().isEmpty());
    opened.addResult(true);
    opened.finish();
    runTask(std::move(play));
    EXPECT_TRUE(waitUntil([&] { return audio->state.audioPlayer->playing(); }));
}

TEST_F(ViewsTest, ReselectedReciterIsStoredAgainAndThePickerCloses) {
    makeAudio();
    audio->state.ayahReaderIndex.set(3);
    fixture.box().setInt(AudioKeys::ayahReaderIndex, 7); // stale: the tap must write it again
    // A file of reciter row 3 that the marks do not know yet.
    const int uq = quran->surahs.at(0).ayahs.first().ayahUQNumber;
    writeFile(docs(audio->_ayahFileNameFor(1, 1)), "x");
    ASSERT_FALSE(audio->state.ayahsDownloadStatus.at(uq));

    auto *title = new AyahChangeReader(style(), std::nullopt, false, &window);
    title->show();
    EXPECT_EQ(title->readerName(), ReadersConstants::ayahReader(3).name);
    QPointer<RecitationModal> modal = title->openPicker();
    auto *dialog = qobject_cast<ReaderPickerDialog *>(modal->panel());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tabBar()->currentIndex(), 0);
    ReaderRow *selected = dialog->readerList()->rows().at(3);
    ASSERT_TRUE(selected->isSelected());
    QSignalSpy channels(audio, &SurafolioController::updated);
    QTest::mouseClick(selected, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return audio->state.ayahsDownloadStatus.at(uq); }));
    EXPECT_EQ(fixture.box().getInt(AudioKeys::ayahReaderIndex), 3);
    EXPECT_EQ(fixture.box().getString(AudioKeys::ayahAudioPlayerSound),
              ReadersConstants::ayahReader(3).readerNamePath);
    EXPECT_TRUE(!modal || modal->isClosed());
    bool readerChannel = false;
    for (const auto &args : channels)
        readerChannel |= args.at(0).toString() == QStringLiteral("change_ayah_reader");
    EXPECT_TRUE(readerChannel);
    EXPECT_FALSE(audio->state.isPlaying.value()); // nothing played: nothing starts
}

TEST_F(ViewsTest, ChoosingAnotherReciterWhilePlayingReplaysWithIt) {
    makeAudio();
    ASSERT_NE(ReadersConstants::ayahReader(0).readerNamePath, ReadersConstants::ayahReader(1).readerNamePath);
    for (int row : {0, 1}) {
        audio->state.ayahReaderIndex.set(row);
        placeSurahAyahs(1, toneBytes(2.0));
    }
    audio->state.ayahReaderIndex.set(0);
    const int first = quran->surahs.at(0).ayahs.first().ayahUQNumber;
    runTask(audio->playAyah(&window, first, true));
    ASSERT_TRUE(audio->state.isPlaying.value());
    auto *title = new AyahChangeReader(style(), std::nullopt, false, &window);
    title->show();
    auto *dialog = qobject_cast<ReaderPickerDialog *>(title->openPicker()->panel());
    QTest::mouseClick(dialog->readerList()->rows().at(1), Qt::LeftButton);
    const QString folder = ReadersConstants::ayahReader(1).readerNamePath;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList list = audio->state.audioPlayer->playlist();
        return !list.isEmpty() && list.first().contains(folder) && audio->state.isPlaying.value();
    }));
    EXPECT_EQ(audio->state.currentAyahUQNumber.value(), first);
    EXPECT_EQ(title->readerName(), ReadersConstants::ayahReader(1).name);
}

TEST_F(ViewsTest, DownloadSheetStopDisableAndDeleteRules) {
    makeAudio();
    markSurah(1, 7); // complete
    markSurah(3, 2); // partial
    QList<int> downloads, deletes;
    auto *sheet = new AyahDownloadManagerSheet([&](int s) { downloads << s; }, [&](int s) { deletes << s; },
                                               3, downloadStyle(), false, style(), true, *audio, &window);
    sheet->resize(420, 700);
    sheet->show();
    ASSERT_EQ(sheet->rows().size(), quran->surahs.size());
    EXPECT_EQ(sheet->header(), nullptr);
    using K = DownloadedAndDeleteWidget::Kind;
    SurahDownloadRow *complete = sheet->row(1), *partial = sheet->row(3), *batch = sheet->row(2);
    EXPECT_EQ(complete->countText(), QStringLiteral("تم تحميل ٧/٧ آية"));
    EXPECT_TRUE(complete->isComplete());
    EXPECT_EQ(complete->button()->kind(), K::remove);
    EXPECT_EQ(partial->count(), 2);
    EXPECT_EQ(partial->button()->kind(), K::download);

    // A batch of surah 2: its row stops, every other button is disabled.
    audio->state.downloadingAyahSurahNumber.set(2);
    audio->state.isDownloading.set(true);
    EXPECT_EQ(batch->button()->kind(), K::stop);
    EXPECT_TRUE(batch->button()->isEnabled());
    for (SurahDownloadRow *row : {complete, partial}) {
        EXPECT_FALSE(row->button()->isEnabled()) << row->surahNumber();
        row->button()->tap();
    }
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_TRUE(deletes.isEmpty());

    // Stop asks first, then cancels.
    std::optional<bool> askedWhenCancelled;
    QObject::connect(&audio->state.isDownloading, &ObservableBase::changed, sheet,
                     [&] { askedWhenCancelled = audio->state.cancelRequested.value(); });
    batch->button()->tap();
    EXPECT_EQ(askedWhenCancelled, true);
    EXPECT_EQ(batch->button()->kind(), K::download);
    EXPECT_TRUE(complete->button()->isEnabled());

    complete->button()->tap();
    partial->button()->tap();
    EXPECT_EQ(deletes, QList<int>{1});
    EXPECT_EQ(downloads, QList<int>{3});
}

// The row of a surah whose batch left files missing says why under its count.
TEST_F(ViewsTest, DownloadSheetRowSaysWhyFilesAreMissing) {
    makeAudio();
    auto *sheet = new AyahDownloadManagerSheet([](int) {}, [](int) {}, 1, downloadStyle(), false, style(),
                                               true, *audio, &window);
    sheet->resize(420, 700);
    sheet->show();
    EXPECT_TRUE(sheet->row(1)->failureText().isEmpty());
    monitor.set({QStringLiteral("none")});
    runTask(audio->startDownloadAyahSurah(1));
    EXPECT_EQ(sheet->row(1)->failureText(),
              QStringLiteral("تعذّر تحميل ٧ من الآيات: لا يوجد اتصال بالإنترنت."));
    EXPECT_TRUE(sheet->row(2)->failureText().isEmpty());
    monitor.set({QStringLiteral("wifi")});
}

// The sheet's title and counts speak the host's interface language and
// change with it while open.
TEST_F(ViewsTest, DownloadSheetFollowsTheInterfaceLanguageLive) {
    makeAudio();
    markSurah(1, 7);
    bool arabic = false;
    HostLanguage::setProvider([&arabic] { return arabic; });
    auto *sheet = new AyahDownloadManagerSheet([](int) {}, [](int) {}, 1, downloadStyle(), false, style(),
                                               false, *audio, &window);
    sheet->resize(420, 700);
    sheet->show();
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("downloadManagerTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Surah downloads for recitation"));
    EXPECT_EQ(sheet->row(1)->countText(), QStringLiteral("7/7 ayahs downloaded"));
    // Names as the data spells them in English, not the Arabic name font.
    auto *name = sheet->row(1)->findChild<QLabel *>(QStringLiteral("surahName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), quran->surahs.at(0).englishName);
    EXPECT_FALSE(name->text().isEmpty());
    EXPECT_EQ(sheet->layoutDirection(), Qt::LeftToRight);
    arabic = true;
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(sheet, &change);
    EXPECT_EQ(title->text(), AyahDownloadManagerSheet::titleText());
    const auto *count = sheet->row(1)->findChild<QLabel *>(QStringLiteral("surahDownloadCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("تم تحميل ٧/٧ آية"));
    EXPECT_NE(name->text(), quran->surahs.at(0).englishName);
    EXPECT_EQ(sheet->layoutDirection(), Qt::RightToLeft);
    // The name font's digits are set beside the badge, at the row's start,
    // though a label lays digits out as left-to-right text.
    EXPECT_TRUE(QStyle::visualAlignment(Qt::LeftToRight, name->alignment()) & Qt::AlignRight);
    HostLanguage::setProvider({});
    delete sheet;
}

// Pixels a text puts down, painted over nothing.
int inkPixels(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 64;
    return n;
}

// The interface faces are the system's Noto faces, not copies in the pack.
TEST_F(ViewsTest, InterfaceFacesAreTheSystemsNotoFaces) {
    PackageFonts::registerPackagedFonts();
    const struct {
        QString family, system;
    } faces[] = {{PackageFonts::kNaskh, "Noto Naskh Arabic"},
                 {PackageFonts::kCairo, "Noto Sans Arabic"},
                 {PackageFonts::kKufi, "Noto Kufi Arabic"}};
    for (const auto &face : faces) {
        EXPECT_EQ(PackageFonts::resolve(face.family), face.system) << face.family.toStdString();
        EXPECT_EQ(QFontInfo(PackageFonts::font(face.family, 16)).family(), face.system)
            << face.family.toStdString();
    }
}

// The surah-name font's line box is far taller than its ink, which sits low
// in it: a label set by that box in a 70 px row cut off the strokes under
// the baseline. Each name shows all of its ink.
TEST_F(ViewsTest, SurahNamesInTheirGlyphFontShowAllTheirInk) {
    PackageFonts::registerPackagedFonts();
    ASSERT_TRUE(PackageFonts::has(PackageFonts::kSurahName));
    makeAudio();
    HostLanguage::setProvider([] { return true; });
    auto *sheet = new AyahDownloadManagerSheet([](int) {}, [](int) {}, 1, downloadStyle(), false, style(),
                                               false, *audio, &window);
    sheet->resize(420, 700);
    sheet->show();
    for (int surah : {1, 2, 3}) {
        auto *name = sheet->row(surah)->findChild<QLabel *>(QStringLiteral("surahName"));
        ASSERT_TRUE(name);
        ASSERT_EQ(name->font().family(), PackageFonts::resolve(PackageFonts::kSurahName));
        QImage shown(name->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        name->render(&shown, {}, {}, QWidget::DrawChildren);
        // The same text with room all around it.
        const QRectF ink = PackageFonts::inkRect(name->font(), name->text());
        QImage whole(ink.size().toSize() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter p(&whole);
        p.setFont(name->font());
        p.setPen(Qt::black);
        p.drawText(QPointF(20 - ink.left(), 20 - ink.top()), name->text());
        p.end();
        EXPECT_GE(inkPixels(shown), inkPixels(whole) * 97 / 100) << surah;
    }
    HostLanguage::setProvider({});
    delete sheet;
}

TEST_F(ViewsTest, DeletingFromTheSheetClearsTheRow) {
    makeAudio();
    placeSurahAyahs(1, "x");
    runTask(audio->_updateDownloadedAyahsMap());
    AyahsAudioWidget bar(style(), false); // installs the sheet for playback
    Q_UNUSED(bar);
    auto task = showAyahDownloadBottomSheet(&window, style(), 1, false, downloadStyle());
    QPointer<RecitationModal> modal = openModal();
    ASSERT_TRUE(modal);
    auto *sheet = modal->findChild<AyahDownloadManagerSheet *>();
    ASSERT_TRUE(sheet && sheet->header());
    SurahDownloadRow *row = sheet->row(1);
    ASSERT_TRUE(row->isComplete());
    row->button()->tap();
    ASSERT_TRUE(waitUntil([&] { return row->count() == 0; }));
    EXPECT_EQ(row->button()->kind(), DownloadedAndDeleteWidget::Kind::download);
    EXPECT_FALSE(QFileInfo::exists(docs(audio->_ayahFileNameFor(1, 1))));
    modal->close();
    runTask(std::move(task));
}

// Counts what the controller asks of the network.
class CountingNetwork : public FailingNetwork {
  public:
    using FailingNetwork::FailingNetwork;
    int requests = 0;

  protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
        ++requests;
        return FailingNetwork::createRequest(op, request, data);
    }
};

// Play on the bar opens the download sheet; the surah's download starts
// there and the sheet is closed while it runs, as a user does. A failure
// that every other file would meet too (no host of that name, a host that
// refuses or does not answer) ends the download at its first request and is
// told once, on the bar; a file missing on the server does not stop the
// others. Either way the bar's play button comes back when it ends.
TEST_F(ViewsTest, ASurahDownloadThatCannotReachItsHostStopsAtOnceAndTheBarPlaysAgain) {
    // A loopback port nothing listens on any more: the host refuses.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ReadersConstants::applyOverrides(
        QStringLiteral(R"({"hosts": {"ayah": "https://127.0.0.1:%1/"}})").arg(port).toUtf8());
    HostLanguage::setProvider([] { return false; });
    const auto restore = qScopeGuard([] {
        ReadersConstants::resetToBuiltIn();
        HostLanguage::setProvider({});
    });
    CountingNetwork *network = nullptr;
    std::optional<QCoro::Task<void>> download;
    makeAudio([&](AudioEnvironment &e) {
        e.network = [&network](QObject *owner) { return network = new CountingNetwork(owner); };
        e.showAyahDownloadSheet = [&](QWidget *context, int surah) -> QCoro::Task<void> {
            download.emplace(audio->startDownloadAyahSurah(surah, context));
            co_return;
        };
    });
    quran->state.isPlayExpanded.set(true);
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    const int ayahs = int(quran->surahs.at(0).ayahs.size());
    struct Case {
        const char *what;
        QNetworkReply::NetworkError error; // NoError: the request goes to the closed port
        int status;
        int requests;
        std::optional<PlaybackFailure> told; // on the bar, when the download stopped
    };
    const Case cases[] = {
        {"no host of that name", QNetworkReply::HostNotFoundError, 0, 1, PlaybackFailure::offline},
        {"a host that refuses", QNetworkReply::NoError, 0, 1, PlaybackFailure::unreachable},
        {"a host that does not answer", QNetworkReply::TimeoutError, 0, 1, PlaybackFailure::unreachable},
        {"a file missing on the server", QNetworkReply::ContentNotFoundError, 404, ayahs, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toasts.clear();
        download.reset();
        audio->state.playbackError.set(QString());
        audio->network();
        ASSERT_NE(network, nullptr);
        network->error = c.error;
        network->status = c.status;
        network->requests = 0;
        audio->state.currentAyahUQNumber.set(quran->surahs.at(0).ayahs.first().ayahUQNumber);
        ASSERT_EQ(bar->playButton()->mode(), PlayAyahWidget::Mode::play);
        bar->playButton()->tap();
        ASSERT_TRUE(waitUntil([&] { return download && !audio->state.playbackError.value().isEmpty(); }));
        runTask(std::move(*download));
        EXPECT_EQ(network->requests, c.requests);
        EXPECT_FALSE(audio->state.isDownloading.value());
        EXPECT_TRUE(waitUntil([&] { return bar->playButton()->mode() == PlayAyahWidget::Mode::play; }))
            << "the play button stays a progress ring";
        EXPECT_NE(bar->seekBar()->form(), AyahSliderWidget::Form::downloading);
        // Every file is still missing, and the sheet's row says so.
        EXPECT_TRUE(audio->batchFailure(1).startsWith(QStringLiteral("%1 ayah(s) ").arg(ayahs)))
            << audio->batchFailure(1).toStdString();
        // Told once: on the bar that is on screen, not in a floating message as well.
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QStringLiteral(" | ")).toStdString();
        if (c.told)
            EXPECT_EQ(bar->messageLine()->text(), AudioCtrl::failureText(*c.told));
    }
}

TEST_F(ViewsTest, PlayFromHereWithMissingFilesOpensTheSheet) {
    makeAudio();
    installAyahDownloadSheet();
    const int first = quran->surahs.at(1).ayahs.first().ayahUQNumber;
    auto *context = new QWidget(&window);
    context->show();
    auto task = audio->playAyah(context, first, false);
    ASSERT_TRUE(waitUntil([&] { return openModal() != nullptr; }));
    auto *sheet = openModal()->findChild<AyahDownloadManagerSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->surahToShow(), 2);
    openModal()->close();
    runTask(std::move(task));
    EXPECT_FALSE(audio->state.isPlaying.value()); // closed with files missing: nothing plays
}

} // namespace

// A track at rest keeps its length on the bar: paused midway, and played to
// its end (where mpv no longer knows the duration), which rests at the end.
TEST_F(ViewsTest, TheBarKeepsTheLengthOfATrackAtRest) {
    monitor.set({QStringLiteral("none")});
    writeFile(ReadersConstants::localSurahPath(docsDir.path(), ReadersConstants::surahReader(0), 1),
              toneBytes(3.0));
    makeAudio();
    quran->state.isPlayExpanded.set(true);
    auto *bar = new AyahsAudioWidget(style(), false, &window);
    bar->show();
    MpvPlayer *player = audio->state.audioPlayer;
    const QString length = PackageSliderWidget::timeLabel(3000);
    for (const bool toTheEnd : {false, true}) {
        SCOPED_TRACE(toTheEnd ? "played to its end" : "paused midway");
        runTask(audio->startDownloadOrPlayExistsSurah());
        if (toTheEnd) {
            ASSERT_TRUE(waitUntil(
                [&] { return player->processingState() == MpvPlayer::ProcessingState::completed; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return player->positionMs() > 1000; }));
            audio->pausePlayer();
        }
        EXPECT_FALSE(audio->state.isPlaying.value());
        PackageSliderWidget *slider = bar->seekBar()->slider();
        ASSERT_TRUE(slider);
        EXPECT_NEAR(slider->maximum(), 3000, 200);
        EXPECT_EQ(slider->labels().value(1), length);
        if (toTheEnd) {
            EXPECT_EQ(slider->sliderValue(), slider->maximum());
            EXPECT_EQ(slider->labels().value(0), length);
        }
    }
}

#include "core/speech/whisper_model_store.h"
#include "features/recordings/feedback_sheet.h"
#include "features/recordings/recordings_common.h"
#include "features/recordings/trim_sheet.h"
#include "features/recordings/video_sheet.h"
#include "tests/features/recordings/recordings_fixture.h"

#include "widgets/kit_style.h"

#include <QCoroTask>
#include <QImage>
#include <QPushButton>

namespace {

class TrimTest : public RecordingsFixture {};

TEST_F(TrimTest, SaveButtonNeedsTwoHundredMilliseconds) {
    Recording source = make("1", "take", 3000);
    auto *sheet = new TrimSheet(window.get(), source, store.get());
    EXPECT_DOUBLE_EQ(sheet->total(), 3000);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    sheet->setSelection(1000, 1199);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->setSelection(1000, 1200);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    sheet->deleteLater();

    // An unknown length: a 0..1 ms range that can never be saved.
    source.durationMs = 0;
    auto *empty = new TrimSheet(window.get(), source, store.get());
    EXPECT_DOUBLE_EQ(empty->total(), 1);
    EXPECT_DOUBLE_EQ(empty->end(), 1);
    EXPECT_FALSE(empty->saveButton()->isEnabled());
    empty->deleteLater();
}

TEST_F(TrimTest, ClipsLandBesideOwnTakesButNeverInTheDecodingCache) {
    const Recording own = make("1", "take", 3000);
    store->add(own);
    qint64 now = 1800000000000LL;
    auto clock = [&now] { return now++; };

    auto *sheet = new TrimSheet(window.get(), own, store.get(), clock);
    QCoro::waitFor(sheet->_save());
    ASSERT_EQ(store->items().size(), 2);
    const Recording clip = store->items().first();
    EXPECT_EQ(clip.id, "1800000000000");
    EXPECT_EQ(QFileInfo(clip.filePath).fileName(), "rec_1800000000000.wav");
    EXPECT_EQ(QFileInfo(clip.filePath).absolutePath(), QFileInfo(own.filePath).absolutePath());
    EXPECT_EQ(clip.title, QStringLiteral("take ✂️"));
    EXPECT_EQ(clip.durationMs, 3000);
    EXPECT_FALSE(clip.favorite);

    // A clip of a clip gets a second mark; a part of it the right length.
    auto *again = new TrimSheet(window.get(), clip, store.get(), clock);
    again->setSelection(500, 1750);
    QCoro::waitFor(again->_save());
    EXPECT_EQ(store->items().first().title, QStringLiteral("take ✂️ ✂️"));
    EXPECT_EQ(store->items().first().durationMs, 1250);

    // A saved recitation's decoded copy lives in the cache: its clip goes
    // to the recordings folder and keeps the kind.
    Recording decoded = make("9", "saved", 2000, "saved");
    decoded.filePath = writeFile(dir.filePath("cache/saved_wav/x_1234.wav"), tone(2));
    auto *fromCache = new TrimSheet(window.get(), decoded, store.get(), clock);
    EXPECT_EQ(fromCache->clipFolder(), store->folder());
    QCoro::waitFor(fromCache->_save());
    EXPECT_EQ(QFileInfo(store->items().first().filePath).absolutePath(),
              QFileInfo(store->folder()).absoluteFilePath());
    EXPECT_EQ(store->items().first().kind, "saved");
    QTest::qWait(10);
}

TEST_F(TrimTest, UnreadableSourceRegistersNothing) {
    Recording broken = make("1", "take", 3000);
    writeFile(broken.filePath, "RIFF....WAVE");
    auto *sheet = new TrimSheet(window.get(), broken, store.get());
    QCoro::waitFor(sheet->_save());
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Could not trim."));
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    sheet->deleteLater();
}

TEST(FeedbackSheetBands, ScoreColours) {
    const QColor error(Qt::red);
    EXPECT_EQ(FeedbackSheet::bandColor(100, error), QColor(0x1B, 0x6B, 0x52));
    EXPECT_EQ(FeedbackSheet::bandColor(90, error), QColor(0x1B, 0x6B, 0x52));
    EXPECT_EQ(FeedbackSheet::bandColor(89, error), QColor(0xCD, 0xAD, 0x80));
    EXPECT_EQ(FeedbackSheet::bandColor(70, error), QColor(0xCD, 0xAD, 0x80));
    EXPECT_EQ(FeedbackSheet::bandColor(69, error), error);
}

class FeedbackSheetTest : public RecordingsFixture {};

TEST_F(FeedbackSheetTest, ResultsAndRefusals) {
    auto *sheet = new FeedbackSheet(window.get(), make("1", "take"));
    EXPECT_TRUE(sheet->isLoading());
    FeedbackResult all;
    all.ok = true;
    all.expected = QString::fromUtf8("واحد اثنان");
    all.words = {{QString::fromUtf8("واحد"), true}, {QString::fromUtf8("اثنان"), true}};
    sheet->showResult(all);
    QTest::qWait(5);
    auto text = [&](const char *name) {
        auto *l = sheet->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    };
    EXPECT_EQ(text("feedbackCorrect"), "Correct: 2 of 2");
    EXPECT_EQ(text("feedbackMissed"), QStringLiteral("Mashallah — complete!"));
    EXPECT_EQ(text("feedbackHeard"), QStringLiteral("—"));
    EXPECT_FALSE(text("feedbackWords").contains("underline"));
    sheet->deleteLater();

    // A saved reciter's MP3: the analysis's own message, in the interface language.
    Recording mp3 = make("2", "saved", 1000, "saved");
    mp3.filePath = writeFile(dir.filePath("a.mp3"), "ID3");
    for (const char *lang : {"en", "ar"}) {
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(lang)));
        auto *refused = new FeedbackSheet(window.get(), mp3);
        QCoro::waitFor(refused->_run());
        EXPECT_FALSE(refused->isLoading());
        auto *error = refused->findChild<QLabel *>("feedbackError");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->text(), lang == std::string("ar")
                                     ? RecitationFeedback::kWavOnly
                                     : "Feedback is available for new recordings only (WAV).");
        refused->deleteLater();
        QTest::qWait(5);
    }
    l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
}

TEST_F(FeedbackSheetTest, AnalysesOnOpeningAndDropsALateResult) {
    // The stand-in engine answers after a pause, as a real one would.
    QFile scriptFile(dir.filePath("script.txt"));
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write("delay 300 واحد ثلاثة\ndelay 300 واحد\n");
    scriptFile.close();
    qputenv("NURAVO_FAKE_ENGINE_SCRIPT", dir.filePath("script.txt").toUtf8());
    WhisperModelStore::Config config;
    config.directory = dir.path();
    config.baseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); }; // never downloads
    WhisperModelStore models(config);
    QFile model(dir.filePath(QString::fromLatin1(WhisperModelStore::kModelFileName)));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.resize(WhisperModelStore::kMinimumBytes));
    RecitationFeedback::Seams seams;
    seams.modelStore = &models;
    seams.tempDir = dir.filePath("fb");
    QDir().mkpath(seams.tempDir);
    seams.expectedText = [](int, int) { return QString::fromUtf8("واحد اثنان ثلاثة"); };
    RecitationFeedback feedback(seams);

    auto *sheet = new FeedbackSheet(window.get(), make("1", "take"), &feedback);
    QCoro::waitFor(sheet->_run());
    ASSERT_TRUE(sheet->result() && sheet->result()->ok);
    auto *words = sheet->findChild<QLabel *>("feedbackWords");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text().count("underline"), 1);
    EXPECT_EQ(sheet->findChild<QLabel *>("feedbackCorrect")->text(), "Correct: 2 of 3");
    sheet->dismiss();

    // Closed while the engine still works: the result goes nowhere.
    auto *early = new FeedbackSheet(window.get(), make("2", "take"), &feedback);
    QCoro::Task<> running = early->_run();
    early->dismiss();
    QCoro::waitFor(std::move(running));
    QTest::qWait(20);
    EXPECT_TRUE(window->findChildren<FeedbackSheet *>().isEmpty());
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_TRUE(QDir(seams.tempDir).isEmpty());
}

class VideoTest : public RecordingsFixture {};

TEST_F(VideoTest, CreateAndShareReportsTheUnsupportedPlatform) {
    EXPECT_EQ(VideoMaker::make(1920, QByteArray("png"), dir.filePath("out.mp4"), std::nullopt, "/no/such.wav",
                               1080),
              std::optional<QString>(QStringLiteral("unsupported platform")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.mp4")));

    Recording take = make("1", "take");
    take.ayahNumber = 0; // a whole surah shows its title
    auto *sheet = new VideoSheet(window.get(), take);
    EXPECT_EQ(sheet->ayahText(), "take");
    QCoro::Task<> first = sheet->_generate();
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_EQ(snackText(), QStringLiteral("Creating the video…"));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    QCoro::waitFor(sheet->_generate()); // ignored while busy
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_EQ(snackText(), QStringLiteral("Could not create video.\nunsupported platform"));
    EXPECT_TRUE(QDir(VideoSheet::clipsFolder()).entryList({"*.mp4"}).isEmpty());
    sheet->deleteLater();

    Recording mp3 = take;
    mp3.filePath = dir.filePath("a.mp3");
    auto *refused = new VideoSheet(window.get(), mp3);
    QCoro::waitFor(refused->_generate());
    EXPECT_EQ(snackText(), QStringLiteral("Video is available for new (WAV) recordings only."));
    refused->deleteLater();
    QTest::qWait(5);
}

TEST_F(VideoTest, FormatsBackgroundsAndCapture) {
    auto *sheet = new VideoSheet(window.get(), make("1", "take"));
    sheet->selectFormat(2);
    QSize box = sheet->previewBox()->size();
    EXPECT_GT(box.width(), box.height());
    EXPECT_LE(box.height(), 320);
    sheet->selectFormat(0);
    box = sheet->previewBox()->size();
    EXPECT_EQ(box.height(), 320);
    const QImage frame = QImage::fromData(sheet->card()->capturePng(3));
    EXPECT_EQ(frame.size(), QSize(1080, 1920));

    // An image replaces the gradient's mark; choosing a gradient drops it.
    const QString image = dir.filePath("bg.png");
    QImage(40, 40, QImage::Format_RGB32).save(image);
    sheet->setImage(image);
    EXPECT_FALSE(sheet->swatch(0)->property("chosen").toBool());
    EXPECT_TRUE(sheet->removeButton()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->caption()->text(), QStringLiteral("Your image is set as the background"));
    sheet->clearCustom();
    EXPECT_TRUE(sheet->swatch(0)->property("chosen").toBool());
    sheet->setImage(image);
    sheet->selectGradient(3);
    EXPECT_FALSE(sheet->imagePath().has_value());
    EXPECT_TRUE(sheet->swatch(3)->property("chosen").toBool());
    EXPECT_FALSE(sheet->removeButton()->isVisibleTo(sheet));
    sheet->deleteLater();
    QTest::qWait(5);
}

// The English sheet speaks English: its formats' names and its main
// button, whose "&" shows as written.
TEST_F(VideoTest, FormatsAndTheMainButtonInTheInterfacesLanguage) {
    auto *sheet = new VideoSheet(window.get(), make("1", "take"));
    QStringList chips;
    for (int i = 0; i < VideoSheet::formats().size(); ++i)
        chips << sheet->findChild<QPushButton *>(QStringLiteral("formatChip%1").arg(i))->text();
    EXPECT_EQ(chips, (QStringList{"Reels/Story 9:16", "Square 1:1", "YouTube 16:9"}));
    QStringList buttons;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        buttons << Kit::shownText(b->text());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Create & share"))) << buttons.join(" | ").toStdString();
    sheet->deleteLater();
    QTest::qWait(5);
}

TEST_F(VideoTest, SweepRemovesOnlyDayOldClips) {
    const QString folder = dir.filePath("clips");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char *name;
        qint64 ageSecs;
        bool kept;
    };
    const QList<Case> cases{
        {"clip_1_9-16_1.mp4", 86'400 + 60, false},
        {"clip_2_1-1_2.mp4", 86'400 - 60, true},
        {"clip_3.MP4", 90'000, true},
        {"other.mp4", 90'000, true},
        {"clip_4.mp4.part", 90'000, true},
    };
    for (const Case &c : cases) {
        QFile f(writeFile(QDir(folder).filePath(c.name), "x"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-c.ageSecs), QFileDevice::FileModificationTime));
    }
    QDir(folder).mkdir("clip_dir.mp4");
    VideoSheet::_sweepOldClips(folder, now);
    for (const Case &c : cases)
        EXPECT_EQ(QFile::exists(QDir(folder).filePath(c.name)), c.kept) << c.name;
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("clip_dir.mp4")).isDir());
    VideoSheet::_sweepOldClips(dir.filePath("missing"), now); // never fails
}

} // namespace

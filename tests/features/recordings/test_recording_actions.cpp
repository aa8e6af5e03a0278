#include "core/audio/audio_decode.h"
#include "features/recordings/recording_actions.h"
#include "tests/features/recordings/recordings_fixture.h"
#include "widgets/modal_overlay.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

using namespace RecordingActions;

TEST(SaveCopyNaming, SuggestedNamesAndExtensions) {
    struct Case {
        const char *surahName;
        const char *path;
        const char *expected;
    };
    const QList<Case> cases{
        {"الفاتحة", "/r/rec_1.wav", "الفاتحة.wav"}, {" \\/:*?\"<>| ", "/r/a.mp3", "_________.mp3"},
        {"", "/r/rec_1.wav", "recitation.wav"},     {"   ", "/r/rec_1.wav", "recitation.wav"},
        {"يس\n\t1", "/r/x.wav", "يس__1.wav"},       {"الملك", "/r/noextension", "الملك.m4a"},
    };
    for (const Case &c : cases) {
        Recording r;
        r.surahName = QString::fromUtf8(c.surahName);
        r.filePath = QString::fromUtf8(c.path);
        EXPECT_EQ(suggestedFileName(r), QString::fromUtf8(c.expected)) << c.surahName;
    }
    EXPECT_EQ(withExtension("/home/me/copy", "wav"), "/home/me/copy.wav");
    EXPECT_EQ(withExtension("/home/me/copy.WAV", "wav"), "/home/me/copy.WAV");
    EXPECT_EQ(withExtension("/home/me/copy.wav.txt", "wav"), "/home/me/copy.wav.txt.wav");
}

class ActionsTest : public RecordingsFixture {
  protected:
    Dialogs saved;
    QString chosen;
    QStringList asked;
    void SetUp() override {
        RecordingsFixture::SetUp();
        saved = dialogs();
        dialogs().saveFile = [this](QWidget *, const QString &, const QString &suggested) {
            asked << suggested;
            return chosen;
        };
    }
    void TearDown() override {
        dialogs() = saved;
        RecordingsFixture::TearDown();
    }
    // Answers the dialog the action opens once it is shown.
    void answerLater(const char *overlayName, const char *button, const QString &text = {}) {
        QTimer::singleShot(20, window.get(), [this, overlayName, button, text] {
            auto *overlay = window->findChild<ModalOverlay *>(QString::fromLatin1(overlayName));
            ASSERT_TRUE(overlay);
            if (auto *field = overlay->findChild<QLineEdit *>("dialogField"); field && !text.isNull())
                field->setText(text);
            overlay->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        });
    }
};

TEST_F(ActionsTest, SaveACopyWhereTheUserChooses) {
    Recording r = make("1", "take");
    chosen = dir.filePath("copy");
    QCoro::waitFor(saveCopy(window.get(), r));
    EXPECT_EQ(asked, QStringList{QString::fromUtf8("الفاتحة.wav")});
    QFile copy(dir.filePath("copy.wav"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QFile source(r.filePath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
    EXPECT_EQ(snackText(), "Recitation saved.");

    chosen.clear(); // cancelled: nothing happens
    asked.clear();
    QCoro::waitFor(saveCopy(window.get(), r));
    EXPECT_EQ(asked.size(), 1);

    chosen = dir.filePath("no/such/folder/copy.wav");
    QCoro::waitFor(saveCopy(window.get(), r));
    EXPECT_EQ(snackText(), "Could not save.");

    QFile::remove(r.filePath);
    asked.clear();
    QCoro::waitFor(share(window.get(), r));
    EXPECT_EQ(snackText(), "The file is missing.");
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ActionsTest, ShareCaptionCarriesTheDedication) {
    Recording r = make("1", "take");
    r.dedication = QString::fromUtf8("  لروح والدي ");
    EXPECT_EQ(shareCaption(r), QString::fromUtf8("الفاتحة • a recitation via Nuravo\nلروح والدي"));
    r.dedication = "  ";
    EXPECT_EQ(shareCaption(r), QString::fromUtf8("الفاتحة • a recitation via Nuravo"));
}

TEST_F(ActionsTest, DeleteStopsThePlayerBeforeTheFileGoes) {
    const Recording r = make("1", "take");
    store->add(r);
    ASSERT_TRUE(player->toggle(r.id, r.filePath));
    bool fileAtStop = false;
    fake->onStop = [&] { fileAtStop = QFile::exists(r.filePath); };

    answerLater("deleteDialog", "alertCancel");
    QCoro::waitFor(remove(window.get(), r));
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_TRUE(player->isActive(r.id));

    answerLater("deleteDialog", "alertConfirm");
    QCoro::waitFor(remove(window.get(), r));
    fake->onStop = nullptr;
    EXPECT_TRUE(fileAtStop);
    EXPECT_FALSE(player->activeId.has_value());
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(QFile::exists(r.filePath));
}

// Every entry of a card's menu shows its whole label, in both languages.
TEST_F(ActionsTest, CardMenuShowsWholeLabels) {
    const Recording r = make("1", "take");
    store->add(r);
    auto *card = new QWidget(window.get());
    window->layout()->addWidget(card);
    for (const char *lang : {"en", "ar"}) {
        l10n::setCurrentLocale(QLocale(QString::fromLatin1(lang)));
        QPointer<QWidget> menu = openMenu(card, r);
        ASSERT_TRUE(menu);
        QTRY_VERIFY(menu->isVisible());
        const QList<QPushButton *> entries = menu->findChildren<QPushButton *>(QRegularExpression("^menu_"));
        EXPECT_FALSE(entries.isEmpty());
        for (QPushButton *b : entries)
            for (QLabel *label : b->findChildren<QLabel *>())
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << lang << " " << label->text().toStdString();
        menu->close();
        QTRY_VERIFY(!menu);
    }
}

TEST_F(ActionsTest, RenameAndDedicate) {
    store->add(make("1", "take"));
    answerLater("textDialog", "dialogSave", "   ");
    QCoro::waitFor(rename(window.get(), store->items().first()));
    EXPECT_EQ(store->items().first().title, "take");
    answerLater("textDialog", "dialogSave", "  new name ");
    QCoro::waitFor(rename(window.get(), store->items().first()));
    EXPECT_EQ(store->items().first().title, "new name");

    answerLater("textDialog", "dialogSave", QString::fromUtf8("صدقة جارية"));
    QCoro::waitFor(dedicate(window.get(), store->items().first()));
    EXPECT_EQ(store->items().first().dedication, QString::fromUtf8("صدقة جارية"));
    answerLater("textDialog", "dialogCancel");
    QCoro::waitFor(dedicate(window.get(), store->items().first()));
    EXPECT_EQ(store->items().first().dedication, QString::fromUtf8("صدقة جارية"));
    answerLater("textDialog", "dialogSave", "");
    QCoro::waitFor(dedicate(window.get(), store->items().first()));
    EXPECT_TRUE(store->items().first().dedication.isEmpty());
}

TEST_F(ActionsTest, NonWavTakeIsDecodedOnceAndItsLengthFilledOnce) {
    // A known WAV opens at once, unread.
    const Recording wav = make("1", "take", 2000);
    std::optional<Recording> ready = QCoro::waitFor(studioReady(window.get(), wav));
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, wav);

    const QString mp3 = dir.filePath("Documents/saved_recitations/afs_001.mp3");
    QDir().mkpath(QFileInfo(mp3).absolutePath());
    ASSERT_EQ(
        QProcess::execute("sox", {"-q", "-n", "-r", "44100", "-c", "2", mp3, "synth", "1.5", "sine", "440"}),
        0);
    Recording saved = make("2", "saved", 0, "saved");
    saved.filePath = mp3;
    saved.durationMs = 0;
    store->add(saved);
    const int before = AudioDecodeNative::instance().decodings();
    int durationWrites = 0;
    QObject::connect(store.get(), &RecordingStore::changed, [&] { ++durationWrites; });

    ready = QCoro::waitFor(studioReady(window.get(), saved));
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->filePath.endsWith(".wav"));
    EXPECT_NEAR(double(ready->durationMs), 1500, 100); // the encoder pads a little
    const Recording stored = store->items().first();
    EXPECT_EQ(stored.filePath, mp3);
    EXPECT_EQ(stored.durationMs, ready->durationMs);
    EXPECT_EQ(durationWrites, 1);

    // Again, from the stored record: the cached decoding, nothing written.
    const std::optional<Recording> again = QCoro::waitFor(studioReady(window.get(), stored));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->filePath, ready->filePath);
    EXPECT_EQ(AudioDecodeNative::instance().decodings(), before + 1);
    EXPECT_EQ(durationWrites, 1);

    Recording broken = saved;
    broken.filePath = writeFile(dir.filePath("bad.mp3"), "not audio");
    EXPECT_FALSE(QCoro::waitFor(studioReady(window.get(), broken)).has_value());
    EXPECT_EQ(snackText(), "Could not prepare the file for the studio.");
}

} // namespace

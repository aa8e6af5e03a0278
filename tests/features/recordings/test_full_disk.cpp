#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/desktop/startup_launch.h"
#include "core/recording/recorder_service.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/voice_aliases.h"
#include "features/recordings/recording_actions.h"
#include "tests/features/recordings/recordings_fixture.h"
#include "tests/support/backend/test_backend.h"
#include "tests/support/file_size_limit.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>
#include <optional>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

QString arabicDigits(int n) {
    QString out;
    for (QChar c : QString::number(n))
        out += QChar(0x0660 + (c.unicode() - '0'));
    return out;
}

// Collects the warnings logged while it lives.
class WarningLog {
  public:
    WarningLog() {
        s_lines.clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    s_lines << text;
            });
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    bool contains(const QString &part) const {
        return std::any_of(s_lines.cbegin(), s_lines.cend(),
                           [&](const QString &l) { return l.contains(part); });
    }

  private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class NoDebounce : public DebounceTimer {
  public:
    void restart(std::chrono::milliseconds, std::function<void()>) override {}
};

class Microphone : public PcmSource {
  public:
    Sink sink;
    bool hasPermission() const override { return true; }
    bool start(Sink s) override {
        sink = std::move(s);
        return true;
    }
    void stop() override { sink = nullptr; }
};

class FullDiskTest : public RecordingsFixture {
  protected:
    TestBackend backend;
    ApiClient client;
    void SetUp() override {
        RecordingsFixture::SetUp();
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        prefs.setString("api_base_url", backend.baseUrl());
        ArabicNormalizer::setAliasVariants({});
    }
    void TearDown() override {
        ArabicNormalizer::setAliasVariants({});
        RecordingsFixture::TearDown();
    }
    std::unique_ptr<VoiceAliases> aliases() {
        auto a = std::make_unique<VoiceAliases>(&client, &prefs);
        a->setAssetPath(dir.filePath("no-asset.json"));
        a->setDataFolder(dir.filePath("support"));
        a->setSaveTimer(std::make_unique<NoDebounce>());
        return a;
    }
};

// When the disk fills up under a writer, the file it replaces stays exactly
// as it was and the writer says that it failed; nothing is left cut short.
TEST_F(FullDiskTest, EveryWriterKeepsThePreviousFileAndSaysItFailed) {
    const QString recordings = store->folder();
    const QByteArray take = tone(4); // 384,044 bytes
    std::unique_ptr<VoiceAliases> learned = aliases();
    std::optional<StartupLaunch> autostart;
    Recording recording;
    Microphone *microphone = new Microphone;
    RecorderService recorder(std::unique_ptr<PcmSource>(microphone), dir.filePath("takes"),
                             [] { return QDateTime::fromMSecsSinceEpoch(1'765'000'000'000); });

    struct Writer {
        const char *name;
        QString path;
        rlim_t limit; // below the size of what the writer would put there
        std::function<void()> arrange;
        std::function<bool()> failedAndSaidSo;
    };
    const Writer writers[] = {
        {"this device's own takes", QDir(recordings).filePath(RecordingStore::kOwnTakesFile), 4096,
         [&] {
             for (int i = 1; i <= 40; ++i)
                 ASSERT_TRUE(store->add(make(QString::number(i), QStringLiteral("تلاوة %1").arg(i), 100)));
             // The next load finds one more take to keep.
             QList<Recording> list = store->items();
             list.prepend(make("41", "تلاوة 41", 100));
             prefs.setString(RecordingStore::kKey, Recording::encodeList(list));
         },
         [&] {
             WarningLog log;
             RecordingStore next(&prefs, recordings);
             next.load();
             return log.contains("could not save the list of own takes");
         }},
        {"a trimmed take", QDir(recordings).filePath("rec_9_trim.wav"), 65536,
         [&] {
             writeFile(QDir(recordings).filePath("rec_9.wav"), take);
             writeFile(QDir(recordings).filePath("rec_9_trim.wav"), tone(0.5));
         },
         [&] {
             return !WavUtil::trimFile(QDir(recordings).filePath("rec_9.wav"),
                                       QDir(recordings).filePath("rec_9_trim.wav"), 0, 3900);
         }},
        {"a recorded take", dir.filePath("takes/rec_1765000000000.wav"), 65536, [] {},
         [&] {
             if (recorder.start())
                 return false;
             microphone->sink(QByteArrayView(take).sliced(44));
             return !recorder.stop();
         }},
        {"learned voice aliases", dir.filePath("support/voice_aliases_learned.json"), 256,
         [&] {
             writeFile(dir.filePath("support/voice_aliases_learned.json"), R"({"قل":["قول"]})");
             for (int i = 0; i < 40; ++i)
                 learned->learn(QStringLiteral("كلمه") + arabicDigits(i),
                                QStringLiteral("قل") + arabicDigits(i));
         },
         [&] { return !learned->saveLearned(); }},
        {"served voice aliases", dir.filePath("support/voice_aliases.json"), 1024,
         [&] {
             writeFile(dir.filePath("support/voice_aliases.json"), R"({"قل":["قول"]})");
             ArabicNormalizer::setAliasVariants({});
             QJsonObject served;
             for (int i = 0; i < 200; ++i)
                 served.insert(QStringLiteral("كلمه") + arabicDigits(i),
                               QJsonArray{QStringLiteral("سماوات")});
             backend.voiceAliasesFile = QJsonDocument(served).toJson();
         },
         [&] {
             std::unique_ptr<VoiceAliases> fresh = aliases();
             QCoro::waitFor(fresh->refreshFromServer());
             return ArabicNormalizer::aliasVariants().isEmpty(); // the cut file was never loaded
         }},
        {"a saved copy of a recording", dir.filePath("export/الفاتحة.wav"), 65536,
         [&] {
             recording = make("50", "تلاوة");
             writeFile(dir.filePath("export/الفاتحة.wav"), "the user's earlier copy");
             RecordingActions::dialogs().saveFile = [this](QWidget *, const QString &, const QString &) {
                 return dir.filePath("export/الفاتحة.wav");
             };
         },
         [&] {
             // The user agrees to replace the earlier copy.
             QTimer answer;
             QObject::connect(&answer, &QTimer::timeout, [&] {
                 if (auto *ask = window->findChild<QWidget *>("replaceDialog"))
                     if (auto *yes = ask->findChild<QPushButton *>("alertConfirm")) {
                         answer.stop();
                         yes->click();
                     }
             });
             answer.start(5);
             QCoro::waitFor(RecordingActions::saveCopy(window.get(), recording));
             return snackText() == "Could not save.";
         }},
        {"the autostart entry", dir.filePath("autostart/nuravo.desktop"), 64,
         [&] {
             writeFile(dir.filePath("autostart/nuravo.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Nuravo\nExec=\"/old/nuravo\" --autostart\n");
             autostart.emplace("Nuravo", "/opt/nuravo/bin/nuravo", dir.filePath("autostart"));
         },
         [&] { return !autostart->setEnabled(true); }},
    };
    const RecordingActions::Dialogs dialogs = RecordingActions::dialogs();
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        w.arrange();
        const QByteArray before = readAll(w.path);
        bool said = false;
        {
            FileSizeLimit full(w.limit);
            ASSERT_TRUE(full.active());
            said = w.failedAndSaidSo();
        }
        EXPECT_TRUE(said);
        EXPECT_EQ(readAll(w.path), before);
    }
    RecordingActions::dialogs() = dialogs;
}

} // namespace

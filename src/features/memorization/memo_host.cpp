#include "features/memorization/memo_host.h"

#include "core/l10n/l10n.h"

#include "core/memorization/difficult_ayahs_store.h"
#include "core/reading/surah_table.h"
#include "core/recording/recorder_service.h"
#include "core/recording/recording_player.h"
#include "core/recording/recording_store.h"
#include "core/settings/app_settings.h"
#include "core/speech/whisper_model_store.h"
#include "core/speech/whisper_recitation_source.h"
#include "features/reader/reader_mushaf.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"

#include <QTimer>

namespace {
std::function<std::unique_ptr<MemoHost>()> &factory() {
    static std::function<std::unique_ptr<MemoHost>()> fn;
    return fn;
}

class DefaultHost : public MemoHost {
  public:
    std::unique_ptr<ReaderMushaf> makeMushaf() override { return makeSurafolioReaderMushaf(); }
    QuranCtrl *mask() override {
        try {
            return &Surafolio::quranCtrl();
        } catch (...) {
            return nullptr;
        }
    }
    QString packageSurahName(int surah) override { return Surafolio::instance().getSurahInfo(surah).name; }
    QCoro::Task<bool> requestMicrophone() override { co_return true; }
    bool smartRecitation(const QWidget *context) override {
        AppScope *scope = AppScope::of(context);
        return scope && scope->settings() && scope->settings()->smartRecitation();
    }
    QFuture<bool> modelDownloaded() override { return WhisperModelStore::instance().isDownloaded(); }
    std::shared_ptr<RecitationSource> source(bool useModel, bool pauseOnly) override {
        if (!useModel)
            return nullptr;
        WhisperSourceOptions options;
        options.pauseOnly = pauseOnly;
        return std::make_shared<WhisperRecitationSource>(options);
    }
    DifficultAyahsStore &difficultAyahs() override { return DifficultAyahsStore::instance(); }
    std::optional<QString> recorderStart() override { return RecorderService::instance().start(); }
    std::optional<Take> recorderStop() override { return RecorderService::instance().stop(); }
    void recorderCancel() override { RecorderService::instance().cancel(); }
    bool addRecording(const Recording &r) override { return RecordingStore::instance().add(r); }
    void playerToggle(const QString &id, const QString &path) override {
        RecordingPlayer::instance().toggle(id, path);
    }
    void playerStop() override { RecordingPlayer::instance().stop(); }
    bool playerPlaying(const QString &id) const override {
        const RecordingPlayer &p = RecordingPlayer::instance();
        return p.isActive(id) && p.isPlaying;
    }
    QObject *playerNotifier() override { return &RecordingPlayer::instance(); }
};
} // namespace

void MemoHost::after(int ms, QObject *context, std::function<void()> fn) {
    QTimer::singleShot(ms, context, std::move(fn));
}

std::unique_ptr<MemoHost> MemoHost::make() {
    if (factory())
        return factory()();
    return std::make_unique<DefaultHost>();
}

void MemoHost::setFactory(std::function<std::unique_ptr<MemoHost>()> fn) {
    factory() = std::move(fn);
}

QString memoSurahName(MemoHost &host, int surah) {
    try {
        const QString name = host.packageSurahName(surah);
        if (!name.isEmpty())
            return name;
    } catch (...) {
    }
    return QStringLiteral("سورة ") + l10n::number(surah);
}

QString memoSurahShownName(MemoHost &host, int surah) {
    if (l10n::isArabic())
        return memoSurahName(host, surah);
    return surah >= 1 && surah <= int(surahTable.size())
               ? surahTable[size_t(surah - 1)].englishName.toString()
               : QStringLiteral("Surah %1").arg(surah);
}

#include "features/memorization/memo_common.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/theme/app_theme.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/voice_follow_controller.h"
#include "features/memorization/memo_host.h"
#include "features/reader/reader_mushaf.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "widgets/app_scope.h"
#include "widgets/snack_bar.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcMemo, "nuravo.memorization")
}

namespace MemoCommon {

bool surahMatches(int surah, const QString &query, const QString &packageName) {
    const QString q = query.trimmed();
    if (q.isEmpty() || QString::number(surah) == q)
        return true;
    const QString qn = ArabicNormalizer::normalize(q);
    const SurahInfo *row = surah >= 1 && surah <= int(surahTable.size()) ? &surahTable[surah - 1] : nullptr;
    if (!qn.isEmpty()) {
        if (!packageName.isEmpty() && ArabicNormalizer::normalize(packageName).contains(qn))
            return true;
        if (row && ArabicNormalizer::normalize(row->arabicName.toString()).contains(qn))
            return true;
    }
    const QString ql = q.toLower();
    return row && !ql.isEmpty() && row->englishName.toString().toLower().contains(ql);
}

QList<PageAyah> pageAyahs(ReaderMushaf &mushaf, int page, int surah) {
    QList<PageAyah> out;
    QSet<int> seen;
    try {
        for (const ReaderAyah &a : mushaf.ayahsByPage(page)) {
            if (a.surah != surah || seen.contains(a.uq))
                continue;
            seen.insert(a.uq);
            const QStringList words = ArabicNormalizer::words(a.matchText.isEmpty() ? a.text : a.matchText);
            if (!words.isEmpty())
                out << PageAyah{a.uq, a.surah, a.number, words};
        }
    } catch (...) {
        return {};
    }
    return out;
}

void onMask(MemoHost &host, const std::function<void(QuranCtrl &)> &fn) {
    QuranCtrl *ctrl = host.mask();
    if (!ctrl)
        return;
    try {
        fn(*ctrl);
    } catch (const std::exception &e) {
        qCDebug(lcMemo) << "mask operation failed:" << e.what();
    } catch (...) {
        qCDebug(lcMemo) << "mask operation failed";
    }
}

QString notLoadedText() {
    return l10n::tr(QStringLiteral("بيانات المصحف لم تُحمَّل بعد — حاول بعد لحظات."),
                    QStringLiteral("Mushaf data is not loaded yet — try again in a moment."));
}

QStackedWidget *practiceStack(QWidget *screen, const QString &name, std::function<void()> onPaused) {
    screen->setObjectName(name);
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    screen->setAutoFillBackground(true); // the theme's surface
    auto *lay = new QVBoxLayout(screen);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *stack = new QStackedWidget(screen);
    lay->addWidget(stack);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, screen,
                     [onPaused = std::move(onPaused)](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationSuspended || s == Qt::ApplicationHidden)
                             onPaused();
                     });
    return stack;
}

void openMushaf(std::unique_ptr<ReaderMushaf> &mushaf, MemoHost &host, QWidget *screen, QVBoxLayout *into,
                std::function<void(int pageIndex)> onPageChanged) {
    if (mushaf)
        return;
    mushaf = host.makeMushaf();
    ReaderViewConfig config;
    config.highlight = QColor::fromRgba(AppTheme::kBrandViolet);
    config.landscape = screen->width() > screen->height();
    config.onPageChanged = std::move(onPageChanged);
    into->addWidget(mushaf->createView(AppScope::of(screen), config), 1);
}

QList<ReaderAyah> surahAyahs(ReaderMushaf &mushaf, int surah, int &firstPage) {
    firstPage = 1;
    try {
        QList<ReaderAyah> ayahs = mushaf.surahAyahs(surah);
        if (!ayahs.isEmpty())
            firstPage = ayahs.first().page;
        return ayahs;
    } catch (...) {
        return {};
    }
}

void jumpTo(ReaderMushaf &mushaf, QObject *context, int page, std::function<bool()> stillShown) {
    mushaf.jumpToPage(page);
    for (int ms : {200, 600})
        later(context, ms, stillShown, [&mushaf, page] { mushaf.jumpToPage(page); });
}

void later(QObject *context, int ms, std::function<bool()> stillWanted, std::function<void()> fn) {
    QTimer::singleShot(ms, context, [stillWanted = std::move(stillWanted), fn = std::move(fn)] {
        if (stillWanted())
            fn();
    });
}

QCoro::Task<bool> microphoneGranted(QWidget *screen, MemoHost &host) {
    QPointer<QWidget> guard(screen);
    const bool granted = co_await host.requestMicrophone();
    if (!guard)
        co_return false;
    if (!granted)
        showSnackBar(screen, l10n::tr(QStringLiteral("يلزم إذن الميكروفون للتلاوة."),
                                      QStringLiteral("Microphone permission is needed to recite.")));
    co_return granted;
}

VoiceFollowController *makeFollow(MemoHost &host, QObject *screen, bool useModel, bool pauseOnly,
                                  const QString &logTag, FollowCalls calls) {
    VoiceFollowOptions o;
    o.source = host.source(useModel, pauseOnly);
    o.windowedRecognition = useModel;
    o.hifzPerAyah = true;
    o.strictMatch = false;
    o.logTag = logTag;
    o.clock = host.voiceClock();
    QPointer<QObject> guard(screen);
    o.onHighlightWord = [guard, onWord = calls.onWord](int s, int a, int w) {
        if (guard)
            onWord(s, a, w);
    };
    return new VoiceFollowController(
        [guard, onAyah = calls.onAyah](int id) {
            if (guard)
                onAyah(id);
        },
        [guard, onPage = calls.onPageCompleted] {
            if (guard && onPage)
                onPage();
        },
        o);
}

void dropFollow(QPointer<VoiceFollowController> &follow) {
    if (!follow)
        return;
    VoiceFollowController *old = follow;
    follow = nullptr;
    old->dispose();
    old->deleteLater();
}

QCoro::Task<std::optional<QString>> startFollow(QObject *screen, QPointer<VoiceFollowController> &follow,
                                                std::function<VoiceFollowController *(bool useModel)> make,
                                                QList<PageAyah> list, bool useModel,
                                                std::function<bool()> retry) {
    QPointer<QObject> guard(screen);
    dropFollow(follow);
    follow = make(useModel);
    std::optional<QString> err = co_await follow->start(list);
    if (!guard)
        co_return std::nullopt;
    if (err && useModel && retry()) {
        dropFollow(follow);
        follow = make(false);
        err = co_await follow->start(list);
        if (!guard)
            co_return std::nullopt;
    }
    co_return err;
}

} // namespace MemoCommon

#include "features/memorization/kids_learn_screen.h"

#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/l10n/l10n.h"
#include "core/memorization/kids_stars.h"
#include "core/settings/app_settings.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/recitation_source.h"
#include "core/voice/voice_follow_controller.h"
#include "features/memorization/memo_common.h"
#include "features/memorization/memo_host.h"
#include "features/reader/reader_mushaf.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

KidsLearnScreen::KidsLearnScreen(PreferenceStore *prefsStore, QWidget *parent)
    : QWidget(parent), m_host(MemoHost::make()), m_mushaf(m_host->makeMushaf()), m_starStore(prefsStore) {
    setObjectName(QStringLiteral("kidsLearnScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true); // the theme's surface
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    QLabel *title = nullptr;
    QWidget *bar = makeTitleBar(
        l10n::tr(QStringLiteral("تعلّم القرآن"), QStringLiteral("Learn Quran")),
        [this] {
            if (RootNavigator *nav = RootNavigator::of(this))
                nav->pop();
        },
        this, &title);
    m_starsLabel = new QLabel(bar);
    m_starsLabel->setObjectName(QStringLiteral("stars"));
    bar->layout()->addWidget(m_starsLabel);
    lay->addWidget(bar);

    auto *body = ScrollColumn::overArt(this, 1.0, 10);
    lay->addWidget(body, 1);
    QVBoxLayout *col = body->column();
    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("السورة"), QStringLiteral("Surah")),
                                      Kit::TextStyle::Subtitle, Kit::Role::OnSurface, body));
    m_picker = new QComboBox(body);
    m_picker->setObjectName(QStringLiteral("surahPicker"));
    Kit::setTextStyle(m_picker, Kit::TextStyle::Subtitle);
    for (int n = kFirstSurah; n <= 114; ++n)
        m_picker->addItem(l10n::number(n) + QStringLiteral(". ") + memoSurahShownName(*m_host, n), n);
    m_picker->setCurrentIndex(m_picker->findData(m_surah));
    connect(m_picker, &QComboBox::activated, this,
            [this](int i) { chooseSurah(m_picker->itemData(i).toInt()); });
    pickRow->addWidget(m_picker, 1);
    col->addLayout(pickRow);
    col->addSpacing(12);
    m_turn = Kit::textLabel(
        l10n::tr(QStringLiteral("🎤 دورك الآن… اقرأ الآية"), QStringLiteral("🎤 Your turn… recite!")),
        Kit::TextStyle::Title, Kit::Role::OnSurface, Qt::AlignCenter, body);
    // The brand violet as an icon shows it, lightened on the dark theme.
    Kit::setDataColor(m_turn, Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this));
    m_turn->setObjectName(QStringLiteral("yourTurn"));
    col->addWidget(m_turn);
    m_celebration = Kit::textLabel(QStringLiteral("🌟\n") + l10n::tr(QStringLiteral("أحسنت! ما شاء الله"),
                                                                    QStringLiteral("Great job! 🎉")),
                                   Kit::TextStyle::Display, Kit::Role::BrandGold, Qt::AlignCenter, body);
    m_celebration->setObjectName(QStringLiteral("celebration"));
    col->addWidget(m_celebration);
    auto *card = new Card(body);
    card->setObjectName(QStringLiteral("memoCard"));
    card->setRadius(14);
    m_card = card;
    auto *cardLay = new QVBoxLayout(m_card);
    cardLay->setContentsMargins(20, 28, 20, 28);
    m_ayahText = new QLabel(m_card);
    m_ayahText->setObjectName(QStringLiteral("ayahText"));
    m_ayahText->setWordWrap(true);
    m_ayahText->setAlignment(Qt::AlignCenter);
    m_ayahText->setLayoutDirection(Qt::RightToLeft);
    Kit::setTextStyle(m_ayahText, Kit::TextStyle::Display);
    Kit::setTone(m_ayahText, Kit::Role::OnSurface);
    cardLay->addWidget(m_ayahText);
    col->addWidget(m_card);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_listenBtn = new ActionButton(l10n::tr(QStringLiteral("اسمع"), QStringLiteral("Listen")), Fa::VolumeUp,
                                   ActionButton::Variant::Filled, body);
    m_listenBtn->setCompact(true);
    m_listenBtn->setColor(QColor::fromRgba(AppTheme::kBrandVioletDeep));
    m_listenBtn->setObjectName(QStringLiteral("listen"));
    connect(m_listenBtn, &QPushButton::clicked, this, [this] { _replay(); });
    buttons->addWidget(m_listenBtn);
    m_startBtn = new ActionButton(QString(), 0, ActionButton::Variant::Filled, body);
    m_startBtn->setCompact(true);
    m_startBtn->setColor(QColor::fromRgba(AppTheme::kBrandViolet));
    m_startBtn->setObjectName(QStringLiteral("start"));
    connect(m_startBtn, &QPushButton::clicked, this, [this] { _startStop(); });
    buttons->addWidget(m_startBtn);
    buttons->addStretch();
    col->addLayout(buttons);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationSuspended || s == Qt::ApplicationHidden)
            onAppPaused();
    });
    m_stars = m_starStore.total();
    rebuild();
}

KidsLearnScreen::~KidsLearnScreen() {
    cancelSafety();
    cancelNudge();
    if (m_follow) {
        m_follow->dispose();
        m_follow->deleteLater();
    }
    clearHooks();
    try {
        m_mushaf->stopWordAudio();
    } catch (...) {
    }
}

void KidsLearnScreen::clearHooks() {
    m_mushaf->setWordAudioHooks({}, {});
}

void KidsLearnScreen::_loadSurah() {
    m_ayahList.clear();
    try {
        for (const ReaderAyah &a : m_mushaf->surahAyahs(m_surah)) {
            // Shown to the child: the shipped plain spelling, else the mushaf's own.
            const QString text = a.imlaei.trimmed().isEmpty() ? a.text.trimmed() : a.imlaei.trimmed();
            const QStringList words =
                ArabicNormalizer::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!words.isEmpty())
                m_ayahList << Ayah{a.number, a.surah, text, a.uq};
        }
    } catch (...) {
    }
    m_index = 0;
}

void KidsLearnScreen::rebuild() {
    // The list is read again on every redraw until the mushaf data is there.
    if (m_ayahList.isEmpty()) {
        _loadSurah();
        // The mushaf data may still be loading: look again shortly.
        if (m_ayahList.isEmpty() && m_loadRetries < 20) {
            ++m_loadRetries;
            QTimer::singleShot(500, this, [this] { rebuild(); });
        }
    }
    m_starsLabel->setText(
        QStringLiteral("<span style=\"font-family:'%1';color:%2;\">%3</span> %4")
            .arg(Fa::family(), QColor::fromRgba(AppTheme::kBrandGold).name(), QString(QChar(Fa::Star)))
            .arg(m_stars));
    Kit::setTextStyle(m_starsLabel, Kit::TextStyle::Title);
    Kit::setTone(m_starsLabel, Kit::Role::OnSurface);
    m_picker->setEnabled(!m_running);
    m_turn->setVisible(m_listening);
    m_celebration->setVisible(m_celebrating);
    const bool hasAyah = m_index >= 0 && m_index < m_ayahList.size();
    m_card->setVisible(!m_celebrating);
    m_ayahText->setText(hasAyah ? m_ayahList[m_index].text + QStringLiteral("  ﴿") +
                                      l10n::number(m_ayahList[m_index].number) + QStringLiteral("﴾")
                                : QString());
    m_listenBtn->setVisible(hasAyah && !m_celebrating);
    m_startBtn->setVisible(hasAyah && !m_celebrating);
    m_listenBtn->setEnabled(!m_running);
    m_startBtn->setEnabled(!m_busy);
    m_startBtn->setContent(m_running ? l10n::tr(QStringLiteral("إيقاف"), QStringLiteral("Stop"))
                                     : l10n::tr(QStringLiteral("ابدأ"), QStringLiteral("Start")),
                           m_running ? Fa::Stop : Fa::Play);
    if (m_running)
        m_startBtn->setTone(Kit::Role::Error);
    else
        m_startBtn->setColor(QColor::fromRgba(AppTheme::kBrandViolet));
}

void KidsLearnScreen::chooseSurah(int surah) {
    if (m_running)
        return;
    m_surah = surah >= kFirstSurah && surah <= 114 ? surah : 112;
    m_picker->setCurrentIndex(m_picker->findData(m_surah));
    m_ayahList.clear();
    m_index = 0;
    rebuild();
}

QCoro::Task<> KidsLearnScreen::_startStop() {
    if (m_busy)
        co_return;
    QPointer<KidsLearnScreen> self(this);
    m_busy = true;
    rebuild();
    if (m_running) {
        co_await _stopSession();
    } else if (m_ayahList.isEmpty()) {
        showSnackBar(this, MemoCommon::notLoadedText());
    } else {
        const bool granted = co_await m_host->requestMicrophone();
        if (self) {
            if (!granted) {
                showSnackBar(this, l10n::tr(QStringLiteral("يلزم إذن الميكروفون."),
                                            QStringLiteral("Microphone permission is needed.")));
            } else {
                m_running = true;
                _playThenListen();
            }
        }
    }
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
}

void KidsLearnScreen::_playThenListen() {
    if (!m_running || m_ayahList.isEmpty())
        return;
    m_listening = false;
    rebuild();
    cancelNudge();
    QPointer<KidsLearnScreen> self(this);
    m_mushaf->setWordAudioHooks({}, [self] {
        if (!self)
            return;
        self->cancelSafety();
        // The hook is still running: it is replaced only after it returns.
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->clearHooks();
                self->m_host->after(kListenDelayMs, self, [self] { self->_beginListen(); });
            },
            Qt::QueuedConnection);
    });
    cancelSafety();
    const int token = m_safetyToken;
    m_host->after(kSafetyMs, this, [this, token] {
        if (token != m_safetyToken || !m_running)
            return;
        clearHooks();
        try {
            m_mushaf->stopWordAudio();
        } catch (...) {
        }
        _beginListen();
    });
    const Ayah &a = m_ayahList[m_index];
    try {
        m_mushaf->playAyahWords(a.surah, a.number);
    } catch (...) {
        cancelSafety();
        _beginListen();
    }
}

VoiceFollowController *KidsLearnScreen::makeFollow(bool useModel, bool withSource) {
    VoiceFollowOptions o;
    o.strictMatch = true;
    o.windowedRecognition = useModel && withSource;
    if (withSource)
        o.source = m_host->source(useModel, false);
    o.clock = m_host->voiceClock();
    QPointer<KidsLearnScreen> self(this);
    return new VoiceFollowController([](int) {},
                                     [self] {
                                         if (self)
                                             self->_onAyahDone();
                                     },
                                     o);
}

QCoro::Task<> KidsLearnScreen::_beginListen() {
    if (!m_running || m_ayahList.isEmpty())
        co_return;
    QPointer<KidsLearnScreen> self(this);
    const Ayah a = m_ayahList.value(m_index);
    const QList<PageAyah> page{PageAyah{a.uq, a.surah, a.number, ArabicNormalizer::words(a.text)}};
    bool useModel = AppSettings::smartRecitationSupported;
    if (useModel)
        useModel = co_await m_host->modelDownloaded();
    if (!self || !m_running)
        co_return;
    if (m_follow) {
        m_follow->dispose();
        m_follow->deleteLater();
    }
    m_follow = makeFollow(useModel, true);
    std::optional<QString> err = co_await m_follow->start(page);
    if (!self)
        co_return;
    if (err) {
        if (m_follow) {
            m_follow->dispose();
            m_follow->deleteLater();
        }
        // The system recogniser with strict matching only.
        m_follow = makeFollow(false, false);
        err = co_await m_follow->start(page);
        if (!self)
            co_return;
        if (err) {
            showSnackBar(this, *err);
            co_await _stopSession();
            co_return;
        }
    }
    m_listening = true;
    rebuild();
    cancelNudge();
    const int token = m_nudgeToken;
    m_host->after(kNudgeMs, this, [this, token] {
        if (token != m_nudgeToken || !m_running || !m_listening)
            return;
        [](QPointer<KidsLearnScreen> self) -> QCoro::Task<> {
            if (self->m_follow)
                co_await self->m_follow->stop();
            if (!self || !self->m_running)
                co_return;
            showSnackBar(self, l10n::tr(QStringLiteral("لنستمع للآية مرة أخرى ثم نحاول من جديد 😊"),
                                        QStringLiteral("Let's listen once more, then try again!")));
            self->_playThenListen();
        }(this);
    });
}

void KidsLearnScreen::_onAyahDone() {
    [](QPointer<KidsLearnScreen> self) -> QCoro::Task<> {
        self->cancelNudge();
        if (self->m_follow)
            co_await self->m_follow->stop();
        if (!self)
            co_return;
        self->m_listening = false;
        self->m_stars += 1;
        self->m_celebrating = true;
        self->rebuild();
        try {
            self->m_starStore.setTotal(self->m_stars);
        } catch (...) {
        }
        self->m_host->after(kCelebrateMs, self, [self] {
            const bool hasNext = self->m_index + 1 < self->m_ayahList.size();
            self->m_celebrating = false;
            if (hasNext)
                self->m_index += 1;
            self->rebuild();
            if (!self->m_running)
                return;
            if (hasNext) {
                self->_playThenListen();
            } else {
                [](QPointer<KidsLearnScreen> self) -> QCoro::Task<> {
                    co_await self->_stopSession();
                    if (!self)
                        co_return;
                    self->m_index = 0;
                    self->rebuild();
                }(self);
            }
        });
    }(this);
}

QCoro::Task<> KidsLearnScreen::_stopSession() {
    QPointer<KidsLearnScreen> self(this);
    cancelSafety();
    cancelNudge();
    if (m_follow)
        co_await m_follow->stop();
    if (!self)
        co_return;
    clearHooks();
    try {
        m_mushaf->stopWordAudio();
    } catch (...) {
    }
    m_running = false;
    m_listening = false;
    rebuild();
}

void KidsLearnScreen::_replay() {
    if (m_ayahList.isEmpty())
        return;
    try {
        const Ayah &a = m_ayahList[m_index];
        m_mushaf->playAyahWords(a.surah, a.number);
    } catch (...) {
    }
}

void KidsLearnScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // As a destination of the desktop shell there is nothing to go back to.
    RootNavigator *nav = RootNavigator::of(this);
    if (auto *back = findChild<QPushButton *>(QStringLiteral("backButton")))
        back->setVisible(nav && nav->top() == this && nav->count() > 1);
}

void KidsLearnScreen::onAppPaused() {
    if (m_running)
        _stopSession();
}

#include "features/reader/sheets/word_study_sheet.h"

#include "widgets/action_button.h"
#include "widgets/card.h"
#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "service/surafolio_error.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/flow_layout.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_clear.h"
#include "widgets/modal_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

Q_LOGGING_CATEGORY(lcWordStudy, "nuravo.reader.word_study")

// ------------------------------------------------------------------ sheet

WordStudySheet::WordStudySheet(QWidget *context, bool isDark, std::unique_ptr<WordStudyPort> port)
    : RecordingSheet(context, isDark), m_port(std::move(port)) {
    setObjectName(QStringLiteral("wordStudySheet"));
    followInterfaceDirection();
    // Read once: turning the page behind the sheet changes nothing here.
    _ayahs = _readPageAyahs();
    _selectedAyah = _selectedPageAyah();
    if (_selectedAyah)
        _words = _wordsOf(*_selectedAyah);
    build();
    // The user heads for word audio: libmpv opens meanwhile, off the UI
    // thread, so the first word does not wait for it.
    m_port->prepareWordAudio();
    setProperty("ready", true);
}

QList<AyahModel> WordStudySheet::_readPageAyahs() {
    try {
        return m_port->ayahsByPage(m_port->currentPage());
    } catch (...) {
        return {};
    }
}

std::optional<AyahModel> WordStudySheet::_selectedPageAyah() const {
    if (_ayahs.isEmpty())
        return std::nullopt;
    QList<int> selected;
    try {
        selected = m_port->selectedAyahs();
    } catch (...) {
    }
    if (!selected.isEmpty())
        for (const AyahModel &a : _ayahs)
            if (a.ayahUQNumber == selected.last())
                return a;
    return _ayahs.first();
}

QStringList WordStudySheet::splitWords(const QString &text, int limit) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList pieces = text.trimmed().split(space, Qt::SkipEmptyParts);
    if (limit >= 1 && limit < pieces.size())
        pieces.resize(limit);
    return pieces;
}

QStringList WordStudySheet::_wordsOf(const AyahModel &ayah) {
    QString text;
    try {
        text = m_port->imlaeiText(ayah.ayahUQNumber).trimmed();
    } catch (...) {
    }
    if (text.isEmpty())
        text = ayah.text.trimmed();
    if (text.isEmpty())
        return {};
    int limit = 0;
    try {
        limit = m_port->ayahWordCount(ayah.surahNumber, ayah.ayahNumber);
    } catch (...) {
        limit = 0;
    }
    return splitWords(text, limit);
}

void WordStudySheet::_selectAyah(const AyahModel &ayah) {
    _selectedAyah = ayah;
    _selectedWord.reset();
    _words = _wordsOf(ayah);
    rebuild();
}

void WordStudySheet::_selectWord(int number) {
    if (number < 1 || number > _words.size())
        return;
    _selectedWord = number;
    refreshActions();
}

QCoro::Task<> WordStudySheet::_playWord() {
    if (!_selectedAyah || !_selectedWord || _busy)
        co_return;
    std::shared_ptr<WordStudyPort> port = m_port;
    const int surah = _selectedAyah->surahNumber, ayah = _selectedAyah->ayahNumber, word = *_selectedWord;
    std::function<QCoro::Task<>()> play = [port, surah, ayah, word] {
        return port->playWord(surah, ayah, word);
    };
    co_await _runPlay(std::move(play), "playWord",
                      l10n::tr("تعذّر تشغيل صوت الكلمة.", "Could not play the word audio."));
}

QCoro::Task<> WordStudySheet::_playAyahWords() {
    if (!_selectedAyah || _busy)
        co_return;
    std::shared_ptr<WordStudyPort> port = m_port;
    const int surah = _selectedAyah->surahNumber, ayah = _selectedAyah->ayahNumber;
    std::function<QCoro::Task<>()> play = [port, surah, ayah] { return port->playAyahWords(surah, ayah); };
    co_await _runPlay(std::move(play), "playAyahWords",
                      l10n::tr("تعذّر تشغيل الآية كلمة-كلمة.", "Could not play the ayah word by word."));
}

// One play at a time: the actions stay disabled until it ends, and a
// failure is logged and told while the sheet is still open.
QCoro::Task<> WordStudySheet::_runPlay(std::function<QCoro::Task<>()> play, const char *what,
                                       QString failureText) {
    QPointer<WordStudySheet> self(this);
    _busy = true;
    refreshActions();
    std::exception_ptr error;
    try {
        QCoro::Task<> playing = play();
        co_await playing;
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qCInfo(lcWordStudy).noquote() << QStringLiteral("WordStudy: %1 failed:").arg(QLatin1String(what))
                                      << surafolioErrorMessage(error);
    if (!self)
        co_return;
    _busy = false;
    refreshActions();
    if (error)
        toast(failureText);
}

QCoro::Task<> WordStudySheet::_openMeaning() {
    if (!_selectedAyah || !_selectedWord)
        co_return;
    const AyahModel ayah = *_selectedAyah;
    const int word = *_selectedWord;
    std::shared_ptr<WordStudyPort> port = m_port;
    QPointer<WordStudySheet> self(this);
    bool failed = false;
    try {
        co_await port->showWordInfo(this, isDarkSheet(), ayah.surahNumber, ayah.ayahNumber, word);
    } catch (...) {
        failed = true;
    }
    if (self && failed)
        toast(l10n::tr("تعذّر فتح معنى الكلمة.", "Could not open the word meaning."));
}

QCoro::Task<> WordStudySheet::_stop() {
    std::shared_ptr<WordStudyPort> port = m_port;
    try {
        co_await port->stopWordAudio();
    } catch (...) {
    }
}

void WordStudySheet::toast(const QString &text) {
    if (isClosed())
        return;
    emit snack(text);
    showSnackBar(this, text, 2500);
}

// ------------------------------------------------------------------ look

QVBoxLayout *WordStudySheet::_card(char16_t glyph, const char *id, const QString &title,
                                   const QString &subtitle) {
    const bool dark = isDarkSheet();
    auto *w = new Card;
    w->setObjectName(QString::fromLatin1(id));
    w->setTint(Kit::color(Kit::Role::Primary, panel()));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new GlyphLabel(glyph, dark ? Kit::Role::BrandGold : Kit::Role::Primary, 18));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    const auto line = [&](const QString &t, Kit::TextStyle style, Kit::Role tone) {
        QLabel *l = Kit::textLabel(t, style, tone);
        l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        titles->addWidget(l);
    };
    line(title, Kit::TextStyle::Subtitle, Kit::Role::OnSurface);
    if (!subtitle.isEmpty())
        line(subtitle, Kit::TextStyle::Caption, Kit::Role::Muted);
    head->addLayout(titles, 1);
    v->addLayout(head);
    body()->addWidget(w);
    return v;
}

void WordStudySheet::build() {
    // Header.
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new GlyphLabel(Fa::Font, isDarkSheet() ? Kit::Role::BrandGold : Kit::Role::Primary, 22));
    QLabel *title =
        Kit::textLabel(l10n::tr("دراسة الكلمات", "Word Study"), Kit::TextStyle::Title, Kit::Role::OnSurface);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    head->addWidget(title, 1);
    body()->addLayout(head);
    QLabel *line = addLabel(l10n::tr("استمع لكل كلمة واعرف معناها وقراءاتها وإعرابها",
                                     "Listen to each word and learn its meaning, recitations and grammar"),
                            Kit::TextStyle::Small, Kit::Role::Muted);

    if (_ayahs.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("wordStudyEmpty"));
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(12, 28, 12, 28);
        v->setSpacing(12);
        v->addWidget(new GlyphLabel(Fa::Book, Kit::Role::Muted, 40), 0, Qt::AlignHCenter);
        QLabel *text =
            Kit::textLabel(l10n::tr("افتح صفحة من المصحف أولاً ثم عُد لدراسة كلماتها.",
                                    "Open a mushaf page first, then come back to study its words."),
                           Kit::TextStyle::Body, Kit::Role::Muted);
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text);
        body()->addWidget(empty);
        body()->addStretch(1);
        return;
    }

    // Ayah picker.
    QVBoxLayout *picker = _card(Fa::ListOl, "wordStudyAyahCard", l10n::tr("اختر الآية", "Choose the ayah"),
                                l10n::tr("آيات الصفحة الحالية", "Ayahs on the current page"));
    m_pills = new QWidget;
    new FlowLayout(m_pills, 8);
    picker->addWidget(m_pills);

    // Words.
    QVBoxLayout *words = _card(Fa::Font, "wordStudyWordsCard", l10n::tr("كلمات الآية", "Ayah words"),
                               l10n::tr("اضغط كلمة لاختيارها", "Tap a word to select it"));
    m_chips = new QWidget;
    m_chips->setLayoutDirection(Qt::RightToLeft);
    new FlowLayout(m_chips, 8);
    words->addWidget(m_chips);

    // Actions.
    QVBoxLayout *actions =
        _card(Fa::Headphones, "wordStudyActionsCard", l10n::tr("استمع وتعلّم", "Listen and learn"), QString());
    const auto button = [&](char16_t glyph, const QString &text, const char *name) {
        auto *b = new ActionButton(text, glyph, ActionButton::Variant::Filled);
        b->setObjectName(QString::fromLatin1(name));
        b->setCompact(true);
        return b;
    };
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 8);
    m_listen = button(Fa::VolumeUp, l10n::tr("استمع للكلمة", "Listen to the word"), "wordStudyListen");
    m_meaning = button(Fa::Book, l10n::tr("المعنى والقراءات", "Meaning & recitations"), "wordStudyMeaning");
    m_ayahWords = button(Fa::List, l10n::tr("الآية كلمة-كلمة", "Ayah word by word"), "wordStudyAyahWords");
    auto *stop =
        new IconButton(Fa::Stop, isDarkSheet() ? Kit::Role::BrandGold : Kit::Role::Primary, nullptr, 18);
    stop->setObjectName(QStringLiteral("wordStudyStop"));
    stop->setToolTip(l10n::tr("إيقاف", "Stop"));
    m_stop = stop;
    for (QWidget *w : {static_cast<QWidget *>(m_listen), static_cast<QWidget *>(m_meaning),
                       static_cast<QWidget *>(m_ayahWords), static_cast<QWidget *>(stop)})
        flow->addWidget(w);
    actions->addWidget(row);
    m_hint = new QLabel(l10n::tr("اختر كلمة من الأعلى لتستمع لها أو ترى معناها.",
                                 "Pick a word above to listen to it or see its meaning."));
    m_hint->setObjectName(QStringLiteral("wordStudyHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    Kit::setTextStyle(m_hint, Kit::TextStyle::Small);
    Kit::setTone(m_hint, Kit::Role::Muted);
    actions->addWidget(m_hint);
    // Wrapped labels ask for more height than they use: the rest goes below.
    body()->addStretch(1);

    QPointer<WordStudySheet> self(this);
    connect(m_listen, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->_playWord();
    });
    connect(m_meaning, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->_openMeaning();
    });
    connect(m_ayahWords, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->_playAyahWords();
    });
    connect(stop, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->_stop();
    });
    rebuild();
}

void WordStudySheet::rebuild() {
    if (!m_pills)
        return;
    QPointer<WordStudySheet> self(this);

    LayoutUtil::clear(m_pills->layout());
    for (const AyahModel &ayah : _ayahs) {
        auto *pill = new Chip(l10n::number(ayah.ayahNumber), 0);
        pill->setMinimumWidth(36);
        pill->setObjectName(QStringLiteral("wordStudyPill"));
        pill->setProperty("ayahUq", ayah.ayahUQNumber);
        pill->setCheckable(true);
        pill->setChecked(_selectedAyah && _selectedAyah->ayahUQNumber == ayah.ayahUQNumber);

        connect(pill, &QPushButton::clicked, this, [self, ayah] {
            if (self)
                self->_selectAyah(ayah);
        });
        m_pills->layout()->addWidget(pill);
    }

    LayoutUtil::clear(m_chips->layout());
    if (_words.isEmpty()) {
        QLabel *none = Kit::textLabel(l10n::tr("لا توجد كلمات لعرضها.", "No words to display."),
                                      Kit::TextStyle::Small, Kit::Role::Muted);
        none->setObjectName(QStringLiteral("wordStudyNoWords"));
        m_chips->layout()->addWidget(none);
    }
    for (int i = 0; i < _words.size(); ++i) {
        auto *chip = new QPushButton(_words.at(i));
        chip->setObjectName(QStringLiteral("wordStudyChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("variant", "wordChip");
        const int number = i + 1;
        connect(chip, &QPushButton::clicked, this, [self, number] {
            if (self)
                self->_selectWord(number);
        });
        m_chips->layout()->addWidget(chip);
    }
    refreshActions();
}

void WordStudySheet::refreshActions() {
    if (!m_listen)
        return;
    const QList<QPushButton *> chips = m_chips->findChildren<QPushButton *>(QStringLiteral("wordStudyChip"));
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setChecked(_selectedWord && *_selectedWord == i + 1);
    const bool word = _selectedAyah && _selectedWord;
    m_listen->setEnabled(word && !_busy);
    m_meaning->setEnabled(word);
    m_ayahWords->setEnabled(_selectedAyah && !_busy);
    m_hint->setVisible(!_selectedWord);
}

// ------------------------------------------------------------------ the display package

namespace {
class SurafolioWordStudyPort : public WordStudyPort {
  public:
    int currentPage() override { return Surafolio::quranCtrl().state.currentPageNumber.value(); }
    QList<AyahModel> ayahsByPage(int page) override { return Surafolio::quranCtrl().getAyahsByPage(page); }
    QList<int> selectedAyahs() override { return Surafolio::quranCtrl().selectedAyahs.value(); }
    QString imlaeiText(int ayahUq) override { return Surafolio::quranCtrl().imlaeiText(ayahUq); }
    int ayahWordCount(int surah, int ayah) override {
        return Surafolio::instance().getAyahWordCount(surah, ayah);
    }
    QCoro::Task<> playWord(int surah, int ayah, int word) override {
        co_await Surafolio::instance().playWordAudioByNumbers(surah, ayah, word);
    }
    QCoro::Task<> playAyahWords(int surah, int ayah) override {
        co_await Surafolio::instance().playAyahWordsAudioByNumbers(surah, ayah);
    }
    QCoro::Task<> showWordInfo(QWidget *context, bool dark, int surah, int ayah, int word) override {
        co_await Surafolio::instance().showWordInfoByNumbers(context, dark, surah, ayah, word);
    }
    QCoro::Task<> stopWordAudio() override { co_await Surafolio::instance().stopWordAudio(); }
    void prepareWordAudio() override { Surafolio::prepareWordAudio(); }
};
} // namespace

std::unique_ptr<WordStudyPort> makeSurafolioWordStudyPort() {
    return std::make_unique<SurafolioWordStudyPort>();
}

QCoro::Task<> showWordStudySheet(QWidget *context, bool isDark, std::unique_ptr<WordStudyPort> port) {
    auto *sheet = new WordStudySheet(context, isDark, port ? std::move(port) : makeSurafolioWordStudyPort());
    co_await sheet->exec();
}
